#pragma once

// The reminder time picker of the reminder dialogs: four quick choices, a summary whose date and
// time open small date and time pickers, and "More..." with the typed date and time, "All day",
// the repeat pattern, custom weekdays, the lunar-yearly hint and the repeat end. It keeps its
// choices to itself; the host reads them when the user confirms.

#include "utils/app_api.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace skerrow {

class SKERROW_APP_API ReminderTimePicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QDateTime> initialDateTime;  // none: now plus one hour
        bool initialAllDay = false;
        std::optional<QString> initialRecurringPattern;
        std::optional<QString> initialRecurringDays;
        std::optional<qint64> initialRecurringEndMs;
        bool initiallyExpanded = false;
        std::function<void(bool)> onExpandedChanged;
    };
    explicit ReminderTimePicker(Options options, QWidget* parent = nullptr);

    QDateTime selectedDateTime() const { return selected_; }
    bool isAllDay() const { return allDay_; }
    std::optional<QString> recurringPattern() const { return pattern_; }
    // The custom weekdays ascending ("1,3,5"), only for "custom" with at least one chosen.
    std::optional<QString> recurringDays() const;
    std::optional<qint64> recurringEndMs() const { return endMs_; }
    bool isExpanded() const { return expanded_; }
    std::optional<int> selectedQuickChoice() const { return pill_; }

    // The pickers' answers, as the small date and time popups give them.
    void pickDate(const QDate& date);
    void pickTime(const QTime& time);
    void pickEndDate(const QDate& date);

    QList<QPushButton*> quickChoices() const { return quick_; }
    QPushButton* summaryDate() const { return summaryDate_; }
    QPushButton* summaryTime() const { return summaryTime_; }
    QPushButton* moreToggle() const { return more_; }
    QLineEdit* dateField() const { return dateField_; }
    QLineEdit* timeField() const { return timeField_; }
    QCheckBox* allDayBox() const { return allDayBox_; }
    QLabel* allDayHint() const { return allDayHint_; }
    // One per offered pattern ("" for none); "lunar_yearly" only in Chinese.
    QList<QPushButton*> patternChoices() const { return patterns_; }
    QList<QToolButton*> weekdayToggles() const { return weekdays_; }
    QLabel* lunarHint() const { return lunarHint_; }
    QLabel* endText() const { return endText_; }
    QPushButton* endButton() const { return endButton_; }

private:
    void buildQuickChoices();
    void applyQuick(int index);
    void commitDate();
    void commitTime();
    void fillFields();
    void refresh();
    void openDatePicker(QDate from, QDate to, QDate shown, std::function<void(QDate)> picked);
    void openTimePicker();

    QDateTime selected_;
    std::optional<int> pill_;
    bool allDay_ = false;
    bool expanded_ = false;
    std::optional<QString> pattern_;
    std::set<int> weekdaysChosen_;
    std::optional<qint64> endMs_;
    std::function<void(bool)> onExpandedChanged_;

    QList<QPushButton*> quick_;
    QPushButton* summaryDate_ = nullptr;
    QLabel* summaryComma_ = nullptr;
    QPushButton* summaryTime_ = nullptr;
    QPushButton* more_ = nullptr;
    QWidget* details_ = nullptr;
    QLineEdit* dateField_ = nullptr;
    QLineEdit* timeField_ = nullptr;
    QCheckBox* allDayBox_ = nullptr;
    QLabel* allDayHint_ = nullptr;
    QList<QPushButton*> patterns_;
    QWidget* weekdayRow_ = nullptr;
    QList<QToolButton*> weekdays_;
    QLabel* lunarHint_ = nullptr;
    QWidget* endRow_ = nullptr;
    QLabel* endText_ = nullptr;
    QPushButton* endButton_ = nullptr;
};

}  // namespace skerrow
