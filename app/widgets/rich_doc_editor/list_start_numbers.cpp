#include "widgets/rich_doc_editor/list_start_numbers.h"

#include "config/s.h"
#include "widgets/rich_doc_editor/format_calls.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace {

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

std::optional<int> parseListStart(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1) return std::nullopt;
    return n;
}

void setListStartNumber(RichDocEditor& editor, const QString& itemId, std::optional<int> start) {
    const kit::NodePtr item = editor.document().nodeById(itemId);
    if (!item || item->kind() != kit::NodeKind::listItem) return;
    const auto caret = kit::DocumentSelection::collapsed(kit::DocumentPosition::text(itemId, 0));
    editor.composer().setSelection(caret);
    editor.pushHistorySnapshot(QStringLiteral("listStartNumber"), true);
    editor.sideTables().setListStartNumber(itemId, start ? std::optional<qint64>(*start) : std::nullopt);
    editor.kitEditor().execute(kit::ChangeSelectionRequest{caret});
    // Every ordered item may count differently now.
    for (const kit::NodePtr& n : editor.document().nodes())
        if (n->kind() == kit::NodeKind::listItem) editor.view().refreshBlock(n->id());
    // The numbers live beside the nodes: without this the change could wait for an edit
    // that never comes and be lost when the note closes.
    editor.draftTimer().markDirty();
    editor.draftTimer().emitNow();
}

ListStartDialog::ListStartDialog(std::optional<int> current, const QColor& paper, const QColor& ink, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("listStartDialog"));
    setWindowTitle(localizedOrEnglish(QStringLiteral("Set Start Value..."), QStringLiteral("设置起始值...")));
    setAccessibleName(windowTitle());
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "QLabel { color: %3; } QLineEdit { color: %4; background: transparent; border: none;"
                                 " border-bottom: 1px solid %5; padding: 4px 0; } QLineEdit:focus { border-bottom: 1px solid %4; }"
                                 "QPushButton { color: %4; background: transparent; border: none; padding: 6px 12px; }")
                      .arg(paper.name(), rgba(ink, 0.15), rgba(ink, 0.7), ink.name(), rgba(ink, 0.3)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(windowTitle());
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px; color: %1;").arg(ink.name()));
    column->addWidget(title);
    auto* label = new QLabel(localizedOrEnglish(QStringLiteral("Start Number"), QStringLiteral("起始编号")));
    column->addWidget(label);
    field_ = new QLineEdit(QString::number(current.value_or(1)));
    field_->setPlaceholderText(QStringLiteral("1"));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->setAccessibleName(label->text());
    label->setBuddy(field_);
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")));
    ok_ = new QPushButton(localizedOrEnglish(QStringLiteral("OK"), QStringLiteral("确定")));
    cancel_->setAccessibleName(cancel_->text());
    ok_->setAccessibleName(ok_->text());
    cancel_->setAutoDefault(false);
    ok_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        chosen_.reset();
        emit answered(std::nullopt);
        reject();
    });
    // OK closes in any case: with the number when it is one of 1 or more.
    connect(ok_, &QPushButton::clicked, this, [this] {
        chosen_ = parseListStart(field_->text());
        emit answered(chosen_);
        chosen_ ? accept() : reject();
    });
    field_->setFocus();
    field_->selectAll();
}

void ListStartDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter takes only a valid number; otherwise the dialog stays for a correction.
        if (const auto n = parseListStart(field_->text())) {
            chosen_ = n;
            emit answered(n);
            accept();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit answered(std::nullopt);
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

ListStartDialog* showListStartDialog(RichDocEditor& editor, const QString& itemId) {
    const auto current = editor.sideTables().listStartNumber(itemId);
    const PaperColors colors = paperColors(editor);
    auto* dialog = new ListStartDialog(current ? std::optional<int>(int(*current)) : std::nullopt, colors.paper, colors.ink, &editor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<RichDocEditor> guard(&editor);
    QObject::connect(dialog, &ListStartDialog::answered, &editor, [guard, itemId](std::optional<int> start) {
        if (guard && start) setListStartNumber(*guard, itemId, start);
    });
    dialog->open();
    return dialog;
}

}  // namespace skerrow::rich
