#include "core/sync/sync_session_guard.h"

#include "test_support.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace skerrow;

namespace {

// A second holder of the lock file, as another program running a round would be.
struct OtherHolder {
    int fd = -1;
    explicit OtherHolder(const QString& vault) {
        fd = ::open(QFile::encodeName(vault + QStringLiteral("/.sync/lock")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    }
    bool take() const { return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
    ~OtherHolder() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// The lock is the operating system's: while this process holds it nobody else takes it, taking
// it again here returns at once, and a release frees it; a lock held elsewhere fails at once.
TEST(SyncSessionGuardTest, OneHolderAtATimeAcrossOpenFiles) {
    test::TempDir dir;
    const QString vault = dir.path() + QStringLiteral("/Vault");
    QDir().mkpath(vault);
    SyncSessionGuard& guard = SyncSessionGuard::instance();

    guard.acquire(vault);
    EXPECT_TRUE(QFile::exists(vault + QStringLiteral("/.sync/lock")));
    EXPECT_TRUE(guard.holds(vault));
    EXPECT_TRUE(guard.holds(vault + QStringLiteral("/../Vault/")));
    guard.acquire(vault);  // held already: no second lock, no wait
    {
        OtherHolder other(vault);
        EXPECT_FALSE(other.take());
    }
    guard.release(vault);
    EXPECT_FALSE(guard.holds(vault));
    guard.release(vault);  // not held: nothing

    OtherHolder other(vault);
    ASSERT_TRUE(other.take());
    try {
        guard.acquire(vault);
        ADD_FAILURE() << "a lock held elsewhere was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.code(), ErrorCode::conflict);
    }
    EXPECT_FALSE(guard.holds(vault));
}

TEST(SyncSessionGuardTest, TheLockKeyIsTheAbsolutePathWithForwardSlashesAndItsCaseKept) {
    EXPECT_EQ(SyncSessionGuard::lockKey(QStringLiteral("/Data/My Vault")), QStringLiteral("/Data/My Vault"));
    EXPECT_EQ(SyncSessionGuard::lockKey(QStringLiteral("/data/A\\B")), QStringLiteral("/data/A/B"));
    EXPECT_EQ(SyncSessionGuard::lockKey(QStringLiteral("/data/x/../Vault/")), QStringLiteral("/data/Vault"));
}

// Two folders whose names differ only by case are two vaults here: each has its own lock.
TEST(SyncSessionGuardTest, FoldersDifferingByCaseHoldTheirOwnLocks) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString upper = root.path() + QStringLiteral("/Vault");
    const QString lower = root.path() + QStringLiteral("/vault");
    ASSERT_TRUE(QDir().mkpath(upper) && QDir().mkpath(lower));
    auto& guard = SyncSessionGuard::instance();
    guard.acquire(upper);
    EXPECT_FALSE(guard.holds(lower));
    guard.acquire(lower);
    EXPECT_TRUE(QFileInfo::exists(lower + QStringLiteral("/.sync/lock")));
    guard.release(upper);
    EXPECT_FALSE(guard.holds(upper));
    EXPECT_TRUE(guard.holds(lower));
    guard.release(lower);
}
