#include "widgets/agenda/agenda_quick_editor.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/store/index_record.h"
#include "settle.h"
#include "test_support.h"
#include "theme/theme_config.h"
#include "utils/owned_coroutine.h"
#include "widgets/reminders/reminder_chips.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace skerrow;
using explorer::AgendaEditSession;
using explorer::CalReminderItem;

namespace {

class AnsweringDialogs : public test::QuietDialogs {
public:
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q.title;
        co_return answer;
    }
    QStringList asked;
    bool answer = false;
};

// The save waits on a signal of its own: awaiting the timer's private signal binds a null
// reference (seen by the sanitizer).
class Opener : public QObject {
    Q_OBJECT
signals:
    void opened();
};

struct Fixture {
    Fixture() {
        DialogService::install(&dialogs);
        const QList<CalReminderItem> rows = {{.reminderId = "r1", .title = "First", .timeMs = 1'800'000'000'000, .isStandalone = true},
                                             {.reminderId = "r2", .title = "Second", .timeMs = 1'800'000'100'000, .isStandalone = true}};
        session = std::make_shared<AgendaEditSession>(explorer::editRowsFor(rows, {}, {}));
        editor = new AgendaQuickEditor(
            session,
            ownedCoroutine([this](std::shared_ptr<AgendaEditSession>) -> QCoro::Task<void> {
                ++saves;
                co_await qCoro(&opener, &Opener::opened);
                if (failSave) throw std::runtime_error("disk full");
            }),
            [this] { ++cancels; }, [this] { ++changes; }, &window);
        gate.setSingleShot(true);
        QObject::connect(&gate, &QTimer::timeout, &opener, &Opener::opened);
        window.resize(700, 400);
        window.show();
    }
    ~Fixture() { DialogService::install(nullptr); }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock{1'800'000'000'000};
    AnsweringDialogs dialogs;
    QWidget window;
    std::shared_ptr<AgendaEditSession> session;
    AgendaQuickEditor* editor = nullptr;
    QTimer gate;
    Opener opener;
    bool failSave = false;
    int saves = 0, cancels = 0, changes = 0;
};

}  // namespace

TEST(AgendaQuickEditorTest, CtrlSSavesOnceWhileASaveRuns) {
    Fixture f;
    QLineEdit* title = f.editor->titleField("r1");
    ASSERT_TRUE(title);
    title->setFocus();
    QTest::keyClicks(title, "!");
    EXPECT_EQ(f.session->row("r1")->title, "First!");
    EXPECT_EQ(f.session->dirtyCount(), 1);
    QTest::keyClick(f.editor->titleField("r1"), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(f.editor->titleField("r1"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.saves, 1);
    EXPECT_TRUE(f.editor->isSaving());
    f.gate.start(0);
    test::settle([&] { return !f.editor->isSaving(); });
    EXPECT_EQ(f.saves, 1);
}

TEST(AgendaQuickEditorTest, AFailedSaveReachesTheCallerAndAllowsAnotherTry) {
    Fixture f;
    f.failSave = true;
    f.gate.start(0);
    EXPECT_THROW(test::run(f.editor->handleSave()), std::runtime_error);
    EXPECT_FALSE(f.editor->isSaving());
    f.failSave = false;
    f.gate.start(0);
    test::run(f.editor->handleSave());
    EXPECT_EQ(f.saves, 2);
}

TEST(AgendaQuickEditorTest, CtrlNAndEnterAddRowsAndCancelAsksWhenDirty) {
    Fixture f;
    test::run(f.editor->handleCancel());
    EXPECT_EQ(f.cancels, 1);  // nothing changed: no question
    EXPECT_TRUE(f.dialogs.asked.isEmpty());

    f.editor->titleField("r2")->setFocus();
    QTest::keyClick(f.editor->titleField("r2"), Qt::Key_Return);  // the last row: a new one follows
    f.settle();
    ASSERT_EQ(f.session->rows().size(), 3);
    const QString added = f.session->rows()[2]->id;
    EXPECT_TRUE(f.editor->titleField(added)->hasFocus());
    QTest::keyClick(f.editor->titleField(added), Qt::Key_N, Qt::ControlModifier);
    f.settle();
    ASSERT_EQ(f.session->rows().size(), 4);
    EXPECT_TRUE(f.editor->titleField(f.session->rows()[3]->id)->hasFocus());
    f.editor->titleField("r1")->setFocus();
    QTest::keyClick(f.editor->titleField("r1"), Qt::Key_Return);  // not the last: the next row's title
    EXPECT_TRUE(f.editor->titleField("r2")->hasFocus());

    test::run(f.editor->handleCancel());
    EXPECT_EQ(f.dialogs.asked, QStringList({"Discard changes?"}));
    EXPECT_EQ(f.cancels, 1);  // answered no: still editing
    f.dialogs.answer = true;
    test::run(f.editor->handleCancel());
    EXPECT_EQ(f.cancels, 2);
}

// A row's time and repeat are edited through its chips: each change lands in the row at once,
// marks it modified and tells the host; the end handed to the time chip comes back unchanged.
TEST(AgendaQuickEditorTest, TheChipsEditTheRowsTimeAndRepeat) {
    Fixture f;
    f.settle();
    const QList<TimeChipPopover*> times = f.editor->findChildren<TimeChipPopover*>();
    const QList<RepeatChipPopover*> repeats = f.editor->findChildren<RepeatChipPopover*>();
    ASSERT_EQ(times.size(), 2);
    ASSERT_EQ(repeats.size(), 2);
    const explorer::EditRow first = f.session->rows()[0];
    const int told = f.changes;
    times[0]->togglePopover();
    ASSERT_EQ(times[0]->quickButtons().size(), 4);
    QTest::mouseClick(times[0]->quickButtons()[0], Qt::LeftButton);  // in an hour
    EXPECT_EQ(first->timeMs, 1'800'000'000'000 + 3'600'000);
    EXPECT_TRUE(first->isModified);
    EXPECT_GT(f.changes, told);
    EXPECT_EQ(f.session->rows()[1]->timeMs, 1'800'000'100'000);  // the other row untouched

    repeats[0]->togglePopover();
    ASSERT_EQ(repeats[0]->choices().size(), 8);
    QTest::mouseClick(repeats[0]->choices()[7], Qt::LeftButton);  // Custom
    QTest::mouseClick(repeats[0]->weekdayToggles()[0], Qt::LeftButton);
    QTest::mouseClick(repeats[0]->weekdayToggles()[2], Qt::LeftButton);
    EXPECT_EQ(first->recurringPattern, "custom");
    EXPECT_EQ(first->recurringDays, "1,3");
}

// In the sidebar (about 360 px) the chips take a second, indented line and the title keeps the
// row's width, so a long title shows whole; from 420 px on a row is one line. Real sizes, the
// app's style sheet, both languages.
TEST(AgendaQuickEditorTest, ANarrowRowPutsItsChipsOnASecondLineAndShowsTheWholeTitle) {
    struct Case {
        const char* lang;
        int width;
        bool oneLine;
        QString title;
    };
    const Case cases[] = {
        {"en", 360, false, QStringLiteral("Renew the car insurance before Friday")},
        {"zh", 360, false, QStringLiteral("周五之前续保汽车保险并打电话确认")},
        {"en", 640, true, QStringLiteral("Renew the car insurance before Friday")},
        {"zh", 640, true, QStringLiteral("周五之前续保汽车保险并打电话确认")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.width));
        ScopedLocalization lang{QString::fromLatin1(c.lang)};
        ScopedManualClock clock{1'800'000'000'000};
        const AppTheme theme = QVTheme::getLightTheme(QVTheme::defaultSeed());
        QWidget window;
        window.setStyleSheet(theme.styleSheet());
        window.setPalette(theme.palette());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        const QList<CalReminderItem> items = {{.reminderId = "r1", .title = c.title, .timeMs = 1'800'000'000'000, .isStandalone = true}};
        auto session = std::make_shared<AgendaEditSession>(explorer::editRowsFor(items, {}, {}));
        auto* editor = new AgendaQuickEditor(
            session, [](std::shared_ptr<AgendaEditSession>) -> QCoro::Task<void> { co_return; }, [] {}, [] {}, &window);
        layout->addWidget(editor);
        window.resize(c.width, 400);
        window.show();
        QLineEdit* title = editor->titleField("r1");
        ASSERT_TRUE(title);
        auto* line = title->parentWidget();
        auto* time = line->findChild<TimeChipPopover*>();
        auto* repeat = line->findChild<RepeatChipPopover*>();
        ASSERT_TRUE(time && repeat);
        test::settle([&] { return line->width() > 0 && time->isVisible() && repeat->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();

        const QRect t = title->geometry(), tc = time->geometry(), rc = repeat->geometry();
        if (c.oneLine) {
            EXPECT_LT(std::abs(tc.center().y() - t.center().y()), t.height() / 2);
            EXPECT_GT(tc.left(), t.right());
            EXPECT_GT(rc.left(), tc.right());
        } else {
            EXPECT_GE(tc.top(), t.bottom());  // below the title
            EXPECT_EQ(tc.left(), 28);         // indented past the checkbox
            EXPECT_LT(std::abs(rc.center().y() - tc.center().y()), tc.height() / 2);
            EXPECT_GT(rc.left(), tc.right());
            // The whole title fits inside the field's text area.
            const int textRoom = title->width() - 8;
            EXPECT_GE(textRoom, title->fontMetrics().horizontalAdvance(c.title));
        }
        // Nothing stands outside the row.
        for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(time), static_cast<QWidget*>(repeat)})
            EXPECT_LE(w->geometry().right(), line->width());
        // The add line's plus is an icon, not a glyph drawn in the text font.
        auto* add = editor->findChild<QPushButton*>("agendaEditorAdd");
        ASSERT_TRUE(add);
        EXPECT_FALSE(add->icon().isNull());
        EXPECT_EQ(add->text(), localized(QStringLiteral("New reminder..."), QStringLiteral("新建提醒...")));
    }
}

// A row that widens past the threshold gathers its chips back onto one line, and narrowing
// again sends them down: the layout follows the sidebar's drag.
TEST(AgendaQuickEditorTest, ARowFollowsItsWidthBothWays) {
    Fixture f;
    auto* layout = new QVBoxLayout(&f.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(f.editor);
    QLineEdit* title = f.editor->titleField("r1");
    auto* time = title->parentWidget()->findChild<TimeChipPopover*>();
    const auto oneLine = [&] { return std::abs(time->geometry().center().y() - title->geometry().center().y()) < 4; };
    for (const auto& [width, expect] : {std::pair{700, true}, {340, false}, {700, true}}) {
        f.window.resize(width, 400);
        test::settle([&] { return oneLine() == expect; });
        EXPECT_EQ(oneLine(), expect) << width;
    }
}

#include "agenda_quick_editor_test.moc"
