#pragma once

// The time dimension's calendar month: a header with the shown year and month (double-click
// picks another month), the notes, reminders and due-date toggles and the month buttons; the
// weekday row; six weeks of day cells with up to two markers each and, when asked, the lunar
// date or US holiday of the day (the month's change cross-fades); and the selected day with
// its reminders and the notes created on it. The shown month and the selected day are the
// view's own and live as long as it; the toggles are settings, told by filtersToggled.

#include "services/explorer/calendar_month.h"
#include "ui/sidebar/explorer_body.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QKeyEvent;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace skerrow::explorer {
class SelectionModel;
}

namespace skerrow::sidebar {

struct RowContext;
class NoteListView;
class SidebarListModel;

// One day of the grid: its number in a disc when today or selected, and its markers.
class SKERROW_APP_API CalendarDayCell : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QDate date;
        bool inMonth = true;
        bool today = false;
        bool selected = false;
        std::vector<explorer::CalMarker> markers;
        QString label;            // lunar or holiday text under the number
        bool emphasised = false;  // festivals, terms and holidays stand out
        bool labelsOn = false;    // lunar or holiday labels shown: a smaller number in every cell
    };
    explicit CalendarDayCell(QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& look() const { return look_; }
    QSize sizeHint() const override { return {40, 40}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

class SKERROW_APP_API CalendarMonthView : public QWidget {
    Q_OBJECT
public:
    CalendarMonthView(std::shared_ptr<const RowContext> context, explorer::SelectionModel& selection,
                      QWidget* parent = nullptr);

    struct Input {
        explorer::EntryList listed;  // the filtered notes, pinned only not applied
        explorer::EntryList all;     // every note of the vault
        std::optional<QList<StandaloneReminder>> pending;
        QString query;
        const explorer::SearchHits* hits = nullptr;
        explorer::SearchWeights weights;
        explorer::CalFilters filters;
        QDateTime now;
    };
    void setInput(Input input);
    void retranslate() { rebuild(); }

    // The picker of another month; unset: the year and month dialog. Nothing: cancelled.
    std::function<QCoro::Task<std::optional<QDate>>(QDate initial)> pickMonth;

    QDate month() const { return month_; }
    QDate selectedDay() const;
    void showMonth(QDate month);  // the selection goes back to the default
    void selectDay(QDate day);
    QCoro::Task<void> chooseMonth();

    CalendarDayCell* cell(int index) const { return cells_.at(std::size_t(index)); }
    QToolButton* previousButton() const { return prev_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* filterButton(int index) const { return toggles_[index]; }  // notes, reminders, due dates
    // Offered in the Chinese and the English localisation only; a value set earlier stays.
    QToolButton* lunarButton() const { return lunar_; }
    QToolButton* usHolidaysButton() const { return us_; }
    bool showLunar() const { return showLunar_; }
    bool showUsHolidays() const { return showUsHolidays_; }
    // The fading picture of the grid of the month shown before, while a change cross-fades.
    QWidget* fadeOverlay() const { return fade_; }
    static constexpr qint64 kFadeMs = 200;
    QLabel* dayTitle() const { return dayTitle_; }
    QLabel* notesPill() const { return notesPill_; }
    QLabel* remindersPill() const { return remindersPill_; }
    QLabel* emptyState() const { return empty_; }
    QToolButton* monthTitle() const { return monthTitle_; }
    NoteListView* dayNotes() const { return notes_; }
    SidebarListModel* dayNotesModel() const { return notesModel_; }
    QWidget* remindersBox() const { return reminders_; }
    QPushButton* setReminderButton() const { return setReminder_; }
    // The day cell's menu: "Remind me on this day..." (the caller shows it).
    QMenu* dayMenu(QDate day, QWidget* parent);
    // The menu of a note's own reminder card: edit, dismiss, snooze an hour, reschedule, then
    // open, pin or unpin, rename and delete the note. Each entry's data is its value; choosing
    // one sends reminderChoice, openRequested or noteMenuChoice (the caller shows the menu).
    QMenu* noteReminderMenu(const explorer::CalReminderItem& row, const explorer::Entry& note, QWidget* parent);
    // The narrow layout's card whose action row is open (a row key; empty: none).
    QString expandedCard() const { return expanded_; }
    bool narrowLayout() const;

signals:
    // A reminder asked for at this time (09:00 of a day).
    void reminderRequested(QDateTime at);
    void filtersToggled(explorer::CalFilters filters);
    void openRequested(explorer::Entry note);
    void menuRequested(QPoint globalPos, explorer::Entry note);
    // A reminder card's operation (CalendarReminderCard::reminderChoice).
    void reminderChoice(explorer::CalReminderItem row, QString value, QPoint globalPos);
    // A note entry of a reminder card's menu: "pin" (pin or unpin), "rename" or "delete".
    void noteMenuChoice(explorer::Entry note, QString value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Arrow keys move the selected day (a week up and down), into the next month when needed.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool moveSelection(const QKeyEvent& event);
    void rebuild();
    void focusSelectedCell();
    void startFade();
    void showNoteReminderMenu(const explorer::CalReminderItem& row, const explorer::Entry& note, QPoint globalPos);

    std::shared_ptr<const RowContext> context_;
    explorer::SelectionModel& selection_;
    Input input_;
    explorer::CalendarDays days_;
    std::optional<QDate> daysFor_;  // the grid start days_ was collected for
    QDate month_;
    std::optional<QDate> selected_;
    QLabel* year_;
    QToolButton* monthTitle_;
    QToolButton* toggles_[3];
    QToolButton* lunar_;
    QToolButton* us_;
    bool showLunar_ = false;
    bool showUsHolidays_ = false;
    QWidget* gridHost_;
    QPointer<QWidget> fade_;
    Timer fadeTimer_;
    QString shownKey_;  // year and month the cells show
    QToolButton* prev_;
    QToolButton* next_;
    // The five toggles sit in the title row, or in a row of their own under it when the view is
    // too narrow for them all (the month's days and arrows were cut off at the right).
    QHBoxLayout* header_ = nullptr;
    QHBoxLayout* toggleRow_ = nullptr;
    bool togglesBelow_ = false;
    void placeToggles();
    QLabel* weekdays_[7];
    std::vector<CalendarDayCell*> cells_;
    QLabel* dayTitle_;
    QLabel* remindersPill_;
    QLabel* notesPill_;
    QWidget* reminders_;
    QPushButton* setReminder_;
    QVBoxLayout* remindersCol_;
    QLabel* notesLabel_;
    NoteListView* notes_;
    SidebarListModel* notesModel_;
    QLabel* empty_;
    QString expanded_;
    bool narrow_ = false;  // the layout the day's cards were built for
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::sidebar
