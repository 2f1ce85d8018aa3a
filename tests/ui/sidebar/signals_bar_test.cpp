#include "ui/sidebar/signals_bar.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "settle.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kVault = QStringLiteral("/home/ann/shown");

// Listeners hear of a change on a later turn.
void deliverSyncStatus() { QCoreApplication::sendPostedEvents(&SyncStatusService::instance()); }

struct Fixture {
    Fixture() {
        SignalService::instance().resetForTesting();
        SyncStatusService::instance().forget(kVault);
        SignalsBar::Actions a;
        a.onReminderTap = [this] { taps << "bell"; };
        a.sync.onTap = [this] { taps << "sync"; };
        a.sync.onConflictTap = [this] { taps << "conflict"; };
        a.sync.onErrorTap = [this] { taps << "error"; };
        a.sync.onSetupTap = [this] { taps << "setup"; };
        a.sync.vault = [this] { return vault; };
        bar = std::make_unique<SignalsBar>(std::move(a));
        bar->resize(360, 30);
        bar->show();
    }
    ~Fixture() {
        bar.reset();
        SignalService::instance().resetForTesting();
        SyncStatusService::instance().forget(kVault);
    }
    ScopedManualClock clock;
    QString vault = kVault;
    QStringList taps;
    std::unique_ptr<SignalsBar> bar;
};

}  // namespace

TEST(SignalsBarTest, TheBarGoesWithAnEmptyListAndCountsInBothLanguages) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    f.bar->setCounts({.noteCount = 0, .overdueTasks = 3});
    EXPECT_FALSE(f.bar->isVisible());  // reminders overdue, but nothing listed
    f.bar->setCounts({.noteCount = 5, .overdueTasks = 2});
    EXPECT_TRUE(f.bar->isVisible());
    EXPECT_TRUE(f.bar->bellActive());
    EXPECT_EQ(f.bar->bell()->toolTip(), "2 tasks overdue");
    EXPECT_EQ(f.bar->text()->toolTip(), "2 reminders · 5 notes");
    f.bar->setCounts({.noteCount = 1});
    EXPECT_EQ(f.bar->text()->toolTip(), "1 note");
    EXPECT_EQ(f.bar->bell()->toolTip(), "No pending reminders");
    EXPECT_FALSE(f.bar->bellActive());
    QTest::mouseClick(f.bar->bell(), Qt::LeftButton);  // the bell taps in both states
    EXPECT_EQ(f.taps, QStringList{"bell"});

    EXPECT_EQ(reminderTooltip(1, 1, 2), "1 note reminder overdue\n1 task overdue\n2 standalone reminders overdue");
    EXPECT_EQ(signalsText(1, 7), "1 reminder · 7 notes");
    ScopedLocalization zh{QStringLiteral("zh")};
    EXPECT_EQ(reminderTooltip(1, 2, 0), "1 条笔记提醒待处理\n2 个任务已过期");
    EXPECT_EQ(reminderTooltip(0, 0, 0), "无待处理提醒");
    EXPECT_EQ(signalsText(1, 7), "1 条提醒 · 7 条笔记");
}

TEST(SignalsBarTest, TheCountIsWholeAtTheFirstPaintAndElidedOnlyWhileTooNarrow) {
    ScopedLocalization en{QStringLiteral("en")};
    SignalService::instance().resetForTesting();
    // As on the home page: the counts arrive while the bar's holder is not laid out yet.
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* bar = new SignalsBar({}, &holder);
    column->addWidget(bar);
    bar->setCounts({.noteCount = 10000});
    holder.resize(360, 40);
    holder.show();
    test::drain(20);
    EXPECT_EQ(bar->text()->text(), "10000 notes");
    holder.resize(70, 40);
    test::drain(20);
    const QString narrow = bar->text()->text();
    EXPECT_NE(narrow, "10000 notes");
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_EQ(bar->text()->toolTip(), "10000 notes");
    EXPECT_EQ(bar->text()->accessibleName(), "10000 notes");
    holder.resize(360, 40);
    test::drain(20);
    EXPECT_EQ(bar->text()->text(), "10000 notes");
    ScopedLocalization zh{QStringLiteral("zh")};
    bar->retranslate();
    EXPECT_EQ(bar->text()->text(), "10000 条笔记");
}

TEST(SignalsBarTest, TheHubFollowsTheSignalServiceAndRunsTheStatesAction) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    SmartSignalHub* hub = f.bar->hub();
    EXPECT_EQ(hub->toolTip(), "System Ready");
    EXPECT_EQ(hub->accessibleDescription(), "System Ready");
    QTest::mouseClick(hub, Qt::LeftButton);  // idle: nothing to run
    struct Case {
        SignalType type;
        std::optional<QString> message;
        const char* tooltip;
        bool pulses;
    };
    const Case cases[] = {
        {SignalType::saving, QStringLiteral("Syncing tags..."), "Saving...", true},
        {SignalType::saved, std::nullopt, "Saved", false},
        {SignalType::info, QStringLiteral("Filters cleared"), "Filters cleared", false},
        {SignalType::warning, std::nullopt, "Warning", false},
        {SignalType::refactoring, std::nullopt, "Refactoring...", true},
        {SignalType::error, QStringLiteral("Disk full"), "Disk full", true},
    };
    for (const Case& c : cases) {
        SignalService::instance().resetForTesting();
        int ran = 0;
        SignalService::instance().emitSignal(c.type, c.message, [&ran] { ++ran; });
        test::drain(5);  // listeners are told after the emitting call
        EXPECT_EQ(hub->toolTip(), QString::fromUtf8(c.tooltip)) << c.tooltip;
        EXPECT_EQ(hub->pulsing(), c.pulses) << c.tooltip;
        QTest::mouseClick(hub, Qt::LeftButton);
        EXPECT_EQ(ran, 1) << c.tooltip;
    }
    // Pulsing runs on the clock: 40 % at the start, full strength after 800 ms, back after 1600.
    f.clock->advance(0);
    EXPECT_NEAR(hub->opacity(), 0.4, 1e-6);
    f.clock->advance(400);
    EXPECT_NEAR(hub->opacity(), 0.7, 1e-6);
    f.clock->advance(400);
    EXPECT_NEAR(hub->opacity(), 1.0, 1e-6);
    f.clock->advance(800);
    EXPECT_NEAR(hub->opacity(), 0.4, 1e-6);
}

TEST(SignalsBarTest, TheSyncDotFollowsTheSyncStateAndTapsByIt) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    SyncStatusDot* dot = f.bar->syncDot();
    struct Case {
        SyncStatusState state;
        const char* tooltip;
        bool pulses;
        const char* tap;
    };
    const Case cases[] = {
        {{}, "Sync not configured", false, "setup"},
        {{.status = SyncStatus::disconnected}, "Disconnected", false, "sync"},
        {{.status = SyncStatus::connecting}, "Connecting…", true, "sync"},
        {{.status = SyncStatus::syncing}, "Syncing…", true, "sync"},
        {{.status = SyncStatus::syncing, .pendingUploads = 3, .pendingDownloads = 1}, "Syncing… ↑3 ↓1", true, "sync"},
        {{.status = SyncStatus::synced}, "Synced", false, "sync"},
        {{.status = SyncStatus::conflict, .conflictCount = 2}, "2 conflicts pending", false, "conflict"},
        {{.status = SyncStatus::error, .errorMessage = QStringLiteral("401 from server")}, "401 from server", false, "error"},
        {{.status = SyncStatus::error}, "Sync error", false, "error"},
    };
    for (const Case& c : cases) {
        SyncStatusService::instance().update(kVault, c.state);
        deliverSyncStatus();
        EXPECT_EQ(dot->toolTip(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(dot->accessibleDescription(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(dot->pulsing(), c.pulses) << c.tooltip;
        f.taps.clear();
        QTest::mouseClick(dot, Qt::LeftButton);
        EXPECT_EQ(f.taps, QStringList{QString::fromUtf8(c.tap)}) << c.tooltip;
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    SyncStatusService::instance().setConflict(kVault, 2);
    deliverSyncStatus();
    EXPECT_EQ(dot->toolTip(), "2 个冲突待解决");
}

// The dot shows its own vault's sync: another vault's state changes nothing, and once the
// window shows another vault the dot reads that one's.
TEST(SignalsBarTest, TheSyncDotShowsTheStateOfItsOwnVault) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    SyncStatusDot* dot = f.bar->syncDot();
    const QString other = QStringLiteral("/home/ann/other");
    SyncStatusService::instance().setError(other, QStringLiteral("Sync error"));
    deliverSyncStatus();
    EXPECT_EQ(dot->toolTip(), "Sync not configured");
    SyncStatusService::instance().setSynced(kVault);
    deliverSyncStatus();
    EXPECT_EQ(dot->toolTip(), "Synced");
    f.vault = other;
    dot->retranslate();
    EXPECT_EQ(dot->toolTip(), "Sync error");
    SyncStatusService::instance().forget(other);
    deliverSyncStatus();
    EXPECT_EQ(dot->toolTip(), "Sync not configured");
}

TEST(SignalsBarTest, SizesFollowTheLayoutAndTheWindowWidth) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    f.bar->setSizes(false, 800);
    EXPECT_EQ(f.bar->hub()->width(), 20);
    EXPECT_EQ(f.bar->syncDot()->width(), 20);
    f.bar->setSizes(false, 499);
    EXPECT_EQ(f.bar->hub()->width(), 20);  // the hub follows the layout alone
    EXPECT_EQ(f.bar->syncDot()->width(), 24);
    EXPECT_EQ(f.bar->bell()->width(), 24);
    f.bar->setSizes(true, 499);
    EXPECT_EQ(f.bar->hub()->width(), 24);
}

TEST(SignalsBarTest, EverySymbolHasANameInBothLanguages) {
    for (const char* language : {"en", "zh"}) {
        ScopedLocalization lang{QString::fromLatin1(language)};
        Fixture f;
        f.bar->setCounts({.noteCount = 2, .overdueNoteReminders = 1});
        for (QAbstractButton* b : f.bar->findChildren<QAbstractButton*>()) {
            EXPECT_FALSE(b->accessibleName().trimmed().isEmpty()) << language << " " << b->objectName().toStdString();
            EXPECT_FALSE(b->accessibleDescription().trimmed().isEmpty()) << language << " " << b->objectName().toStdString();
        }
        EXPECT_EQ(f.bar->findChildren<QAbstractButton*>().size(), 3);
    }
}
