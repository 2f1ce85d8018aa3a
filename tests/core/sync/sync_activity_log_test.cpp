#include "core/sync/sync_activity_log.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace skerrow;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

QString activityFile(const TempDir& vault) { return vault.file(QStringLiteral(".sync/activity.json")); }

SyncActivityEntry info(const QString& msg, qint64 ms = 1'700'000'000'000) {
    return {QDateTime::fromMSecsSinceEpoch(ms), SyncActivityType::info, msg, {}};
}

QStringList messagesIn(const QString& file) {
    QStringList out;
    const json::Value stored = json::parseUtf8(readFile(file));
    for (const json::Value& v : stored.as_array()) out << json::toQString(v.as_object().at("msg").as_string());
    return out;
}

QStringList setAsideFiles(const TempDir& vault) {
    return QDir(vault.file(QStringLiteral(".sync")))
        .entryList({QStringLiteral("activity.json.unreadable-*")}, QDir::Files);
}

}  // namespace

TEST(SyncActivityLog, MessagesAreClassifiedByTheirMark) {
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
        {QStringLiteral("x ↑ not at the start"), SyncActivityType::info},
        {QString(), SyncActivityType::info},
    };
    for (const auto& c : cases) EXPECT_EQ(classifySyncMessage(c.message), c.type) << c.message.toStdString();
    EXPECT_EQ(syncActivityTypeName(SyncActivityType::remove), QStringLiteral("delete"));
    EXPECT_EQ(syncActivityTypeFromName(QStringLiteral("delete")), SyncActivityType::remove);
}

// A round's lines go to the file as they come: the file is the list, oldest first, its keys
// in order and "path" only where there is one.
TEST(SyncActivityLog, EachAddIsWrittenToTheVaultsActivityFile) {
    TempDir vault;
    SyncActivityLog log(vault.path());
    log.add(info(QStringLiteral("first"), 1000));
    log.add({QDateTime::fromMSecsSinceEpoch(2000), SyncActivityType::upload, QStringLiteral("↑ a"),
             QStringLiteral("notes/a.json.enc")});
    run(log.flush());
    EXPECT_EQ(readFile(activityFile(vault)),
              QByteArray(R"([{"ts":1000,"type":"info","msg":"first"},)"
                         R"({"ts":2000,"type":"upload","msg":"↑ a","path":"notes/a.json.enc"}])"));

    SyncActivityLog reread(vault.path());
    reread.load();
    ASSERT_EQ(reread.entries().size(), 2);
    EXPECT_EQ(reread.entries()[1].type, SyncActivityType::upload);
    EXPECT_EQ(reread.entries()[1].path, QStringLiteral("notes/a.json.enc"));
    EXPECT_EQ(reread.entries()[1].at.toMSecsSinceEpoch(), 2000);
}

TEST(SyncActivityLog, TheHundredAndFirstEntryPushesOutTheOldestInMemoryAndInTheFile) {
    TempDir vault;
    SyncActivityLog log(vault.path());
    for (int i = 0; i < 101; ++i) log.add(info(QString::number(i)));
    run(log.flush());
    ASSERT_EQ(log.entries().size(), 100);
    EXPECT_EQ(log.entries().front().msg, QStringLiteral("1"));
    EXPECT_EQ(log.entries().back().msg, QStringLiteral("100"));
    const QStringList stored = messagesIn(activityFile(vault));
    ASSERT_EQ(stored.size(), 100);
    EXPECT_EQ(stored.front(), QStringLiteral("1"));
    EXPECT_EQ(stored.back(), QStringLiteral("100"));
}

TEST(SyncActivityLog, StoredEntriesReadWithTheirDefaults) {
    TempDir vault;
    writeFile(activityFile(vault), R"([{"ts":1500.9,"type":"merge","msg":"m"},)"
                                   R"({"ts":2,"type":"noSuchType","msg":"odd"},)"
                                   R"({"ts":3,"msg":"untyped"},)"
                                   R"({"type":"error"},)"
                                   R"(42,"text",)"
                                   R"({"ts":4,"type":"syncComplete","msg":"done","path":"p"}])");
    SyncActivityLog log(vault.path());
    log.load();
    const struct {
        qint64 ts;
        SyncActivityType type;
        QString msg;
        std::optional<QString> path;
    } expected[] = {
        {1500, SyncActivityType::merge, QStringLiteral("m"), std::nullopt},
        {2, SyncActivityType::info, QStringLiteral("odd"), std::nullopt},
        {3, SyncActivityType::info, QStringLiteral("untyped"), std::nullopt},
        {0, SyncActivityType::error, QString(), std::nullopt},
        {4, SyncActivityType::syncComplete, QStringLiteral("done"), QStringLiteral("p")},
    };
    ASSERT_EQ(log.entries().size(), std::size(expected));  // the two elements that are no objects are left out
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const SyncActivityEntry& e = log.entries()[qsizetype(i)];
        EXPECT_EQ(e.at.toMSecsSinceEpoch(), expected[i].ts) << i;
        EXPECT_EQ(e.type, expected[i].type) << i;
        EXPECT_EQ(e.msg, expected[i].msg) << i;
        EXPECT_EQ(e.path, expected[i].path) << i;
    }
}

// A file that does not read gives an empty list, and the next add keeps it beside under a name
// of its own instead of writing over it.
TEST(SyncActivityLog, AnUnreadableFileIsSetAsideBeforeTheNextWrite) {
    const QByteArray cases[] = {
        QByteArray("{not json"),
        QByteArray(R"({"an":"object"})"),
        QByteArray(R"([{"ts":5,"msg":"fine"},{"ts":"yesterday","msg":"bad ts"}])"),
    };
    for (const QByteArray& damaged : cases) {
        TempDir vault;
        writeFile(activityFile(vault), damaged);
        SyncActivityLog log(vault.path());
        log.load();
        EXPECT_TRUE(log.entries().isEmpty()) << damaged.toStdString();
        EXPECT_EQ(readFile(activityFile(vault)), damaged) << "loading leaves the file as it is";

        log.add(info(QStringLiteral("after")));
        run(log.flush());
        EXPECT_EQ(messagesIn(activityFile(vault)), QStringList{QStringLiteral("after")});
        const QStringList aside = setAsideFiles(vault);
        ASSERT_EQ(aside.size(), 1) << damaged.toStdString();
        EXPECT_EQ(readFile(vault.file(QStringLiteral(".sync/") + aside.front())), damaged);
    }
}

TEST(SyncActivityLog, AMissingFileLeavesTheListAsItIs) {
    TempDir vault;
    SyncActivityLog log(vault.path());
    log.add(info(QStringLiteral("one")));
    run(log.flush());
    QFile::remove(activityFile(vault));
    log.load();
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().front().msg, QStringLiteral("one"));
}

// Two logs of one vault (a controller reconfigured while the old one still writes) adding in
// turns: every entry of each reaches the file, each writer's in the order it added them.
TEST(SyncActivityLog, TwoWritersOfOneFileLoseNothing) {
    TempDir vault;
    SyncActivityLog a(vault.path());
    SyncActivityLog b(vault.path());
    QStringList fromA, fromB;
    for (int i = 0; i < 10; ++i) {
        fromA << QStringLiteral("a%1").arg(i);
        fromB << QStringLiteral("b%1").arg(i);
        a.add(info(fromA.back()));
        b.add(info(fromB.back()));
    }
    run(a.flush());
    run(b.flush());
    const QStringList stored = messagesIn(activityFile(vault));
    EXPECT_EQ(stored.size(), 20);
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("^a"))), fromA);
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("^b"))), fromB);
}

TEST(SyncActivityLog, ALogWithoutAVaultKeepsItsEntriesInMemoryOnly) {
    SyncActivityLog log;
    log.addLine(QStringLiteral("↓ notes/a.json.enc"), false);
    log.addLine(QStringLiteral("↓ but failed"), true);
    run(log.flush());
    ASSERT_EQ(log.entries().size(), 2);
    EXPECT_EQ(log.entries()[0].type, SyncActivityType::download);
    EXPECT_EQ(log.entries()[1].type, SyncActivityType::error);
    EXPECT_TRUE(log.filePath().isEmpty());
}

// A write made after the vault folder was removed (an engine still closing) does not make the
// folder again.
TEST(SyncActivityLog, AWriteAfterTheVaultFolderWentMakesNoFolder) {
    TempDir parent;
    const QString vault = parent.file(QStringLiteral("vault"));
    ASSERT_TRUE(QDir().mkpath(vault));
    SyncActivityLog log(vault);
    ASSERT_TRUE(QDir(vault).removeRecursively());
    log.add(info(QStringLiteral("queued")));
    run(log.flush());
    EXPECT_FALSE(QFileInfo::exists(vault));
    EXPECT_EQ(log.entries().size(), 1);  // kept in memory
    // A vault folder that is there has its ".sync" made as before.
    ASSERT_TRUE(QDir().mkpath(vault));
    log.add(info(QStringLiteral("later")));
    run(log.flush());
    EXPECT_EQ(messagesIn(vault + QStringLiteral("/.sync/activity.json")), QStringList{QStringLiteral("later")});
}
