#pragma once

// The calendar's year and month chooser: a year list (1970 to 2100) and twelve month chips.
// Choosing a year only moves the chips to it; a chip answers the first day of its month in the
// chosen year, "Jump to Today" the first day of this month; × and a click outside answer
// nothing.

#include "utils/app_api.h"

#include <QDate>
#include <QFrame>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QListWidget;
class QPushButton;
class QToolButton;

namespace skerrow::sidebar {

class SKERROW_APP_API CalendarYearMonthDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kFirstYear = 1970;
    static constexpr int kLastYear = 2100;

    // shownMonth: the month the calendar shows; today: the day "Jump to Today" goes to.
    CalendarYearMonthDialog(QDate shownMonth, QDate today, std::function<void(std::optional<QDate>)> done,
                            QWidget* parent = nullptr);

    // Shows the chooser over host's window and answers the chosen month's first day.
    static QCoro::Task<std::optional<QDate>> ask(QWidget* host, QDate shownMonth);

    int pickedYear() const { return year_; }
    QListWidget* yearList() const { return years_; }
    QPushButton* monthChip(int month) const { return chips_[month - 1]; }  // 1..12
    QPushButton* todayButton() const { return today_; }
    QToolButton* closeButton() const { return close_; }

private:
    void pickYear(int year);
    void finish(std::optional<QDate> answer);

    QDate shown_;
    QDate todayDate_;
    int year_;
    std::function<void(std::optional<QDate>)> done_;
    QListWidget* years_;
    QPushButton* chips_[12] = {};
    QPushButton* today_;
    QToolButton* close_;
};

}  // namespace skerrow::sidebar
