#include "ui/sidebar/views/calendar_month_view.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/list_query.h"
#include "services/explorer/note_list_engine.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "theme/theme_config.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/views/calendar_reminder_card.h"
#include "ui/sidebar/views/calendar_year_month_dialog.h"
#include "utils/color_utils.h"
#include "widgets/note_list_menu/menu_callbacks.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using test::TestVault;

namespace {

qint64 at(int y, int m, int d, int h = 9) { return QDateTime(QDate(y, m, d), QTime(h, 0)).toMSecsSinceEpoch(); }

struct Fixture {
    ScopedManualClock clock{at(2026, 12, 18, 10)};
    test::TempDir settingsDir;
    TestVault vault;
    explorer::NoteListEngine engine;
    std::unique_ptr<NoteListPanel> outer;
    NoteListBody* body = nullptr;
    AppSettings settings;

    Fixture() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        vault.add({.title = "Today's", .createdMs = at(2026, 12, 18), .updatedMs = at(2026, 12, 18)});
        vault.add({.title = "Pinned", .pinned = true, .createdMs = at(2026, 12, 18, 8), .updatedMs = at(2026, 12, 18, 8)});
        vault.add({.title = "Early", .createdMs = at(2026, 12, 2), .updatedMs = at(2026, 12, 2)});
        engine.attach(vault.sessionShared());
        test::run(engine.scan());
        outer = std::make_unique<NoteListPanel>(engine);
        body = outer->body();
        NoteListBody::Hooks hooks;
        hooks.openNote = [](QString) -> QCoro::Task<void> { co_return; };
        hooks.currentNote = [] { return NoteId(); };
        hooks.settings = [this] { return settings; };
        hooks.updateSettings = [this](const AppSettings& s) {
            settings = s;
            body->refresh();
        };
        body->setHooks(hooks);
        outer->resize(420, 900);
        outer->show();
        engine.switchToDimension(explorer::NavDimension::time);
        outer->refresh();
    }
    ~Fixture() {
        outer.reset();
        engine.detach();
        vault.close();
        AppPaths::setAppDataDirOverride({});
    }
    CalendarMonthView* cal() const { return body->calendar(); }
    QStringList dayTitles() const {
        QStringList out;
        for (const ListItem& it : cal()->dayNotesModel()->items()) out << it.note->meta.title;
        return out;
    }
    void click(QAbstractButton* b) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        test::drain(10);
    }
};

QCoro::Task<void> recordNoteCall(QStringList* calls, QString what, NoteRef note) {
    *calls << what + QStringLiteral(":") + note->id();
    co_return;
}

// The day's cards now: a rebuild queued (the layout changed) runs, the cards it replaced go.
QList<CalendarReminderCard*> dayCards(CalendarMonthView* cal) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return cal->remindersBox()->findChildren<CalendarReminderCard*>();
}

}  // namespace

TEST(CalendarMonthViewTest, TheMonthShowsTodayItsNotesAndMovesBetweenMonths) {
    Fixture f;
    ASSERT_EQ(f.body->body(), Body::calendar);
    CalendarMonthView* cal = f.cal();
    EXPECT_EQ(cal->month(), QDate(2026, 12, 1));
    EXPECT_EQ(cal->cell(0)->look().date, QDate(2026, 11, 30));
    EXPECT_EQ(cal->cell(41)->look().date, QDate(2027, 1, 10));
    CalendarDayCell* today = cal->cell(18);
    EXPECT_EQ(today->look().date, QDate(2026, 12, 18));
    EXPECT_TRUE(today->look().today);
    EXPECT_TRUE(today->isChecked());  // the current month selects today
    EXPECT_EQ(today->accessibleName(), "December 18, 2026, today, notes");
    EXPECT_EQ(cal->dayTitle()->text(), "12/18");
    EXPECT_EQ(f.dayTitles(), (QStringList{"Today's", "Pinned"}));
    EXPECT_EQ(cal->notesPill()->accessibleName(), "2 notes");
    // "Pinned Only" does not narrow the calendar.
    explorer::ListFilters filters = f.engine.query().filters();
    filters.pinnedOnly = true;
    f.engine.query().setFilters(filters);
    test::drain(10);
    EXPECT_EQ(f.dayTitles(), (QStringList{"Today's", "Pinned"}));
    // A cell of the next month is selected without leaving the month.
    f.click(cal->cell(40));
    EXPECT_EQ(cal->month(), QDate(2026, 12, 1));
    EXPECT_EQ(cal->selectedDay(), QDate(2027, 1, 9));
    EXPECT_TRUE(cal->emptyState()->isVisibleTo(cal));
    EXPECT_EQ(cal->notesPill()->text(), "▤ 0");
    // The month buttons reset the selection to the default.
    f.click(cal->nextButton());
    EXPECT_EQ(cal->month(), QDate(2027, 1, 1));
    EXPECT_EQ(cal->selectedDay(), QDate(2027, 1, 1));
    f.click(cal->previousButton());
    f.click(cal->previousButton());
    EXPECT_EQ(cal->month(), QDate(2026, 11, 1));
    EXPECT_EQ(cal->selectedDay(), QDate(2026, 11, 1));
    f.click(cal->nextButton());
    EXPECT_EQ(cal->selectedDay(), QDate(2026, 12, 18));
}

TEST(CalendarMonthViewTest, TheFilterTogglesAreSettingsAndDecideMarkersAndTheDayList) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    QToolButton* notes = cal->filterButton(0);
    EXPECT_EQ(notes->accessibleName(), "Notes");
    EXPECT_TRUE(notes->isChecked());
    f.click(notes);
    EXPECT_FALSE(f.settings.calFilterNotes);
    EXPECT_TRUE(f.settings.calFilterReminders);
    EXPECT_FALSE(cal->filterButton(0)->isChecked());
    EXPECT_TRUE(cal->cell(18)->look().markers.empty());
    EXPECT_TRUE(f.dayTitles().isEmpty());
    EXPECT_TRUE(cal->emptyState()->isVisibleTo(cal));  // notes made that day, but the toggle is off
    EXPECT_FALSE(cal->notesPill()->isVisibleTo(cal));
    f.click(cal->filterButton(0));
    EXPECT_TRUE(f.settings.calFilterNotes);
    EXPECT_EQ(f.dayTitles().size(), 2);
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        cal->retranslate();
        EXPECT_EQ(cal->filterButton(1)->accessibleName(), "提醒");
        EXPECT_EQ(cal->dayTitle()->text(), "12月18日");
        EXPECT_EQ(cal->cell(18)->accessibleName(), "2026年12月18日，今天，笔记");
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(cal->filterButton(i)->accessibleName().isEmpty());
        EXPECT_FALSE(cal->previousButton()->accessibleName().isEmpty());
        EXPECT_FALSE(cal->monthTitle()->accessibleName().isEmpty());
    }
}

// A reminder is asked for at 09:00 of a day: from the day's button (offered unless the day's
// reminders are shown) and from the day cell's menu; arrow keys move the day, a week at a time
// up and down, into the next month when needed.
TEST(CalendarMonthViewTest, RemindersAreAskedForFromTheDayAndArrowKeysMoveTheDay) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    QList<QDateTime> asked;
    QObject::connect(cal, &CalendarMonthView::reminderRequested, [&](QDateTime t) { asked << t; });
    QPushButton* set = cal->setReminderButton();
    ASSERT_TRUE(set->isVisibleTo(cal));
    EXPECT_EQ(set->accessibleName(), "+ Set reminder on this day");
    f.click(set);
    EXPECT_EQ(asked, QList<QDateTime>{QDateTime(QDate(2026, 12, 18), QTime(9, 0))});

    std::unique_ptr<QMenu> menu(cal->dayMenu(QDate(2026, 12, 24), nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "Remind me on this day...");
    menu->actions().front()->trigger();
    EXPECT_EQ(asked.last(), QDateTime(QDate(2026, 12, 24), QTime(9, 0)));

    // With the day's reminders shown the button gives way to them.
    StandaloneReminder r;
    r.id = QStringLiteral("r1");
    r.title = QStringLiteral("Call");
    r.startAtMs = at(2026, 12, 18, 15);
    CalendarMonthView::Input input;
    input.pending = QList<StandaloneReminder>{r};
    input.now = QDateTime::fromMSecsSinceEpoch(at(2026, 12, 18, 10));
    input.filters.reminders = true;
    cal->setInput(input);
    EXPECT_TRUE(cal->remindersBox()->isVisibleTo(cal));
    EXPECT_FALSE(set->isVisibleTo(cal));

    // Arrow keys, from a focused day cell as from the view.
    cal->cell(18)->setFocus();
    const struct {
        Qt::Key key;
        QDate day;
        QDate month;
    } moves[] = {
        {Qt::Key_Right, {2026, 12, 19}, {2026, 12, 1}}, {Qt::Key_Down, {2026, 12, 26}, {2026, 12, 1}},
        {Qt::Key_Down, {2027, 1, 2}, {2027, 1, 1}},     {Qt::Key_Left, {2027, 1, 1}, {2027, 1, 1}},
        {Qt::Key_Left, {2026, 12, 31}, {2026, 12, 1}},  {Qt::Key_Up, {2026, 12, 24}, {2026, 12, 1}},
    };
    // The grid is one Tab stop: the selected day.
    auto tabStops = [&] {
        QList<QDate> days;
        for (CalendarDayCell* c : cal->findChildren<CalendarDayCell*>())
            if (c->isVisibleTo(cal) && (c->focusPolicy() & Qt::TabFocus)) days << c->look().date;
        return days;
    };
    for (const auto& m : moves) {
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : cal;
        QTest::keyClick(focused, m.key);
        EXPECT_EQ(cal->selectedDay(), m.day) << m.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(cal->month(), m.month) << m.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(tabStops(), QList<QDate>{m.day}) << m.day.toString(Qt::ISODate).toStdString();
    }
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        cal->retranslate();
        cal->setInput({});
        EXPECT_EQ(cal->setReminderButton()->accessibleName(), "+ 在这天设置提醒");
        std::unique_ptr<QMenu> zhMenu(cal->dayMenu(QDate(2026, 12, 24), nullptr));
        EXPECT_EQ(zhMenu->actions().front()->text(), "在此日提醒我...");
    }
}

// The lunar toggle is offered in Chinese, the US holiday toggle in English; each day cell then
// shows its label under a smaller number, only festivals, terms and holidays emphasised, and its
// accessible name reads the label too. The grid of December 2026 holds 冬月 from the 9th, 冬至 on the
// 22nd, 小寒 on 5 January and 腊月 from 8 January.
TEST(CalendarMonthViewTest, LunarAndHolidayLabelsFollowTheirTogglesInTheMatchingLanguage) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    EXPECT_TRUE(cal->usHolidaysButton()->isVisibleTo(cal));
    EXPECT_FALSE(cal->lunarButton()->isVisibleTo(cal));
    EXPECT_EQ(cal->usHolidaysButton()->accessibleName(), "US");
    CalendarDayCell* christmas = cal->cell(25);
    ASSERT_EQ(christmas->look().date, QDate(2026, 12, 25));
    EXPECT_TRUE(christmas->look().label.isEmpty());
    EXPECT_FALSE(christmas->look().labelsOn);
    f.click(cal->usHolidaysButton());
    EXPECT_TRUE(cal->showUsHolidays());
    EXPECT_TRUE(cal->usHolidaysButton()->isChecked());
    EXPECT_EQ(christmas->look().label, "Christmas");
    EXPECT_TRUE(christmas->look().emphasised);
    EXPECT_TRUE(christmas->look().labelsOn);
    EXPECT_EQ(christmas->accessibleName(), "December 25, 2026, Christmas");
    EXPECT_EQ(cal->cell(24)->look().label, "Xmas Eve");
    EXPECT_TRUE(cal->cell(23)->look().label.isEmpty());
    EXPECT_TRUE(cal->cell(23)->look().labelsOn);  // every number shrinks, labelled or not
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        cal->retranslate();
        EXPECT_FALSE(cal->usHolidaysButton()->isVisibleTo(cal));
        ASSERT_TRUE(cal->lunarButton()->isVisibleTo(cal));
        EXPECT_EQ(cal->lunarButton()->accessibleName(), "农历");
        EXPECT_EQ(christmas->look().label, "Christmas");  // set in English, still in force
        f.click(cal->lunarButton());
        EXPECT_TRUE(cal->showLunar());
        const struct {
            int cell;
            const char* label;
            bool emphasised;
        } expected[] = {{9, "冬月", false}, {18, "初十", false}, {19, "十一", false}, {22, "冬至", true},
                        {28, "二十", false}, {33, "廿五", false}, {36, "小寒", true}, {39, "腊月", false},
                        {40, "初二", false}};
        for (const auto& e : expected) {
            const CalendarDayCell::Look& look = cal->cell(e.cell)->look();
            EXPECT_EQ(look.label, QString::fromUtf8(e.label)) << look.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(look.emphasised, e.emphasised) << look.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(cal->cell(e.cell)->accessibleDescription().isEmpty(), !e.emphasised) << e.label;
        }
        EXPECT_EQ(cal->cell(22)->accessibleName(), "2026年12月22日，冬至");
        f.click(cal->usHolidaysButton());  // hidden, but clickable in a test: the holiday goes
        f.click(cal->lunarButton());
        EXPECT_TRUE(christmas->look().label.isEmpty());
        EXPECT_FALSE(christmas->look().labelsOn);
    }
}

// Changing the month lays a picture of the old grid over the new one that fades out and is
// gone after 200 ms on the clock; with the desktop's effects off the month changes at once.
TEST(CalendarMonthViewTest, TheMonthChangeCrossFadesUnlessEffectsAreOff) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    EXPECT_FALSE(cal->fadeOverlay());
    f.click(cal->nextButton());
    ASSERT_TRUE(cal->fadeOverlay());
    EXPECT_TRUE(cal->fadeOverlay()->isVisible());
    EXPECT_EQ(cal->cell(0)->look().date, QDate(2026, 12, 28));  // the cells already show January
    f.clock->advance(CalendarMonthView::kFadeMs - 1);
    EXPECT_TRUE(cal->fadeOverlay());
    f.clock->advance(1);
    EXPECT_FALSE(cal->fadeOverlay());
    // Selecting a day inside the month does not fade.
    f.click(cal->cell(10));
    EXPECT_FALSE(cal->fadeOverlay());
    QApplication::setEffectEnabled(Qt::UI_General, false);
    f.click(cal->previousButton());
    EXPECT_FALSE(cal->fadeOverlay());
    EXPECT_EQ(cal->month(), QDate(2026, 12, 1));
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

// The day's reminder cards: a note's own reminder gone by reads how long overdue in the error
// colour beside its abstract; a reminder of the store takes the secondary colour, its own bar
// colour, a repeat mark and its linked note's title; a tap edits, the actions and the context
// menu send the agenda's operations (a note's own reminder keeps the note's menu); names in both
// languages.
TEST(CalendarMonthViewTest, ReminderCardsShowTheirStateAndActThroughTheAgenda) {
    Fixture f;
    f.outer->resize(700, 900);  // the wide layout: actions on hover
    CalendarMonthView* cal = f.cal();
    explorer::Entry today;
    for (const explorer::Entry& e : f.engine.notes())
        if (e->meta.title == QStringLiteral("Today's"))
            today = std::make_shared<NoteEntry>(e->noteId(), e->vaultDir(), e->meta, e->text, e->meta.updatedMs, e->masked);
    ASSERT_TRUE(today);
    today->meta.remindAtMs = at(2026, 12, 18, 7);  // three hours before the clock's 10:00
    today->meta.abstractText = QStringLiteral("Bring  the\nslides");
    StandaloneReminder call;
    call.id = QStringLiteral("r1");
    call.title = QStringLiteral("Call about the plan");
    call.startAtMs = at(2026, 12, 18, 15);
    call.recurringPattern = QStringLiteral("daily");
    call.linkedNoteId = today->id();
    call.color = QStringLiteral("#2E7D32");
    StandaloneReminder loose = call;
    loose.id = QStringLiteral("r2");
    loose.title = QString();
    loose.recurringPattern.reset();
    loose.linkedNoteId = QStringLiteral("not-listed");
    loose.color = QStringLiteral("green");
    CalendarMonthView::Input input;
    input.listed = {today};
    input.all = {today};
    input.pending = QList<StandaloneReminder>{call, loose};
    input.now = QDateTime::fromMSecsSinceEpoch(at(2026, 12, 18, 10));
    cal->setInput(input);
    test::drain(10);
    const QList<CalendarReminderCard*> cards = dayCards(cal);
    ASSERT_EQ(cards.size(), 3);
    CalendarReminderCard* own = cards[0];
    EXPECT_TRUE(own->overdue());
    EXPECT_EQ(own->timeLabel()->text(), "3h overdue");
    EXPECT_EQ(own->accent(), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_TRUE(own->abstractLabel()->isVisibleTo(own));
    EXPECT_EQ(own->abstractLabel()->text(), "Bring the slides");
    EXPECT_FALSE(own->detailLabel()->isVisibleTo(own));
    CalendarReminderCard* linked = cards[1];
    EXPECT_FALSE(linked->overdue());
    EXPECT_EQ(linked->timeLabel()->text(), "3:00 PM");
    EXPECT_EQ(linked->accent(), QColor(0x62, 0x5B, 0x71));
    EXPECT_EQ(linked->barColor(), QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(linked->detailLabel()->text(), "Today's");
    EXPECT_FALSE(linked->abstractLabel()->isVisibleTo(linked));
    EXPECT_EQ(linked->accessibleName(), "Call about the plan, 3:00 PM, repeats, linked to Today's");
    CalendarReminderCard* unlinked = cards[2];
    EXPECT_EQ(unlinked->titleLabel()->text(), "Untitled Reminder");
    EXPECT_EQ(unlinked->barColor(), unlinked->accent());  // "green" is no colour text
    EXPECT_FALSE(unlinked->detailLabel()->isVisibleTo(unlinked));

    QStringList choices;
    QObject::connect(cal, &CalendarMonthView::reminderChoice, [&](explorer::CalReminderItem row, QString value, QPoint) {
        choices << (row.reminderId.isEmpty() ? row.noteId : row.reminderId) + QStringLiteral(":") + value;
    });
    // A tap edits: a reminder of the store whether or not its note is listed, a note's own
    // reminder (its note opened first).
    QTest::mouseClick(linked, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(unlinked, Qt::LeftButton, {}, QPoint(10, 10));
    own->setFocus();
    QTest::keyClick(own, Qt::Key_Return);
    EXPECT_EQ(choices, (QStringList{"r1:activate", "r2:activate", today->id() + ":activate"}));
    // The context menu: the note reminder's own for its reminder, the agenda's row menu for the
    // others. Each menu is read and closed when it shows.
    QStringList popups;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popups << popup->objectName();
            popup->close();
        }
    });
    closer.start();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), own->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(own, &menu);
    ASSERT_TRUE(test::settle([&] { return !popups.isEmpty(); }));
    EXPECT_EQ(popups, QStringList{"calNoteReminderMenu"});
    EXPECT_EQ(choices.size(), 3);  // closing the menu chose nothing
    QContextMenuEvent other(QContextMenuEvent::Mouse, QPoint(5, 5), linked->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(linked, &other);
    EXPECT_EQ(choices.last(), "r1:row_menu");
    EXPECT_EQ(popups, (QStringList{"calNoteReminderMenu", "agendaRowMenu"}));
    // From the keyboard: Shift+F10 and the menu key.
    own->setFocus();
    QTest::keyClick(own, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(test::settle([&] { return popups.size() == 3; }));
    QTest::keyClick(linked, Qt::Key_Menu);
    EXPECT_EQ(popups, (QStringList{"calNoteReminderMenu", "agendaRowMenu", "calNoteReminderMenu", "agendaRowMenu"}));
    choices.removeLast();
    EXPECT_EQ(choices.last(), "r1:row_menu");
    choices.removeLast();
    // The actions show while the keyboard is on the card and send the agenda's operations. The
    // last menu's closing hands the focus back to the card it came from in a later turn on a busy
    // machine, after this one took it (or leaves the window inactive): the focus is taken again until
    // it stays.
    EXPECT_TRUE(test::settle([&] {
        if (!own->hasFocus()) {
            own->activateWindow();
            own->setFocus();
        }
        return own->dismissButton()->isVisibleTo(own);
    }));
    EXPECT_FALSE(linked->dismissButton()->isVisibleTo(linked));
    choices.clear();
    own->dismissButton()->click();
    own->snoozeButton()->click();
    own->rescheduleButton()->click();
    EXPECT_EQ(choices, (QStringList{today->id() + ":done", today->id() + ":snooze", today->id() + ":reschedule"}));
    EXPECT_EQ(popups, (QStringList{"calNoteReminderMenu", "agendaRowMenu", "calNoteReminderMenu", "agendaRowMenu", "agendaSnoozeMenu"}));
    closer.stop();
    EXPECT_EQ(own->dismissButton()->accessibleName(), "Dismiss reminder");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(own->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(linked, &enter);
    EXPECT_TRUE(linked->hovered());
    EXPECT_TRUE(linked->snoozeButton()->isVisibleTo(linked));  // shown while hovered
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(linked, &leave);
    EXPECT_FALSE(linked->hovered());
    EXPECT_FALSE(linked->snoozeButton()->isVisibleTo(linked));

    ScopedLocalization zh{QStringLiteral("zh")};
    cal->setInput(input);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<CalendarReminderCard*> zhCards = cal->remindersBox()->findChildren<CalendarReminderCard*>();
    ASSERT_EQ(zhCards.size(), 3);
    EXPECT_EQ(zhCards[0]->timeLabel()->text(), "过期 3 小时");
    EXPECT_EQ(zhCards[1]->accessibleName(), "Call about the plan，下午 3:00，重复，关联 Today's");
    EXPECT_EQ(zhCards[1]->dismissButton()->accessibleName(), "完成提醒");
    EXPECT_EQ(zhCards[1]->rescheduleButton()->accessibleName(), "改期");
}

namespace {

// The listed note "Today's" with a reminder that morning, and its calendar row.
struct NoteReminderDay {
    explorer::Entry note;
    CalendarMonthView::Input input;
    explicit NoteReminderDay(Fixture& f, bool pinned = false) {
        for (const explorer::Entry& e : f.engine.notes())
            if (e->meta.title == QStringLiteral("Today's"))
                note = std::make_shared<NoteEntry>(e->noteId(), e->vaultDir(), e->meta, e->text, e->meta.updatedMs, e->masked);
        note->meta.remindAtMs = at(2026, 12, 18, 11);
        note->meta.pinned = pinned;
        input.listed = {note};
        input.all = {note};
        input.pending = QList<StandaloneReminder>{};
        input.now = QDateTime::fromMSecsSinceEpoch(at(2026, 12, 18, 10));
    }
};

}  // namespace

// A note's own reminder card has its nine-entry menu: the reminder's four entries send the
// agenda's operations, "Open note" opens the note, and pin, rename and delete reach the note
// menu's callbacks with the note; "Pin" reads "Unpin" on a pinned note; both languages.
TEST(CalendarMonthViewTest, TheNoteReminderMenuHasNineEntriesThatReachTheAgendaAndTheNoteMenu) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    NoteReminderDay day(f);
    cal->setInput(day.input);
    const QList<CalendarReminderCard*> cards = dayCards(cal);
    ASSERT_EQ(cards.size(), 1);
    const explorer::CalReminderItem row = cards[0]->item();

    std::unique_ptr<QMenu> menu(cal->noteReminderMenu(row, day.note, nullptr));
    QStringList values, texts;
    for (QAction* a : menu->actions()) {
        values << (a->isSeparator() ? QStringLiteral("-") : a->data().toString());
        texts << a->text();
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    }
    EXPECT_EQ(values, (QStringList{"edit_reminder", "done", "snooze_1h", "reschedule", "-", "open_note", "pin", "rename", "delete"}));
    EXPECT_EQ(texts, (QStringList{"Edit reminder", "Dismiss reminder", "Snooze 1 hour", "Reschedule", "", "Open note", "Pin",
                                  "Rename...", "Delete"}));

    QStringList choices;
    QObject::connect(cal, &CalendarMonthView::reminderChoice, [&](explorer::CalReminderItem r, QString value, QPoint) {
        choices << r.noteId + QStringLiteral(":") + value;
    });
    QStringList opened;
    QObject::connect(cal, &CalendarMonthView::openRequested, [&](explorer::Entry n) { opened << n->id(); });
    QStringList noteCalls;
    NoteMenuCallbacks callbacks;
    const auto record = [&noteCalls](const char* what) {
        return [&noteCalls, what](NoteRef n) { return recordNoteCall(&noteCalls, QString::fromLatin1(what), std::move(n)); };
    };
    callbacks.onTogglePinned = record("pin");
    callbacks.onRenameNote = record("rename");
    callbacks.onDeleteNote = record("delete");
    f.body->setMenuCallbacks(callbacks);
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) a->trigger();
    }
    test::drain(10);
    const QString id = day.note->id();
    EXPECT_EQ(choices, (QStringList{id + ":edit", id + ":done", id + ":snooze_1h", id + ":reschedule"}));
    EXPECT_EQ(opened, QStringList{id});
    EXPECT_EQ(noteCalls, (QStringList{"pin:" + id, "rename:" + id, "delete:" + id}));

    NoteReminderDay pinnedDay(f, true);
    ScopedLocalization zh{QStringLiteral("zh")};
    std::unique_ptr<QMenu> zhMenu(cal->noteReminderMenu(row, pinnedDay.note, nullptr));
    QStringList zhTexts;
    for (QAction* a : zhMenu->actions()) zhTexts << a->text();
    EXPECT_EQ(zhTexts, (QStringList{"编辑提醒", "完成提醒", "延后 1 小时", "改期", "", "打开笔记", "取消置顶", "修改标题...", "删除"}));
}

// In a window narrower than 635 a card shows "More" instead of hover actions; More opens that
// card's action row (Dismiss, Snooze, Reschedule, Close), each of which folds it again first.
TEST(CalendarMonthViewTest, NarrowCardsOpenTheirActionsBehindMore) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    NoteReminderDay day(f);
    StandaloneReminder call;
    call.id = QStringLiteral("r1");
    call.title = QStringLiteral("Call");
    call.startAtMs = at(2026, 12, 18, 15);
    day.input.pending = QList<StandaloneReminder>{call};
    f.outer->resize(420, 900);
    ASSERT_TRUE(cal->narrowLayout());
    cal->setInput(day.input);
    QList<CalendarReminderCard*> cards = dayCards(cal);
    ASSERT_EQ(cards.size(), 2);
    for (CalendarReminderCard* c : cards) {
        ASSERT_TRUE(c->moreButton());
        EXPECT_TRUE(c->moreButton()->isVisibleTo(c));
        EXPECT_EQ(c->moreButton()->accessibleName(), "More");
        EXPECT_EQ(c->dismissButton(), nullptr);
    }
    const QString second = cards[1]->item().key();
    QStringList choices;
    QObject::connect(cal, &CalendarMonthView::reminderChoice, [&](explorer::CalReminderItem r, QString value, QPoint) {
        choices << r.reminderId + QStringLiteral(":") + value + QStringLiteral(":") + cal->expandedCard();
    });
    f.click(cards[1]->moreButton());
    EXPECT_EQ(cal->expandedCard(), second);
    cards = dayCards(cal);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0]->moreButton());  // only the one card opens
    CalendarReminderCard* open = cards[1];
    ASSERT_TRUE(open->dismissButton() && open->closeButton());
    for (QToolButton* b : {open->dismissButton(), open->snoozeButton(), open->rescheduleButton(), open->closeButton()})
        EXPECT_TRUE(b->isVisibleTo(open));  // no hover needed
    EXPECT_EQ(open->closeButton()->accessibleName(), "Close");
    // Dismiss folds the card before the agenda's operation runs.
    f.click(open->dismissButton());
    EXPECT_EQ(choices, QStringList{"r1:done:"});
    EXPECT_TRUE(cal->expandedCard().isEmpty());
    f.click(dayCards(cal)[1]->moreButton());
    f.click(dayCards(cal)[1]->closeButton());
    EXPECT_TRUE(cal->expandedCard().isEmpty());
    EXPECT_EQ(choices.size(), 1);  // Close does nothing more

    // A wide window goes back to the hover actions.
    f.outer->window()->resize(900, 900);
    ASSERT_TRUE(test::settle([&] {
        const QList<CalendarReminderCard*> now = dayCards(cal);
        return !now.isEmpty() && now[0]->dismissButton() && !now[0]->moreButton();
    }));
}

// The year and month dialog: the shown month's year picked and its chip selected; choosing a
// year moves only the chips; a chip answers the first day of its month in the picked year, Jump
// to Today this month's first day, × nothing; chips read "03月" in Chinese. Through the
// calendar, the answer becomes the shown month and the selected day.
TEST(CalendarMonthViewTest, TheYearAndMonthDialogPicksAMonth) {
    ScopedLocalization en{QStringLiteral("en")};
    std::vector<std::optional<QDate>> answers;
    const auto done = [&](std::optional<QDate> d) { answers.push_back(d); };
    {
        CalendarYearMonthDialog dialog(QDate(2026, 12, 1), QDate(2027, 1, 2), done);
        EXPECT_EQ(dialog.pickedYear(), 2026);
        EXPECT_EQ(dialog.yearList()->count(), 2100 - 1970 + 1);
        EXPECT_EQ(dialog.yearList()->currentItem()->text(), "2026");
        EXPECT_TRUE(dialog.monthChip(12)->isChecked());
        EXPECT_FALSE(dialog.monthChip(3)->isChecked());
        EXPECT_EQ(dialog.monthChip(3)->text(), "03");
        dialog.yearList()->setCurrentRow(2031 - 1970);
        EXPECT_EQ(dialog.pickedYear(), 2031);
        EXPECT_FALSE(dialog.monthChip(12)->isChecked());  // the shown month is of 2026
        EXPECT_TRUE(answers.empty());  // a year alone answers nothing
        dialog.monthChip(3)->click();
        dialog.monthChip(4)->click();  // once only
    }
    {
        CalendarYearMonthDialog dialog(QDate(2026, 12, 1), QDate(2027, 1, 2), done);
        dialog.todayButton()->click();
    }
    {
        CalendarYearMonthDialog dialog(QDate(2026, 12, 1), QDate(2027, 1, 2), done);
        dialog.closeButton()->click();
    }
    EXPECT_EQ(answers, (std::vector<std::optional<QDate>>{QDate(2031, 3, 1), QDate(2027, 1, 1), std::nullopt}));
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        CalendarYearMonthDialog dialog(QDate(2026, 12, 1), QDate(2027, 1, 2), done);
        EXPECT_EQ(dialog.monthChip(3)->text(), "03月");
        EXPECT_EQ(dialog.accessibleName(), "选择年份 / 月份");
        EXPECT_EQ(dialog.todayButton()->accessibleName(), "跳到今天");
    }

    Fixture f;
    CalendarMonthView* cal = f.cal();
    QCoro::Task<void> choosing = cal->chooseMonth();
    CalendarYearMonthDialog* shown = nullptr;
    ASSERT_TRUE(test::settle([&] {
        shown = f.outer->window()->findChild<CalendarYearMonthDialog*>();
        return shown && shown->isVisible();
    }));
    EXPECT_GE(shown->width(), 420);
    EXPECT_LE(shown->width(), 480);
    shown->yearList()->setCurrentRow(2031 - 1970);
    shown->monthChip(5)->click();
    ASSERT_TRUE(test::settle([&] { return cal->month() == QDate(2031, 5, 1); }));
    EXPECT_EQ(cal->selectedDay(), QDate(2031, 5, 1));
}

// The weekday headers and the year read at 4.5:1 at least on both themes: drawn in the palette's
// "mid" colour they all but vanished on each.
// A narrow sidebar (a 700-px window) keeps the whole month in view: the toggles move to a row
// under the title, so the arrows, the weekend's days and the year stay inside the view (the
// title row's buttons pushed the month past the right edge); a wide one has them in one row.
TEST(CalendarMonthViewTest, ANarrowSidebarShowsTheWholeMonth) {
    Fixture f;
    CalendarMonthView* cal = f.cal();
    const auto inside = [cal](QWidget* w) {
        const QRect r(w->mapTo(cal, QPoint(0, 0)), w->size());
        return r.left() >= 0 && r.right() < cal->width();
    };
    for (const int width : {240, 420}) {
        SCOPED_TRACE(width);
        f.outer->resize(width, 900);
        test::drain(10);
        QList<QWidget*> shown = {cal->previousButton(), cal->nextButton(), cal->monthTitle(), cal->filterButton(0),
                                 cal->filterButton(1), cal->filterButton(2), cal->usHolidaysButton()};
        for (int i = 0; i < 42; i += 6) shown << cal->findChild<QWidget*>(QStringLiteral("calDay%1").arg(i));
        for (QWidget* w : shown) {
            ASSERT_TRUE(w);
            EXPECT_TRUE(inside(w)) << w->objectName().toStdString() << " at " << w->mapTo(cal, QPoint(0, 0)).x() << ", "
                                   << w->width() << " wide in " << cal->width();
        }
        const auto middle = [cal](QWidget* w) { return w->mapTo(cal, QPoint(0, w->height() / 2)).y(); };
        const bool oneRow = std::abs(middle(cal->filterButton(0)) - middle(cal->nextButton())) < 4;
        EXPECT_EQ(oneRow, width == 420) << "the view is " << cal->width() << " wide";
    }
}

TEST(CalendarMonthViewTest, WeekdayHeadersAndTheYearAreReadableInBothThemes) {
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        Fixture f;
        CalendarMonthView* cal = f.cal();
        cal->retranslate();
        QStringList seen;
        for (QLabel* label : cal->findChildren<QLabel*>()) {
            const QString text = label->text();
            if (!QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "2026"}).contains(text) || !label->isVisible()) continue;
            seen << text;
            const QImage drawn = label->grab().toImage();
            const QColor paper = label->parentWidget()->palette().color(QPalette::Window);
            double best = 1;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) best = std::max(best, contrastRatio(drawn.pixelColor(x, y), paper));
            EXPECT_GE(best, 4.5) << text.toStdString() << " on " << paper.name().toStdString();
        }
        seen.sort();
        EXPECT_EQ(seen, QStringList({"2026", "Fri", "Mon", "Thu", "Tue", "Wed"}));
    }
    QApplication::setPalette(before);
    qApp->setStyleSheet(sheet);
}
