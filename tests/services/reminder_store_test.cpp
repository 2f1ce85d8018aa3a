#include "services/session/reminder_store.h"

#include "qstring_printer.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

StandaloneReminder reminder(const QString& id, qint64 start = 1000) {
    StandaloneReminder r;
    r.id = id;
    r.title = "Title " + id;
    r.startAtMs = start;
    r.createdAtMs = 1;
    r.updatedAtMs = 2;
    return r;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray plainJson(const QString& id) { return json::writeUtf8(reminder(id).toJson()); }

class ReminderStoreTest : public ::testing::Test {
protected:
    ~ReminderStoreTest() override { store().dispose(); }
    ReminderStore& store() { return store_; }
    QString folder() const { return vault.path() + "/reminders"; }
    TestVault vault;
    ReminderStore store_;
};

}  // namespace

TEST_F(ReminderStoreTest, InitCreatesTheFolderAndEndsReady) {
    EXPECT_FALSE(store().isReady());
    run(store().init(vault.path(), nullptr));
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_TRUE(store().isReady());
    EXPECT_EQ(store().count(), 0);
}

TEST_F(ReminderStoreTest, LoadsOnlyTheFormOfTheBinding) {
    QDir().mkpath(folder());
    put(folder() + "/plain.json", plainJson("plain"));
    put(folder() + "/sealed.json.enc", vault.store().encryptWithMk(QString::fromUtf8(plainJson("sealed"))).toUtf8());
    put(folder() + "/torn.json.tmp", plainJson("torn"));
    put(folder() + "/torn.json.enc.tmp", plainJson("torn2"));

    run(store().init(vault.path(), nullptr));
    ASSERT_EQ(store().count(), 1);
    EXPECT_TRUE(store().get("plain"));

    run(store().init(vault.path(), vault.storeShared()));
    ASSERT_EQ(store().count(), 1);
    EXPECT_TRUE(store().get("sealed"));
    EXPECT_TRUE(QFile::exists(folder() + "/torn.json.tmp"));  // never read, never moved
}

TEST_F(ReminderStoreTest, DamagedFilesAreMovedAsideAndTheRestLoads) {
    QDir().mkpath(folder());
    put(folder() + "/good.json", plainJson("good"));
    put(folder() + "/broken.json", "{not json");
    put(folder() + "/nostart.json", R"({"id":"nostart","created_at":1,"updated_at":2})");
    put(folder() + "/a.json", plainJson("same"));
    put(folder() + "/b.json", json::writeUtf8(reminder("same", 5000).toJson()));
    log::Capture lines;
    run(store().init(vault.path(), nullptr));
    EXPECT_EQ(store().count(), 2);
    ASSERT_TRUE(store().get("same"));
    EXPECT_EQ(store().get("same")->startAtMs, 5000);  // the file read last
    EXPECT_TRUE(QFile::exists(folder() + "/corrupted/broken.json"));
    EXPECT_TRUE(QFile::exists(folder() + "/corrupted/nostart.json"));
    EXPECT_FALSE(QFile::exists(folder() + "/broken.json"));
    EXPECT_TRUE(lines.contains("[ReminderStore] Loaded 2 reminders, 2 corrupted files isolated"));
    // A reload never reads what was set aside.
    run(store().loadAll());
    EXPECT_EQ(store().count(), 2);
}

TEST_F(ReminderStoreTest, EncryptedFilesThatDoNotOpenAreSetAside) {
    QDir().mkpath(folder());
    put(folder() + "/forged.json.enc", R"({"nonce":"AAAA","mac":"AAAA","ct":"AAAA"})");
    run(store().init(vault.path(), vault.storeShared()));
    EXPECT_EQ(store().count(), 0);
    EXPECT_TRUE(QFile::exists(folder() + "/corrupted/forged.json.enc"));
}

TEST_F(ReminderStoreTest, WritesReplaceFilesWholeAndReadBack) {
    run(store().init(vault.path(), vault.storeShared()));
    run(store().create(reminder("r1")));
    const QString path = folder() + "/r1.json.enc";
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    const std::optional<QString> plain = vault.store().decryptWithMk(QString::fromUtf8(test::readFile(path)));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->startsWith("{\n  \"id\": \"r1\",\n  \"title\": \"Title r1\"")) << plain->toStdString();

    StandaloneReminder changed = reminder("r1", 9000);
    changed.status = ReminderStatus::completed;
    run(store().update(changed));
    run(store().loadAll());
    EXPECT_EQ(store().get("r1"), changed);
    EXPECT_EQ(store().activeCount(), 0);

    EXPECT_THROW(run(store().update(reminder("ghost"))), StateError);
    EXPECT_FALSE(QFile::exists(folder() + "/ghost.json.enc"));
    run(store().remove("r1"));
    run(store().remove("ghost"));  // an unknown id is no error
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(store().count(), 0);
}

TEST_F(ReminderStoreTest, AnUnboundStoreWritesNothing) {
    run(store().init(vault.path(), nullptr));
    store().dispose();
    EXPECT_FALSE(store().isReady());
    EXPECT_TRUE(store().folder().isEmpty());
    run(store().create(reminder("loose")));
    EXPECT_EQ(store().count(), 1);
    EXPECT_FALSE(QFile::exists(folder() + "/loose.json"));
}
