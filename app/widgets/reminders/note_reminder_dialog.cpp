#include "widgets/reminders/note_reminder_dialog.h"

#include "config/s.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/reminders/reminder_dialog_frame.h"
#include "widgets/reminders/reminder_time_picker.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

NoteReminderPanel::NoteReminderPanel(NoteReminderRequest request, Done done, QWidget* parent)
    : QFrame(parent), done_(std::move(done)) {
    const bool editing = request.initialTime.has_value();
    const ReminderDialogFrame frame =
        buildReminderDialogFrame(this, QStringLiteral("noteReminderDialog"), localized(QStringLiteral("Set Reminder"), QStringLiteral("设置提醒")), 400);
    close_ = frame.close;

    ReminderTimePicker::Options options;
    options.initialDateTime = request.initialTime;  // none: an hour from now
    options.initialRecurringPattern = request.initialRecurringPattern;
    options.initialRecurringDays = request.initialRecurringDays;
    options.initialRecurringEndMs = request.initialRecurringEndMs;
    options.initiallyExpanded = editing;
    // The card grows and shrinks with the picker's details.
    options.onExpandedChanged = [this](bool) { QTimer::singleShot(0, this, [this] { adjustSize(); }); };
    picker_ = new ReminderTimePicker(std::move(options), this);
    frame.column->addWidget(picker_);

    // Only a reminder that exists can be cleared.
    if (editing) {
        clear_ = makeReminderClearButton(this);
        clear_->setObjectName(QStringLiteral("noteReminderClear"));
        connect(clear_, &QPushButton::clicked, this, [this] {
            NoteReminderResult r;
            r.isCleared = true;
            finish(r);
        });
    }
    const ReminderDialogButtons buttons =
        addReminderDialogButtons(this, frame.column, clear_, localized(QStringLiteral("Confirm"), QStringLiteral("确认")));
    cancel_ = buttons.cancel;
    confirm_ = buttons.confirm;
    confirm_->setObjectName(QStringLiteral("noteReminderConfirm"));

    connect(close_, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(current()); });
    QTimer::singleShot(0, this, [this] {
        if (!picker_->quickChoices().isEmpty()) picker_->quickChoices().front()->setFocus();
    });
}

NoteReminderResult NoteReminderPanel::current() const {
    NoteReminderResult r;
    // The time of day as held, whatever the all-day box says: a note reminder has no all-day form.
    r.dateTime = picker_->selectedDateTime();
    // An empty stored pattern is no repeat.
    if (const std::optional<QString> p = picker_->recurringPattern(); p && !p->isEmpty()) {
        r.recurringPattern = p;
        r.recurringEndMs = picker_->recurringEndMs();
        r.recurringDays = picker_->recurringDays();
    }
    return r;
}

void NoteReminderPanel::keyPressEvent(QKeyEvent* event) {
    // Enter in a field (the picker's typed fields pass it on once read) confirms.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm_->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void NoteReminderPanel::finish(std::optional<NoteReminderResult> result) { finishReminderDialog(this, done_, std::move(result)); }

QCoro::Task<std::optional<NoteReminderResult>> NoteReminderDialog::show(QWidget* host, NoteReminderRequest request) {
    auto asking = DialogService::instance().askNoteReminder(host, std::move(request));
    co_return co_await std::move(asking);
}

}  // namespace skerrow
