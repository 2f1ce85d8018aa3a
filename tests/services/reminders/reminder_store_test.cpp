#include "services/reminders/reminder_store.h"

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

TEST_F(ReminderStoreTest, AnUnboundStoreRefusesWrites) {
    run(store().init(vault.path(), nullptr));
    store().dispose();
    EXPECT_FALSE(store().isReady());
    EXPECT_TRUE(store().folder().isEmpty());
    EXPECT_THROW(run(store().create(reminder("loose"))), StateError);
    EXPECT_THROW(run(store().remove("loose")), StateError);
    EXPECT_EQ(store().count(), 0);
    EXPECT_FALSE(QFile::exists(folder() + "/loose.json"));
}

TEST_F(ReminderStoreTest, OnlyPlainIdsNameFiles) {
    struct Case {
        QString id;
        bool plain;
    };
    const Case cases[] = {
        {"3f2b8c1e-0d4a-4e7b-9a51-2c6d8e9f0a1b", true},
        {"abc_DEF-123", true},
        {QString(128, 'a'), true},
        {QString(129, 'a'), false},
        {"", false},
        {"../x", false},
        {"a/b", false},
        {"a.b", false},
        {"a b", false},
        {"..", false},
        {"\u00e9t\u00e9", false},
        {QString::fromUtf8("\xe6\x8f\x90\xe9\x86\x92"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ReminderStore::isPlainId(c.id), c.plain) << c.id.toStdString();

    run(store().init(vault.path(), nullptr));
    for (const Case& c : cases) {
        if (c.plain) continue;
        EXPECT_THROW(run(store().create(reminder(c.id))), ArgumentError) << c.id.toStdString();
        EXPECT_THROW(run(store().remove(c.id)), ArgumentError) << c.id.toStdString();
    }
    EXPECT_EQ(store().count(), 0);
    EXPECT_FALSE(QFile::exists(vault.path() + "/x.json"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 0);
}

TEST_F(ReminderStoreTest, AFileWithAHostileIdIsSetAsideAndReported) {
    QDir().mkpath(folder());
    put(folder() + "/good.json", plainJson("good"));
    put(folder() + "/evil.json", plainJson("../../escape"));
    run(store().init(vault.path(), nullptr));
    EXPECT_EQ(store().count(), 1);
    EXPECT_FALSE(store().get("../../escape"));
    ASSERT_EQ(store().setAside().size(), 1);
    EXPECT_EQ(store().setAside().front(), folder() + "/corrupted/evil.json");
    EXPECT_TRUE(QFile::exists(folder() + "/corrupted/evil.json"));
}

TEST_F(ReminderStoreTest, ASecondDamagedCopyNeverReplacesTheFirst) {
    QDir().mkpath(folder() + "/corrupted");
    put(folder() + "/corrupted/broken.json", "first");
    put(folder() + "/broken.json", "second");
    run(store().init(vault.path(), nullptr));
    EXPECT_EQ(test::readFile(folder() + "/corrupted/broken.json"), "first");
    EXPECT_EQ(test::readFile(folder() + "/corrupted/broken.json.1"), "second");
    EXPECT_EQ(store().setAside(), QStringList{folder() + "/corrupted/broken.json.1"});
}

TEST_F(ReminderStoreTest, ALockedVaultMovesNothing) {
    QDir().mkpath(folder());
    const QString sealed = folder() + "/sealed.json.enc";
    put(sealed, vault.store().encryptWithMk(QString::fromUtf8(plainJson("sealed"))).toUtf8());
    run(store().init(vault.path(), vault.storeShared()));
    ASSERT_EQ(store().count(), 1);

    vault.store().lock();
    EXPECT_THROW(run(store().loadAll()), StateError);
    EXPECT_EQ(store().count(), 1);  // what was held is kept
    EXPECT_THROW(run(store().init(vault.path(), vault.storeShared())), StateError);
    EXPECT_FALSE(store().isReady());
    EXPECT_TRUE(QFile::exists(sealed));
    EXPECT_FALSE(QDir(folder() + "/corrupted").exists());
}

TEST_F(ReminderStoreTest, AFailedWriteChangesNothingHeld) {
    run(store().init(vault.path(), nullptr));
    run(store().create(reminder("r1", 1000)));
    // A folder in the way of each temporary file: the writes fail even for root.
    for (const char* blocked : {"/r1.json.tmp", "/r2.json.tmp"}) QDir().mkpath(folder() + blocked);
    put(folder() + "/r1.json.tmp/x", "");
    put(folder() + "/r2.json.tmp/x", "");
    EXPECT_THROW(run(store().update(reminder("r1", 9000))), IoError);
    EXPECT_THROW(run(store().create(reminder("r2"))), IoError);
    QDir(folder() + "/r1.json.tmp").removeRecursively();
    QDir(folder() + "/r2.json.tmp").removeRecursively();
    EXPECT_EQ(store().get("r1")->startAtMs, 1000);
    EXPECT_FALSE(store().get("r2"));
    EXPECT_EQ(store().count(), 1);
    run(store().loadAll());
    EXPECT_EQ(store().get("r1")->startAtMs, 1000);
}

namespace {

// A reminder file's JSON with one member replaced by raw text.
QByteArray withMember(const QString& id, const char* key, const QByteArray& raw) {
    QByteArray text = plainJson(id);
    text.chop(1);  // the closing brace
    return text + ",\"" + key + "\":" + raw + "}";
}

QByteArray numberList(int n, const QByteArray& each) {
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + each;
    return out + "]";
}

QByteArray exceptionList(int n) {
    QByteArray out = "[";
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + QByteArray(R"({"occurrence_start":)") + QByteArray::number(1000 + i) +
               R"(,"action":"skipped","action_at":5})";
    return out + "]";
}

}  // namespace

TEST_F(ReminderStoreTest, FilesBeyondTheCapsAreSetAsideAndThoseAtThemLoad) {
    struct Case {
        const char* id;
        QByteArray text;
        bool loads;
    };
    const QByteArray longTitle = '"' + QByteArray(StandaloneReminder::kMaxTitleChars + 1, 'x') + '"';
    const QByteArray fullTitle = '"' + QByteArray(StandaloneReminder::kMaxTitleChars, 'x') + '"';
    const QByteArray tooEarly = QByteArray::number(StandaloneReminder::kMaxAlertOffsetMinutes + 1);
    const std::vector<Case> cases = {
        {"offsets20000", withMember("offsets20000", "alerts_before", numberList(20'000, "5")), false},
        {"offsets65", withMember("offsets65", "alerts_before", numberList(StandaloneReminder::kMaxAlertOffsets + 1, "5")), false},
        {"offsets64", withMember("offsets64", "alerts_before", numberList(StandaloneReminder::kMaxAlertOffsets, "5")), true},
        {"early", withMember("early", "alerts_before", "[" + tooEarly + "]"), false},
        {"exceptions", withMember("exceptions", "exceptions", exceptionList(StandaloneReminder::kMaxExceptions + 1)), false},
        {"exceptionsFull", withMember("exceptionsFull", "exceptions", exceptionList(StandaloneReminder::kMaxExceptions)), true},
        {"longTitle", withMember("longTitle", "title", longTitle), false},
        {"fullTitle", withMember("fullTitle", "title", fullTitle), true},
        // Larger than any record within the caps: never read into memory.
        {"huge", withMember("huge", "description", '"' + QByteArray(5 * 1024 * 1024, 'd') + '"'), false},
    };
    QDir().mkpath(folder());
    for (const Case& c : cases) put(folder() + "/" + c.id + ".json", c.text);
    log::Capture lines;
    run(store().init(vault.path(), nullptr));
    for (const Case& c : cases) {
        EXPECT_EQ(bool(store().get(c.id)), c.loads) << c.id;
        EXPECT_EQ(QFile::exists(folder() + "/corrupted/" + c.id + ".json"), !c.loads) << c.id;
    }
    EXPECT_TRUE(lines.contains("[ReminderStore] Loaded 3 reminders, 6 corrupted files isolated"));
}

TEST_F(ReminderStoreTest, ARecordBeyondACapIsNeverWritten) {
    run(store().init(vault.path(), nullptr));
    StandaloneReminder many = reminder("many");
    for (int i = 0; i <= StandaloneReminder::kMaxAlertOffsets; ++i) many.alertsBefore.push_back(i);
    EXPECT_THROW(run(store().create(many)), ArgumentError);
    StandaloneReminder held = reminder("held");
    run(store().create(held));
    held.title = QString(StandaloneReminder::kMaxTitleChars + 1, QLatin1Char('t'));
    EXPECT_THROW(run(store().update(held)), ArgumentError);
    EXPECT_EQ(store().get("held")->title, "Title held");
    EXPECT_FALSE(QFile::exists(folder() + "/many.json"));
}
