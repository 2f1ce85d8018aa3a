#pragma once

// The note reminder dialog ("Set Reminder"): a note's reminder time and how it repeats, on the
// reminder time picker, or "Clear" to remove it. It starts from the note's stored values;
// NoteReminderDialog::show goes through the dialog service, so tests answer it (the service's
// own answer, the panel in an overlay, is defined in reminder_dialog_answers.cpp).

#include "models/reminder_model.h"
#include "utils/app_api.h"

#include <QFrame>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;
class QToolButton;

namespace skerrow {

class ReminderTimePicker;

class SKERROW_APP_API NoteReminderPanel : public QFrame {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<NoteReminderResult>)>;
    NoteReminderPanel(NoteReminderRequest request, Done done, QWidget* parent = nullptr);

    // What "Confirm" would give now.
    NoteReminderResult current() const;

    ReminderTimePicker* picker() const { return picker_; }
    QPushButton* clearButton() const { return clear_; }  // null for a note without a reminder
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(std::optional<NoteReminderResult> result);

    Done done_;
    ReminderTimePicker* picker_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QToolButton* close_ = nullptr;
};

class SKERROW_APP_API NoteReminderDialog {
public:
    // None when closed without a choice ("Cancel", ×, Escape).
    static QCoro::Task<std::optional<NoteReminderResult>> show(QWidget* host, NoteReminderRequest request);
};

}  // namespace skerrow
