#include "core/sync/sync_status_service.h"

#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kVault = QStringLiteral("/home/ann/vault");

struct Heard {
    QString vault;
    SyncStatusState state;
    SyncStatusState currentWhenHeard;
};

// Listens to the service for the length of a test, and forgets the vault afterwards.
struct Listener {
    Listener() {
        connection = QObject::connect(&SyncStatusService::instance(), &SyncStatusService::changed,
                                      [this](const QString& vault, const SyncStatusState& state) {
                                          heard.push_back({vault, state, SyncStatusService::instance().state(vault)});
                                      });
    }
    ~Listener() {
        QObject::disconnect(connection);
        SyncStatusService::instance().forget(kVault);
        deliver();
    }
    static void deliver() { QCoreApplication::sendPostedEvents(&SyncStatusService::instance()); }
    QMetaObject::Connection connection;
    std::vector<Heard> heard;
};

}  // namespace

// The order is the index readers switch on.
TEST(SyncStatusService, StatusesKeepTheirOrderAndTextForms) {
    const std::pair<SyncStatus, const char*> order[] = {
        {SyncStatus::notConfigured, "SyncStatus.notConfigured"}, {SyncStatus::disconnected, "SyncStatus.disconnected"},
        {SyncStatus::connecting, "SyncStatus.connecting"},       {SyncStatus::syncing, "SyncStatus.syncing"},
        {SyncStatus::synced, "SyncStatus.synced"},               {SyncStatus::conflict, "SyncStatus.conflict"},
        {SyncStatus::error, "SyncStatus.error"},
    };
    for (int i = 0; i < int(std::size(order)); ++i) {
        EXPECT_EQ(int(order[i].first), i) << order[i].second;
        EXPECT_EQ(syncStatusText(order[i].first), QString::fromUtf8(order[i].second));
    }
    const SyncStatusState s{.status = SyncStatus::syncing, .pendingUploads = 2, .pendingDownloads = 1, .conflictCount = 3};
    EXPECT_EQ(s.toString(), "SyncStatusState(status: SyncStatus.syncing, conflicts: 3, pending: ↑2 ↓1)");
}

// Each setter builds a fresh state: what it does not name is 0 or none, so nothing of the state
// before survives (a time of an earlier synced state, counts of an earlier round).
TEST(SyncStatusService, SettersBuildFreshStates) {
    ScopedManualClock clock;
    Listener l;
    SyncStatusService& service = SyncStatusService::instance();
    EXPECT_EQ(service.state(kVault), SyncStatusState::notConfigured);
    EXPECT_EQ(SyncStatusState::notConfigured, SyncStatusState{});
    struct Case {
        const char* name;
        std::function<void()> set;
        SyncStatusState expected;
    };
    const QDateTime now = clock->now();
    const Case cases[] = {
        {"connecting", [&] { service.setConnecting(kVault); }, {.status = SyncStatus::connecting}},
        {"syncing with counts", [&] { service.setSyncing(kVault, 4, 2); },
         {.status = SyncStatus::syncing, .pendingUploads = 4, .pendingDownloads = 2}},
        {"syncing without counts", [&] { service.setSyncing(kVault); }, {.status = SyncStatus::syncing}},
        {"synced", [&] { service.setSynced(kVault); }, {.status = SyncStatus::synced, .lastSyncAt = now}},
        {"conflict after synced", [&] { service.setConflict(kVault, 2); },
         {.status = SyncStatus::conflict, .conflictCount = 2}},
        {"error", [&] { service.setError(kVault, QStringLiteral("401")); },
         {.status = SyncStatus::error, .errorMessage = QStringLiteral("401")}},
        {"disconnected", [&] { service.setDisconnected(kVault); }, {.status = SyncStatus::disconnected}},
        {"not configured", [&] { service.setNotConfigured(kVault); }, SyncStatusState::notConfigured},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(service.state(kVault), c.expected) << c.name;
    }
}

// Listeners run after the setter has returned, each with the state of its own event, even when
// a newer one is already current; a listener that came after the delivery hears nothing of it.
TEST(SyncStatusService, ListenersRunAfterTheSetterWithTheirEventsState) {
    Listener l;
    SyncStatusService& service = SyncStatusService::instance();
    service.setSyncing(kVault, 1, 0);
    service.setError(kVault, QStringLiteral("offline"));
    EXPECT_TRUE(l.heard.empty());
    Listener::deliver();
    ASSERT_EQ(l.heard.size(), 2u);
    EXPECT_EQ(l.heard[0].state, (SyncStatusState{.status = SyncStatus::syncing, .pendingUploads = 1}));
    EXPECT_EQ(l.heard[0].currentWhenHeard.status, SyncStatus::error);
    EXPECT_EQ(l.heard[1].state.errorMessage, QStringLiteral("offline"));
    // The vault written another way is the same vault.
    EXPECT_EQ(l.heard[0].vault, kVault);
    EXPECT_EQ(service.state(kVault + QStringLiteral("/")).status, SyncStatus::error);

    Listener late;
    Listener::deliver();
    EXPECT_TRUE(late.heard.empty());
}

// Each vault keeps its own state; forgetting one tells its listeners it is not configured.
TEST(SyncStatusService, StatesAreKeptPerVault) {
    Listener l;
    SyncStatusService& service = SyncStatusService::instance();
    const QString other = QStringLiteral("/home/ann/other");
    service.setConflict(kVault, 1);
    service.setSynced(other);
    EXPECT_EQ(service.state(kVault).status, SyncStatus::conflict);
    EXPECT_EQ(service.state(other).status, SyncStatus::synced);
    service.forget(other);
    EXPECT_EQ(service.state(other), SyncStatusState::notConfigured);
    Listener::deliver();
    ASSERT_EQ(l.heard.size(), 3u);
    EXPECT_EQ(l.heard[2].vault, other);
    EXPECT_EQ(l.heard[2].state, SyncStatusState::notConfigured);
}

TEST(SyncStatusService, EachUpdateWritesOneLogLine) {
    Listener l;
    log::Capture capture;
    SyncStatusService::instance().setSyncing(kVault, 3, 1);
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().first(),
              "[SyncStatus] syncing: SyncStatusState(status: SyncStatus.syncing, conflicts: 0, pending: ↑3 ↓1)");
}
