#include "core/sync/sync_controller.h"

#include "recording_sync_controller.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

TEST(SyncController, MessagesAreClassifiedByTheirMark) {
    const struct {
        QString message;
        SyncActivityType type;
    } cases[] = {
        {QStringLiteral("↑ notes/a.json.enc"), SyncActivityType::upload},
        {QStringLiteral("↓ notes/b.json.enc"), SyncActivityType::download},
        {QStringLiteral("🔀 merged a"), SyncActivityType::merge},
        {QStringLiteral("⚠ conflict on a"), SyncActivityType::conflict},
        {QStringLiteral("🗑 removed a"), SyncActivityType::remove},
        {QStringLiteral("Sync complete (hash-aware three-way merge / ETag)"), SyncActivityType::syncComplete},
        {QStringLiteral("✅ 同步完成（哈希感知三方合并 / ETag）"), SyncActivityType::syncComplete},
        {QStringLiteral("a Sync complete later in the line"), SyncActivityType::info},
        {QString(), SyncActivityType::info},
    };
    for (const auto& c : cases) EXPECT_EQ(classifySyncMessage(c.message), c.type) << c.message.toStdString();
    EXPECT_EQ(syncActivityTypeName(SyncActivityType::remove), QStringLiteral("delete"));
}

TEST(SyncController, TheActivityLogKeepsTheNewestHundred) {
    SyncActivityLog log;
    for (int i = 0; i < 130; ++i) log.add({QDateTime::currentDateTime(), SyncActivityType::info, QString::number(i), {}});
    ASSERT_EQ(log.entries().size(), 100);
    EXPECT_EQ(log.entries().front().msg, QStringLiteral("30"));
    EXPECT_EQ(log.entries().back().msg, QStringLiteral("129"));
}

// A "mk.json" upload that failed after a password change is pushed at the start of the next
// round, before any index; while it still fails no index goes up.
TEST(SyncController, APendingMkJsonGoesUpBeforeAnyIndex) {
    test::TempDir dir;
    const QString vault = dir.path();
    SyncControllerConfig c;
    c.getRootDir = [vault]() -> std::optional<QString> { return vault; };
    test::RecordingSyncController sync(std::move(c));

    sync.pushFails = true;
    EXPECT_FALSE(run(sync.pushMkJsonOrMarkPending(vault)));
    EXPECT_TRUE(SyncController::mkJsonPending(vault));
    EXPECT_FALSE(run(sync.round()));
    EXPECT_EQ(sync.calls, (QStringList{QStringLiteral("push:") + vault, QStringLiteral("push:") + vault,
                                       QStringLiteral("aborted:pending")}));
    EXPECT_TRUE(SyncController::mkJsonPending(vault));

    sync.calls.clear();
    sync.pushFails = false;
    EXPECT_TRUE(run(sync.round()));
    EXPECT_EQ(sync.calls, (QStringList{QStringLiteral("push:") + vault, QStringLiteral("index:") + vault}));
    EXPECT_FALSE(SyncController::mkJsonPending(vault));

    // Nothing pending: the round pushes nothing.
    sync.calls.clear();
    EXPECT_TRUE(run(sync.round()));
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("index:") + vault});
}

// The remote "mk.json" is handed to the rotation handler only when it differs from the local
// one; a handler that says no stops the round.
TEST(SyncController, ADifferentRemoteMkJsonGoesToTheRotationHandler) {
    const QByteArray local = R"({"salt":"AAAA","iter":300000,"kdf":"pbkdf2-hmac-sha256"})";
    const QByteArray remote = R"({"salt":"BBBB","iter":300000,"kdf":"pbkdf2-hmac-sha256"})";
    SyncControllerConfig c;
    c.getRootDir = []() -> std::optional<QString> { return QStringLiteral("/v"); };
    test::RecordingSyncController sync(std::move(c));
    QString localHash = sha(local);
    sync.localMkHash = [&]() -> QCoro::Task<QString> {
        const QString h = localHash;  // a captured name in co_return would be moved from
        co_return h;
    };
    QStringList handed;
    bool answer = false;
    sync.onMkJsonChanged = [&](QString text) -> QCoro::Task<bool> {
        handed << text;
        co_return answer;
    };

    sync.remoteMkJson = QString::fromUtf8(local);
    EXPECT_TRUE(run(sync.round()));
    EXPECT_TRUE(handed.isEmpty());

    sync.remoteMkJson = QString::fromUtf8(remote);
    EXPECT_FALSE(run(sync.round()));
    EXPECT_EQ(handed, QStringList{QString::fromUtf8(remote)});
    EXPECT_TRUE(sync.calls.endsWith(QStringLiteral("aborted:mk")));

    answer = true;
    EXPECT_TRUE(run(sync.round()));
    // No vault open: no local hash, no rotation check.
    localHash.clear();
    handed.clear();
    EXPECT_TRUE(run(sync.round()));
    EXPECT_TRUE(handed.isEmpty());
}

TEST(SyncController, ConflictPathsMatchTheEndOrTheBackslashedPath) {
    struct Open : test::RecordingSyncController {
        using RecordingSyncController::RecordingSyncController;
        void set(QSet<QString> p) { setConflictPaths(std::move(p)); }
    };
    Open sync{SyncControllerConfig{}};
    sync.set({QStringLiteral("notes/a.json.enc"), QStringLiteral("notes\\b.json.enc")});
    EXPECT_TRUE(sync.hasConflict(QStringLiteral("/v/notes/a.json.enc")));
    EXPECT_TRUE(sync.hasConflict(QStringLiteral("/v/notes/b.json.enc")));
    EXPECT_FALSE(sync.hasConflict(QStringLiteral("/v/notes/c.json.enc")));
}
