#include "widgets/canvas/canvas_note_picker_dialog.h"

#include "config/s.h"
#include "utils/next_emission.h"

#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

QList<NotePickerEntry> CanvasNotePickerDialog::filtered(const QList<NotePickerEntry>& notes, const QString& query) {
    if (query.isEmpty()) return notes;
    const QString q = query.toLower();
    QList<NotePickerEntry> out;
    for (const NotePickerEntry& e : notes)
        if (e.title.toLower().contains(q)) out << e;
    return out;
}

QString CanvasNotePickerDialog::shownTitle(const NotePickerEntry& e) {
    return e.title.isEmpty() ? localizedOrEnglish(QStringLiteral("Untitled"), QStringLiteral("无标题")) : e.title;
}

CanvasNotePickerDialog::CanvasNotePickerDialog(QList<NotePickerEntry> notes, QWidget* parent)
    : QDialog(parent), notes_(std::move(notes)) {
    setObjectName(QStringLiteral("canvasNotePicker"));
    setModal(true);
    resize(360, 420);
    setWindowTitle(localizedOrEnglish(QStringLiteral("Reference a note"), QStringLiteral("引用笔记")));
    setAccessibleName(windowTitle());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(localizedOrEnglish(QStringLiteral("Search notes..."), QStringLiteral("搜索笔记...")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    search_->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    col->addWidget(search_);
    auto* holder = new QWidget(this);
    auto* stack = new QStackedLayout(holder);
    list_ = new QListWidget(holder);
    list_->setAccessibleName(localizedOrEnglish(QStringLiteral("Notes"), QStringLiteral("笔记")));
    list_->setTextElideMode(Qt::ElideRight);
    empty_ = new QLabel(localizedOrEnglish(QStringLiteral("No notes found"), QStringLiteral("未找到笔记")), holder);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: palette(mid);"));
    stack->addWidget(list_);
    stack->addWidget(empty_);
    col->addWidget(holder, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& q) { setQuery(q); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { take(item); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { take(item); });
    search_->installEventFilter(this);
    refresh();
    search_->setFocus();
}

void CanvasNotePickerDialog::setQuery(const QString& query) {
    if (search_->text() != query) search_->setText(query);
    refresh();
}

void CanvasNotePickerDialog::refresh() {
    const QList<NotePickerEntry> shown = filtered(notes_, search_->text());
    list_->clear();
    for (const NotePickerEntry& e : shown) {
        auto* item = new QListWidgetItem(QIcon::fromTheme(QStringLiteral("text-x-generic")), shownTitle(e), list_);
        item->setData(Qt::UserRole, e.id);
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
    auto* stack = static_cast<QStackedLayout*>(list_->parentWidget()->layout());
    stack->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
}

void CanvasNotePickerDialog::take(QListWidgetItem* item) {
    if (!item) return;
    choice_ = qMakePair(item->data(Qt::UserRole).toString(), item->text());
    accept();
}

bool CanvasNotePickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int rows = list_->count();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && rows > 0) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, rows - 1));
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter with no row shown keeps the dialog open: there is nothing to take.
            if (rows > 0) take(list_->currentItem() ? list_->currentItem() : list_->item(0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<std::optional<QPair<QString, QString>>> CanvasNotePickerDialog::ask(QWidget* parent,
                                                                                QList<NotePickerEntry> notes) {
    if (notes.isEmpty()) co_return std::nullopt;
    const QPointer<CanvasNotePickerDialog> dialog = new CanvasNotePickerDialog(std::move(notes), parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int code = co_await nextEmissionOrEnd(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    dialog->deleteLater();
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return dialog->choice();
}

std::optional<QPair<QString, QString>> CanvasNotePickerDialog::pick(QWidget* parent, const QList<NotePickerEntry>& notes) {
    if (notes.isEmpty()) return std::nullopt;
    CanvasNotePickerDialog dialog(notes, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

}  // namespace skerrow
