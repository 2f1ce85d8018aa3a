#include "widgets/agenda/agenda_quick_editor.h"

#include "config/s.h"
#include "services/explorer/calendar_month.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/flow_layout.h"
#include "widgets/reminders/reminder_chips.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace skerrow {

namespace {

bool ctrlKey(QEvent* event, int key) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    return k->key() == key && (k->modifiers() & Qt::ControlModifier);
}

// One row of the editor. From kOneLineWidth on everything stands on one line; below it the
// time and repeat chips move to a second, indented line so the title keeps the row's width.
class EditorLine final : public QFrame {
public:
    explicit EditorLine(QWidget* parent) : QFrame(parent) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 2, 0, 2);
        v->setSpacing(4);
        top_ = new QHBoxLayout;
        top_->setContentsMargins(0, 0, 0, 0);
        top_->setSpacing(6);
        v->addLayout(top_);
        auto* second = new QHBoxLayout;
        second->setContentsMargins(28, 0, 0, 0);
        chipsFlow_ = new FlowLayout(nullptr, 6);
        chipsFlow_->setContentsMargins(0, 0, 0, 0);
        second->addLayout(chipsFlow_, 1);
        v->addLayout(second);
    }
    QHBoxLayout* top() const { return top_; }
    void addChip(QWidget* chip) { chips_ << chip; }
    void setRemoveButton(QWidget* remove) { remove_ = remove; }
    // Places the chips for a width; the first call also adds them.
    void arrange(int width) {
        const bool wide = width >= AgendaQuickEditor::kOneLineWidth;
        if (placed_ && wide == wide_) return;
        for (QWidget* chip : std::as_const(chips_)) {
            top_->removeWidget(chip);
            chipsFlow_->removeWidget(chip);
        }
        int at = top_->indexOf(remove_);
        for (QWidget* chip : std::as_const(chips_)) {
            if (wide) top_->insertWidget(at++, chip);
            else chipsFlow_->addWidget(chip);
        }
        wide_ = wide;
        placed_ = true;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    QHBoxLayout* top_;
    FlowLayout* chipsFlow_;
    QList<QWidget*> chips_;
    QWidget* remove_ = nullptr;
    bool wide_ = true;
    bool placed_ = false;
};

}  // namespace

AgendaQuickEditor::AgendaQuickEditor(Session session, std::function<QCoro::Task<void>(Session)> onSave,
                                     std::function<void()> onCancel, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      session_(std::move(session)),
      onSave_(std::move(onSave)),
      onCancel_(std::move(onCancel)),
      onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("agendaQuickEditor"));
    setAccessibleName(localized(QStringLiteral("Edit reminders"), QStringLiteral("编辑提醒")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows follow the sidebar's width; a horizontal scroll would hide the chips instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    lines_ = new QVBoxLayout(list_);
    lines_->setContentsMargins(8, 4, 8, 40);
    lines_->setSpacing(4);
    scroll->setWidget(list_);
    outer->addWidget(scroll);
    qApp->installEventFilter(this);
    rebuild();
}

AgendaQuickEditor::~AgendaQuickEditor() {
    if (qApp) qApp->removeEventFilter(this);
}

bool AgendaQuickEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w))) return false;
    const bool save = ctrlKey(event, Qt::Key_S), add = ctrlKey(event, Qt::Key_N);
    if (!save && !add) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // ours, not the window's save or new note
        return true;
    }
    if (save) {
        QCoro::Task<void> saving = [](QPointer<AgendaQuickEditor> self) -> QCoro::Task<void> {
            if (!self) co_return;
            try {
                co_await self->handleSave();
            } catch (const std::exception&) {
                // The host told the user; the rows are kept for another try.
            }
        }(this);
        Q_UNUSED(saving);
    } else {
        addNewRow();
    }
    return true;
}

void AgendaQuickEditor::notifyParent() {
    if (onChanged_) onChanged_();
}

QCoro::Task<void> AgendaQuickEditor::handleSave() {
    if (saving_) co_return;
    const std::weak_ptr<bool> alive = alive_;
    saving_ = true;
    rebuild();
    notifyParent();
    std::exception_ptr failure;
    try {
        co_await onSave_(session_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) {
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    saving_ = false;
    rebuild();
    notifyParent();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AgendaQuickEditor::handleCancel() {
    const std::weak_ptr<bool> alive = alive_;
    if (session_->isDirty()) {
        DialogService::Question q;
        q.title = localized(QStringLiteral("Discard changes?"), QStringLiteral("放弃修改？"));
        q.text = localized(QStringLiteral("You have unsaved changes. Discard them?"), QStringLiteral("有未保存的修改，确定放弃吗？"));
        q.confirm = localized(QStringLiteral("Discard"), QStringLiteral("放弃"));
        q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
        const bool yes = co_await DialogService::instance().confirm(this, std::move(q));
        if (alive.expired() || !yes) co_return;
    }
    if (onCancel_) onCancel_();
}

void AgendaQuickEditor::addNewRow() {
    const explorer::EditRow row = session_->addNewRow(Clock::current().nowMs());
    rebuild();
    const QString id = row->id;
    QTimer::singleShot(0, this, [this, id] { focusTitle(id); });
    notifyParent();
}

void AgendaQuickEditor::focusTitle(const QString& rowId) {
    if (QLineEdit* field = titles_.value(rowId)) field->setFocus(Qt::OtherFocusReason);
}

void AgendaQuickEditor::rebuild() {
    // The field with the focus keeps it across the rebuild.
    QString focused;
    for (auto it = titles_.cbegin(); it != titles_.cend(); ++it)
        if (it.value() && it.value()->hasFocus()) focused = it.key();
    while (QLayoutItem* item = lines_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    titles_.clear();
    for (const explorer::EditRow& row : session_->rows()) lines_->addWidget(lineFor(row));
    // The plus is an icon: the icon font's glyph in the button's text font drew another sign.
    auto* add = new QPushButton(localized(QStringLiteral("New reminder..."), QStringLiteral("新建提醒...")), list_);
    add->setIcon(iconFontIcon(QStringLiteral("add"), UiColors::of(*this).primary, 16));
    add->setObjectName(QStringLiteral("agendaEditorAdd"));
    add->setAccessibleName(localized(QStringLiteral("New reminder..."), QStringLiteral("新建提醒...")));
    add->setFlat(true);
    add->setEnabled(!saving_);
    connect(add, &QPushButton::clicked, this, &AgendaQuickEditor::addNewRow);
    lines_->addWidget(add);
    lines_->addStretch(1);
    if (!focused.isEmpty()) focusTitle(focused);
}

QWidget* AgendaQuickEditor::lineFor(const explorer::EditRow& row) {
    auto* line = new EditorLine(list_);
    line->setObjectName(QStringLiteral("agendaEditorRow"));
    line->setAccessibleName(row->title);
    line->setEnabled(!saving_);
    QHBoxLayout* h = line->top();
    const QString id = row->id;

    auto* done = new QToolButton(line);
    done->setCheckable(true);
    done->setChecked(row->isCompleted);
    done->setText(row->isCompleted ? QStringLiteral("✓") : QStringLiteral("○"));
    done->setAccessibleName(localized(QStringLiteral("Completed"), QStringLiteral("已完成")));
    done->setFixedSize(22, 22);
    connect(done, &QToolButton::clicked, this, [this, id] {
        session_->toggleComplete(id);
        rebuild();
        notifyParent();
    });
    h->addWidget(done);
    if (const std::optional<QColor> c = explorer::reminderColor(row->colorHex)) {
        auto* stripe = new QFrame(line);
        stripe->setFixedSize(3, 24);
        stripe->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(c->name()));
        h->addWidget(stripe);
    }
    const bool editable = row->kind == QLatin1String("standalone") || row->kind == QLatin1String("new");
    if (editable) {
        auto* title = new QLineEdit(row->title, line);
        title->setObjectName(QStringLiteral("agendaEditorTitle"));
        title->setFrame(false);
        // Dense and borderless, unlike the app's filled fields; a line under it shows the focus.
        title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; border-radius: 0; "
                                            "padding: 3px 2px; border-bottom: 1px solid transparent; }"
                                            "QLineEdit:focus { border-bottom: 1px solid palette(highlight); }"));
        title->setMinimumWidth(60);
        title->setAccessibleName(localized(QStringLiteral("Title"), QStringLiteral("标题")));
        if (row->isNew) title->setPlaceholderText(localized(QStringLiteral("New reminder..."), QStringLiteral("新建提醒...")));
        if (row->isCompleted) {
            QFont f = title->font();
            f.setStrikeOut(true);
            title->setFont(f);
        }
        // Each keystroke goes into the row without a rebuild; the host's count catches up later.
        connect(title, &QLineEdit::textEdited, this, [row](const QString& text) {
            row->title = text;
            row->isModified = true;
        });
        connect(title, &QLineEdit::returnPressed, this, [this, id] {
            const QList<explorer::EditRow>& rows = session_->rows();
            qsizetype i = 0;
            while (i < rows.size() && rows[i]->id != id) ++i;
            if (i + 1 >= rows.size()) addNewRow();
            else focusTitle(rows[i + 1]->id);
        });
        titles_.insert(id, title);
        h->addWidget(title, 1);
    } else {
        auto* title = new QLabel(row->title + (row->noteId.isEmpty() ? QString() : QStringLiteral(" 🔗")), line);
        title->setMinimumWidth(1);
        if (row->isCompleted) {
            QFont f = title->font();
            f.setStrikeOut(true);
            title->setFont(f);
        }
        h->addWidget(title, 1);
    }
    auto* time = new TimeChipPopover(row->timeMs, row->endMs, row->isAllDay,
                                     [this, row](std::optional<qint64> at, std::optional<qint64> end, bool allDay) {
                                         row->timeMs = at;
                                         row->endMs = end;
                                         row->isAllDay = allDay;
                                         row->isModified = true;
                                         notifyParent();
                                     },
                                     line);
    time->setObjectName(QStringLiteral("agendaEditorTime"));
    line->addChip(time);
    if (row->recurringPattern || editable) {
        auto* repeat = new RepeatChipPopover(row->recurringPattern, row->recurringDays, row->recurringEndMs,
                                             [this, row](std::optional<QString> pattern, std::optional<QString> days,
                                                         std::optional<qint64> end) {
                                                 row->recurringPattern = pattern;
                                                 row->recurringDays = days;
                                                 row->recurringEndMs = end;
                                                 row->isModified = true;
                                                 notifyParent();
                                             },
                                             line);
        repeat->setObjectName(QStringLiteral("agendaEditorRepeat"));
        repeat->setEnabled(row->kind != QLatin1String("task_due"));
        line->addChip(repeat);
    }
    auto* remove = new QToolButton(line);
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(localized(QStringLiteral("Delete"), QStringLiteral("删除")));
    remove->setAccessibleName(localized(QStringLiteral("Delete"), QStringLiteral("删除")));
    remove->setFixedSize(28, 28);
    connect(remove, &QToolButton::clicked, this, [this, id] {
        session_->deleteRow(id);
        rebuild();
        notifyParent();
    });
    h->addWidget(remove);
    line->setRemoveButton(remove);
    line->arrange(list_->width());
    return line;
}

}  // namespace skerrow
