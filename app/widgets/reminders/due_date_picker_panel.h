#pragma once

// The due-date dialog of a task item ("Set Due Date"): a month calendar, the time, the reminder
// lead and "Clear" / "Cancel" / "Confirm". It only answers; DialogService::askDueDate shows it.

#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDate>
#include <QFrame>
#include <QTime>
#include <functional>
#include <optional>

class QCalendarWidget;
class QComboBox;
class QPushButton;
class QToolButton;

namespace skerrow {

// The lead choices in order: none ("No reminder"), 5, 15, 30, 60, 120, 1440 minutes.
SKERROW_APP_API QList<std::optional<int>> dueDateLeadChoices();

class SKERROW_APP_API DueDatePickerPanel : public QFrame {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<DialogService::DueDateAnswer>)>;
    DueDatePickerPanel(DialogService::DueDateRequest request, Done done, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return calendar_; }
    QPushButton* timeButton() const { return time_; }
    QComboBox* leadField() const { return lead_; }
    QPushButton* clearButton() const { return clear_; }  // null without a due date
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    QToolButton* closeButton() const { return close_; }
    void pickTime(const QTime& time);

private:
    void finish(std::optional<DialogService::DueDateAnswer> answer);

    Done done_;
    QDate date_;
    QTime timeOfDay_;
    std::optional<int> minutes_;
    QCalendarWidget* calendar_ = nullptr;
    QPushButton* time_ = nullptr;
    QComboBox* lead_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QToolButton* close_ = nullptr;
};

}  // namespace skerrow
