#include "widgets/agenda/agenda_quick_editor.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/store/index_record.h"
#include "settle.h"
#include "test_support.h"
#include "utils/owned_coroutine.h"
#include "widgets/reminders/reminder_chips.h"

#include <QLineEdit>
#include <QTest>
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

#include "agenda_quick_editor_test.moc"
