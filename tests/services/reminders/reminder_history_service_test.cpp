#include "services/reminders/reminder_history_service.h"

#include "qstring_printer.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReminderHistoryServiceTest : public ::testing::Test {
protected:
    ~ReminderHistoryServiceTest() override { history().dispose(); }
    ReminderHistoryService& history() { return history_; }
    QString file() const { return vault.path() + "/.reminder_history.json"; }
    ScopedManualClock clock{5'000};
    TestVault vault;
    ReminderHistoryService history_;
};

}  // namespace

TEST_F(ReminderHistoryServiceTest, RecordsAreStoredSealedAndReadBackByTheNextBinding) {
    run(history().init(vault.path(), vault.storeShared()));
    EXPECT_TRUE(history().loaded());
    run(history().record("snoozed", "n1", 700, "Box", 700));
    clock->advance(10);
    run(history().record("rescheduled", "n1", 700, "Box", 900));
    run(history().record("dismissed", "n2", 800, "Other"));

    const QByteArray stored = read(file());
    EXPECT_TRUE(stored.contains("\"nonce\"") && stored.contains("\"ct\"")) << stored.constData();
    EXPECT_FALSE(stored.contains("Box"));
    EXPECT_FALSE(QFile::exists(file() + ".tmp"));

    history().dispose();
    EXPECT_TRUE(history().getRecent(10, "n1").isEmpty());
    run(history().record("dismissed", "n1", 1, "lost"));  // unbound: nothing kept
    run(history().init(vault.path(), vault.storeShared()));
    const auto n1 = history().getRecent(10, "n1");
    ASSERT_EQ(n1.size(), 2);
    EXPECT_EQ(n1[0].action, "rescheduled");
    EXPECT_EQ(n1[0].actionAtMs, 5'010);
    EXPECT_EQ(n1[0].newRemindAtMs, 900);
    EXPECT_EQ(n1[1].action, "snoozed");
    EXPECT_EQ(n1[1].remindAtMs, n1[1].newRemindAtMs);
    EXPECT_EQ(history().getRecent(200).size(), 3);
}

TEST_F(ReminderHistoryServiceTest, PlainVaultsKeepPlainJson) {
    run(history().init(vault.path(), nullptr));
    run(history().record("dismissed", "n1", 700, "Box"));
    EXPECT_TRUE(read(file()).startsWith("[\n  {\n    \"noteId\": \"n1\"")) << read(file()).constData();
}

// A file that does not read (damaged, not a list, a box that does not open) leaves the history
// empty, is never written over, and is set aside by the first save with its bytes intact.
TEST_F(ReminderHistoryServiceTest, UnreadableFilesAreSetAsideNeverReplaced) {
    // A sealed box whose cipher text was changed: its tag no longer matches.
    QByteArray tampered = vault.store().encryptWithMk(R"([{"noteId":"x"}])").toUtf8();
    const qsizetype at = tampered.indexOf("\"ct\"");
    ASSERT_GE(at, 0);
    const qsizetype first = tampered.indexOf('"', at + 4) + 1;
    tampered[first] = tampered[first] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        QByteArray bytes;
        bool sealed;
        const char* logged;
    } cases[] = {
        {"damaged", "[{\"noteId\": ", false, "Load error"},
        {"not a list", R"({"noteId":"n1"})", false, "Load error"},
        {"tampered box", tampered, true, "Decrypt failed, treating as empty"},
        {"plain in a sealed vault", R"([{"noteId":"n1"}])", true, "Decrypt failed, treating as empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history().dispose();
        for (const QString& name : QDir(vault.path()).entryList({".reminder_history.json*"}, QDir::Files | QDir::Hidden))
            QFile::remove(vault.path() + "/" + name);
        put(file(), c.bytes);
        log::Capture lines;
        run(history().init(vault.path(), c.sealed ? vault.storeShared() : nullptr));
        EXPECT_TRUE(lines.contains(c.logged));
        EXPECT_TRUE(history().loaded());
        EXPECT_FALSE(history().unreadable().isEmpty());
        EXPECT_TRUE(history().getRecent(10).isEmpty());
        EXPECT_EQ(read(file()), c.bytes);  // opening alone writes nothing

        run(history().record("dismissed", "n9", 1, "New"));
        EXPECT_EQ(read(file() + ".unreadable"), c.bytes);
        EXPECT_EQ(history().getRecent(10).size(), 1);
        EXPECT_TRUE(history().unreadable().isEmpty());
    }
    // A second unreadable file never takes the first one's place.
    put(file(), "garbage");
    run(history().init(vault.path(), nullptr));
    run(history().record("dismissed", "n9", 1, "New"));
    EXPECT_EQ(read(file() + ".unreadable-2"), "garbage");
    EXPECT_FALSE(read(file() + ".unreadable").isEmpty());
}

TEST_F(ReminderHistoryServiceTest, AFailedWriteKeepsTheEntryForTheNext) {
    run(history().init(vault.path(), nullptr));
    ASSERT_TRUE(QDir().mkpath(file()));  // a folder where the file goes: the write fails
    EXPECT_THROW(run(history().record("dismissed", "n1", 1, "A")), std::exception);
    EXPECT_EQ(history().getRecent(10).size(), 1);
    ASSERT_TRUE(QDir(file()).removeRecursively());
    run(history().record("dismissed", "n1", 2, "B"));
    EXPECT_EQ(reminder_history::parse(QString::fromUtf8(read(file())))->size(), 2);
}

// Without the key a sound sealed history would look unreadable, and the next save would move it
// aside for a new file holding one entry.
TEST_F(ReminderHistoryServiceTest, ALockedVaultReadsAndMovesNothing) {
    run(history().init(vault.path(), vault.storeShared()));
    run(history().record("snoozed", "n1", 700, "Box", 700));
    const QByteArray sealed = read(file());
    history().dispose();

    vault.store().lock();
    EXPECT_THROW(run(history().init(vault.path(), vault.storeShared())), StateError);
    EXPECT_FALSE(history().bound());
    run(history().record("dismissed", "n1", 1, "late"));  // unbound: nothing written
    EXPECT_EQ(read(file()), sealed);
    EXPECT_EQ(QDir(vault.path()).entryList({".reminder_history.json.unreadable*"}, QDir::Files | QDir::Hidden),
              QStringList());
}
