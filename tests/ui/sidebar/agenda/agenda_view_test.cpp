#include "ui/sidebar/agenda/agenda_view.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "test_support.h"
#include "theme/theme_config.h"
#include "ui/sidebar/agenda/agenda_row_card.h"
#include "utils/clock.h"
#include "utils/owned_coroutine.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using explorer::CalReminderItem;

namespace {

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

// Thursday 7 January 2027, 10:00 in Berlin.
const qint64 kNow = [] {
    test::ScopedTimeZone zone("Europe/Berlin");
    return at(2027, 1, 7, 10);
}();

struct Calls {
    QStringList log;
    QList<CalReminderItem> batch;
    qint64 target = 0;
};

template <typename... A>
auto record(Calls& calls, const QString& name) {
    return ownedCoroutine([&calls, name](A... args) -> QCoro::Task<void> {
        calls.log << name;
        ((void)args, ...);
        co_return;
    });
}

struct Fixture {
    Fixture(int width = 900) {
        window.resize(width, 700);
        view = new AgendaView(&window);
        view->resize(width, 700);
        AgendaView::Hooks h;
        h.dismiss = record<CalReminderItem>(calls, "dismiss");
        h.editNote = record<CalReminderItem>(calls, "editNote");
        h.editStandalone = record<QString>(calls, "editStandalone");
        h.snoozeTo = ownedCoroutine([this](CalReminderItem, qint64 target) -> QCoro::Task<bool> {
            calls.log << "snoozeTo";
            calls.target = target;
            co_return true;
        });
        h.batchDismiss = ownedCoroutine([this](QList<CalReminderItem> rows) -> QCoro::Task<void> {
            calls.log << "batchDismiss";
            calls.batch = rows;
            co_return;
        });
        h.openNote = [this](QString id) {
            calls.log << "open " + id;
            return true;
        };
        view->setHooks(std::move(h));
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void input(QList<CalReminderItem> rows) {
        AgendaView::Input in;
        in.rows = std::move(rows);
        in.nowMs = kNow;
        in.storeReady = true;
        view->setInput(std::move(in));
    }
    ScopedLocalization en{QStringLiteral("en")};
    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{kNow};
    QWidget window;
    AgendaView* view = nullptr;
    Calls calls;
};

CalReminderItem note(const QString& id, qint64 time, bool fired = false) {
    return {.noteId = id, .title = id, .timeMs = time, .isFired = fired};
}
CalReminderItem standalone(const QString& id, qint64 time, bool recurring = false) {
    return {.reminderId = id, .title = id, .timeMs = time, .isFired = time < kNow, .isRecurring = recurring, .isStandalone = true};
}

}  // namespace

TEST(AgendaViewTest, RowsShowInTheirGroupsWithReadableNames) {
    Fixture f;
    f.input({note("Overdue", kNow - 2 * 3'600'000, true), note("Lunch", at(2027, 1, 7, 13)), standalone("Call", at(2027, 1, 8, 9)),
             standalone("Gym", at(2027, 1, 9, 18), true), note("Trip", at(2027, 2, 1, 8))});
    EXPECT_EQ(f.view->card("Overdue_" + QString::number(kNow - 2 * 3'600'000))->accessibleName(), "Overdue, 2h overdue, Needs Action");
    EXPECT_EQ(f.view->card("Lunch_" + QString::number(at(2027, 1, 7, 13)))->accessibleName(), "Lunch, Today 1:00 PM, Today");
    EXPECT_EQ(f.view->card("Call")->accessibleName(), "Call, Tomorrow 9:00 AM, Tomorrow");
    EXPECT_EQ(f.view->card("Gym")->accessibleName(), "Gym, Sat 6:00 PM, This Week");
    EXPECT_EQ(f.view->card("Trip_" + QString::number(at(2027, 2, 1, 8)))->accessibleName(), "Trip, 2/1 8:00 AM, Later");
    EXPECT_TRUE(f.view->findChild<QToolButton*>("agendaEdit"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.view->card("Call"))->role(), QAccessible::ListItem);

    ScopedLocalization zh(QStringLiteral("zh"));
    f.view->retranslate();
    EXPECT_EQ(f.view->card("Call")->accessibleName(), "Call, 明天 上午 9:00, 明天");
    // The header's buttons say their words alone, their icons drawn apart: the icon font's glyph
    // in the text's face came out as "™ 编辑" and "√ 新建提醒".
    for (const char* name : {"agendaEdit", "agendaNewReminder"}) {
        const auto* button = f.view->findChild<QToolButton*>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        for (const QChar c : button->text()) EXPECT_NE(c.category(), QChar::Other_PrivateUse) << name;
    }
    EXPECT_EQ(f.view->findChild<QToolButton*>("agendaNewReminder")->text(), "新建提醒");

    f.input({});
    ScopedLocalization en(QStringLiteral("en"));
    f.view->retranslate();
    EXPECT_EQ(f.view->findChild<QLabel*>("agendaEmpty")->text(), "No pending reminders");
    EXPECT_FALSE(f.view->findChild<QToolButton*>("agendaEdit"));  // nothing to edit
}

// Multi-select and the row's actions from the keyboard alone.
TEST(AgendaViewTest, TheKeyboardReachesRowsMultiSelectAndTheBatchBar) {
    Fixture f;
    const CalReminderItem a = note("A", at(2027, 1, 7, 12)), b = note("B", at(2027, 1, 7, 13)), c = standalone("C", at(2027, 1, 7, 14));
    f.input({a, b, c});
    AgendaRowCard* first = f.view->card(a.key());
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(f.calls.log, QStringList({"open A", "editNote"}));

    QTest::keyClick(f.view->card(a.key()), Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(f.view->multiSelect());
    QTest::keyClick(f.view->card(a.key()), Qt::Key_Down);
    ASSERT_TRUE(f.view->card(b.key())->hasFocus());
    QTest::keyClick(f.view->card(b.key()), Qt::Key_Space);
    EXPECT_EQ(f.view->selectedKeys(), QSet<QString>({a.key(), b.key()}));
    auto* complete = f.view->findChild<QPushButton*>("agendaBatchComplete");
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->text(), "Complete (2)");
    EXPECT_FALSE(f.view->findChild<QPushButton*>("agendaBatchDelete"));  // no standalone row chosen
    complete->click();
    ASSERT_EQ(f.calls.batch.size(), 2);
    EXPECT_EQ(f.calls.batch[1].title, "B");

    QTest::keyClick(f.view->card(b.key()), Qt::Key_Escape);
    EXPECT_FALSE(f.view->multiSelect());
    EXPECT_TRUE(f.view->selectedKeys().isEmpty());
}

TEST(AgendaViewTest, ARowsMenuHoldsWhatFitsTheRow) {
    const auto values = [](const CalReminderItem& r) {
        QStringList out;
        for (const auto& e : AgendaView::menuEntries(r)) out << e.first;
        return out;
    };
    ScopedLocalization en(QStringLiteral("en"));
    EXPECT_EQ(values(standalone("s", kNow, true)),
              QStringList({"edit", "-", "done", "snooze_1h", "snooze_tomorrow", "snooze_monday", "skip_once", "reschedule", "-", "delete"}));
    EXPECT_EQ(values(note("n", kNow)),
              QStringList({"edit", "open_note", "-", "done", "snooze_1h", "snooze_tomorrow", "snooze_monday", "reschedule"}));

    Fixture f;
    f.input({note("n", kNow + 3'600'000)});
    f.view->runMenuChoice(note("n", kNow + 3'600'000), "snooze_monday");
    EXPECT_EQ(f.calls.target, at(2027, 1, 11, 9));  // Thursday: the coming Monday
}

TEST(AgendaViewTest, GroupsAreCappedAndCompactRowsOpenTheirStripBehindMore) {
    Fixture f(500);  // narrower than 635: the compact rows
    QList<CalReminderItem> rows;
    for (int i = 0; i < 45; ++i) rows << note(QStringLiteral("n%1").arg(i), at(2027, 3, 1, 9) + i * 60'000);
    f.input(rows);
    int cards = 0;
    for (int i = 0; i < 45; ++i) cards += f.view->card(rows[i].key()) ? 1 : 0;
    EXPECT_EQ(cards, 20);
    QPushButton* more = nullptr;
    for (QPushButton* b : f.view->findChildren<QPushButton*>())
        if (b->text() == "Show all (25)") more = b;
    ASSERT_TRUE(more);
    f.view->showAllInGroups();
    f.view->showAllInGroups();
    EXPECT_TRUE(f.view->card(rows[44].key()));

    AgendaRowCard* card = f.view->card(rows[0].key());
    ASSERT_TRUE(card->action("more"));
    EXPECT_FALSE(card->action("done"));
    static_cast<QToolButton*>(card->action("more"))->click();
    card = f.view->card(rows[0].key());
    ASSERT_TRUE(card->action("done"));
    ASSERT_TRUE(card->action("close"));
    static_cast<QToolButton*>(card->action("done"))->click();
    EXPECT_EQ(f.calls.log, QStringList({"dismiss"}));
}

// Tab goes from the control before the view into its rows, though they are made afresh at every
// input, after every other control of the window.
TEST(AgendaViewTest, TabReachesTheRowsFromTheControlBefore) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    auto* view = new AgendaView(&window);
    layout->addWidget(view);
    QWidget::setTabOrder(before, view->focusAnchor());
    auto* after = new QLineEdit(&window);
    layout->addWidget(after);
    window.resize(900, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    AgendaView::Input in;
    in.nowMs = kNow;
    in.rows = {note("A", kNow + 3'600'000)};
    view->setInput(in);
    view->setInput(in);  // a redraw makes the controls anew
    before->setFocus();
    QWidget* reached = nullptr;
    std::string seen;
    for (int i = 0; i < 12 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* w = QApplication::focusWidget()) seen += std::string(w->metaObject()->className()) + ":" + w->objectName().toStdString() + " ";
        if (qobject_cast<AgendaRowCard*>(QApplication::focusWidget())) reached = QApplication::focusWidget();
        if (QApplication::focusWidget() == after) break;
    }
    EXPECT_TRUE(reached) << seen;
}

// The signals bar's button hands the keyboard to the agenda while the sidebar still shows
// another body: the view takes it when shown, under the app's style sheet, and Tab and
// Shift+Tab then walk its rows; with no rows the header takes it.
TEST(AgendaViewTest, FocusFirstReachesTheFirstRowOnceShownAndTabWalksTheRows) {
    ScopedLocalization en(QStringLiteral("en"));
    test::ScopedTimeZone zone("Europe/Berlin");
    ScopedManualClock clock(kNow);
    const AppTheme theme = QVTheme::getLightTheme(QVTheme::defaultSeed());
    QWidget window;
    window.setStyleSheet(theme.styleSheet());
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    auto* list = new QLineEdit(stack);
    stack->addWidget(list);
    auto* view = new AgendaView(stack);
    stack->addWidget(view);
    auto* editor = new QTextEdit(&window);  // the note's text, after the sidebar
    layout->addWidget(editor);
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();

    const CalReminderItem a = note("A", at(2027, 1, 7, 12)), b = note("B", at(2027, 1, 7, 13)), c = standalone("C", at(2027, 1, 8, 9));
    AgendaView::Input in;
    in.nowMs = kNow;
    in.storeReady = true;
    in.rows = {a, b, c};
    view->focusFirst();  // asked before the sidebar shows the view
    EXPECT_EQ(QApplication::focusWidget(), editor);
    view->setInput(in);
    stack->setCurrentWidget(view);
    ASSERT_EQ(QApplication::focusWidget(), view->card(a.key()));
    view->setInput(in);  // the page's next refresh redraws the rows
    ASSERT_EQ(QApplication::focusWidget(), view->card(a.key()));

    // Tab goes from a row through its shown actions to the next row, and the actions stay shown
    // while the keyboard is on them (hiding the focused one threw the keyboard out of the agenda).
    QStringList stops;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        ASSERT_TRUE(w && view->isAncestorOf(w)) << stops.join(" | ").toStdString();
        EXPECT_TRUE(w->isVisible());
        stops << w->accessibleName();
    }
    EXPECT_EQ(stops, QStringList({"Dismiss reminder", "Snooze reminder", "Reschedule", "B, Today 1:00 PM, Today", "Dismiss reminder",
                                  "Snooze reminder", "Reschedule", "C, Tomorrow 9:00 AM, Tomorrow"}));
    ASSERT_EQ(QApplication::focusWidget(), view->card(c.key()));
    EXPECT_FALSE(view->card(a.key())->action("done")->isVisible());  // the rows left hide their strips again
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), view->card(a.key()));
    // Shift+Tab from the first row reaches the header's controls, still inside the agenda.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(view->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(qobject_cast<AgendaRowCard*>(QApplication::focusWidget()));

    // No rows: the header takes the keyboard, at once when the view is showing.
    editor->setFocus();
    in.rows.clear();
    view->setInput(in);
    view->focusFirst();
    QWidget* got = QApplication::focusWidget();
    ASSERT_TRUE(got);
    EXPECT_TRUE(view->isAncestorOf(got));
    EXPECT_EQ(got->objectName(), "agendaTabUpcoming");

    // Only the asked-for showing takes the focus: a later one leaves it where it is.
    stack->setCurrentWidget(list);
    editor->setFocus();
    stack->setCurrentWidget(view);
    EXPECT_EQ(QApplication::focusWidget(), editor);
}
