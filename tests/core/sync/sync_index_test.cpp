#include "core/sync/sync_index.h"

#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace skerrow;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {

const QString kHash = QString(64, u'a');

}  // namespace

TEST(SyncIndexEntry, WritesMembersInOrderAndOnlyWhatItHolds) {
    const struct {
        Idx idx;
        const char* json;
    } cases[] = {
        {Idx{1700000000123, 42, kHash, false},
         R"({"ts":1700000000123,"size":42,"hash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})"},
        {Idx{5, 0, std::nullopt, false}, R"({"ts":5,"size":0})"},
        {Idx::tombstone(77), R"({"ts":77,"size":0,"deleted":true})"},
    };
    for (const auto& c : cases) {
        const QString text = json::write(c.idx.toJson());
        EXPECT_EQ(text, QString::fromUtf8(c.json));
        EXPECT_EQ(Idx::fromDyn(json::parse(text)), c.idx) << c.json;
    }
}

TEST(SyncIndexEntry, ReadsLooseValuesAndOnlyTheBooleanTrueAsATombstone) {
    const struct {
        const char* json;
        Idx expected;
    } cases[] = {
        {R"({"ts":12.9,"size":3.2})", Idx{12, 3, std::nullopt, false}},
        {R"({"ts":null,"hash":null})", Idx{0, 0, std::nullopt, false}},
        {R"({})", Idx{}},
        {R"("not an object")", Idx{}},
        {R"([1,2])", Idx{}},
        {R"({"ts":1,"deleted":false})", Idx{1, 0, std::nullopt, false}},
        {R"({"ts":1,"deleted":"true"})", Idx{1, 0, std::nullopt, false}},
        {R"({"ts":1,"deleted":1})", Idx{1, 0, std::nullopt, false}},
        {R"({"ts":1,"deleted":true})", Idx::tombstone(1)},
    };
    for (const auto& c : cases) EXPECT_EQ(Idx::fromDyn(json::parse(QString::fromUtf8(c.json))), c.expected) << c.json;
}

TEST(SyncIndexEntry, WrongTypesMakeTheDocumentUnreadable) {
    for (const char* files : {R"({"a":{"ts":"1"}})", R"({"a":{"size":true}})", R"({"a":{"hash":5}})",
                              R"({"a":{"ts":1},"b":{"hash":[]}})", R"([])", R"("x")",
                              R"({"a":{"ts":1.5e300}})", R"({"a":{"size":-9.3e18}})"}) {
        const QString doc = QStringLiteral(R"({"files":%1})").arg(QString::fromUtf8(files));
        EXPECT_THROW(readIndexFiles(json::parseObject(doc)), TypeError) << files;
    }
}

TEST(SyncIndexDocument, HasTheMembersInOrderAndTheTimeOfItsKind) {
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc()).toMSecsSinceEpoch());
    IdxMap files;
    files.insert(QStringLiteral("notes/b.json.enc"), Idx{2, 20, kHash, false});
    files.insert(QStringLiteral("notes/a.json.enc"), Idx::tombstone(3));

    const json::Object remote = buildIndexDocument(files, IndexKind::remote);
    QStringList keys;
    for (const auto& m : remote) keys << json::toQString(m.key());
    EXPECT_EQ(keys, (QStringList{"version", "capabilities", "files", "updatedAt"}));
    EXPECT_EQ(json::write(remote.at("version")), QStringLiteral("3"));
    EXPECT_EQ(json::write(remote.at("capabilities")), QStringLiteral(R"(["hash"])"));
    EXPECT_EQ(json::toQString(remote.at("updatedAt").get_string()), QStringLiteral("2026-03-04T05:06:07.089000Z"));
    // Insertion order of the map survives the round trip.
    EXPECT_EQ(readIndexFiles(remote).files.keys(), files.keys());

    const json::Object base = buildIndexDocument(files, IndexKind::base);
    const QString savedAt = json::toQString(base.at("savedAt").get_string());
    EXPECT_FALSE(base.contains("updatedAt"));
    EXPECT_EQ(savedAt, clock->now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + "000");
}

TEST(SyncIndexDocument, ReadersDropReservedAndOutsideKeys) {
    const QString doc = QStringLiteral(R"({"files":{
        "notes/a.json.enc":{"ts":1},
        ".sync/index.base.json":{"ts":1}, ".keyguard/vault_id":{"ts":1},
        "vault.meta.json":{"ts":1}, "mk.json":{"ts":1}, "index.json.enc":{"ts":1},
        "index.json":{"ts":1}, "vault_meta.enc":{"ts":1},
        "../outside":{"ts":1}, "notes/../../x":{"ts":1}, "./notes/a":{"ts":1}, "notes//a":{"ts":1},
        "/etc/passwd":{"ts":1}, "notes\\..\\x":{"ts":1}, "":{"ts":1}, "notes/":{"ts":1},
        "notes/mk.json":{"ts":1}, "resources/.hidden":{"ts":1}, "notes/a..b":{"ts":1}}})");
    const FilesRead read = readIndexFiles(json::parseObject(doc));
    // Names that only look alike stay: they are inside the vault.
    EXPECT_EQ(read.files.keys(),
              (std::vector<QString>{"notes/a.json.enc", "notes/mk.json", "resources/.hidden", "notes/a..b"}));
    EXPECT_EQ(read.dropped, (QStringList{"../outside", "notes/../../x", "./notes/a", "notes//a", "/etc/passwd",
                                         "notes\\..\\x", "", "notes/"}));
}

TEST(SyncIndexDocument, AKeyWithANulIsDropped) {
    json::Object files;
    files[std::string("notes/a\0b", 9)] = json::Object{{"ts", 1}};
    json::Object doc;
    doc["files"] = files;
    const FilesRead read = readIndexFiles(doc);
    EXPECT_TRUE(read.files.isEmpty());
    EXPECT_EQ(read.dropped.size(), 1);
}

TEST(SyncIndexDocument, MissingOrNullFilesReadAsEmpty) {
    EXPECT_TRUE(readIndexFiles(json::parseObject(QStringLiteral("{}"))).files.isEmpty());
    EXPECT_TRUE(readIndexFiles(json::parseObject(QStringLiteral(R"({"files":null})"))).files.isEmpty());
}

TEST(SyncBaseIndex, RoundTripsThroughTheVaultAndUnreadableFilesGiveAnEmptyMap) {
    TempDir vault;
    EXPECT_TRUE(readBaseIndex(vault.path()).isEmpty());  // no file yet

    IdxMap files;
    files.insert(QStringLiteral("notes/a.json.enc"), Idx{10, 11, kHash, false});
    files.insert(QStringLiteral("notes/gone.json.enc"), Idx::tombstone(12));
    writeBaseIndex(vault.path(), files);
    const IdxMap back = readBaseIndex(vault.path());
    EXPECT_EQ(back.keys(), files.keys());
    EXPECT_EQ(back.value(QStringLiteral("notes/a.json.enc")), files.value(QStringLiteral("notes/a.json.enc")));
    EXPECT_EQ(back.value(QStringLiteral("notes/gone.json.enc")), Idx::tombstone(12));

    const QString path = vault.file(QStringLiteral(".sync/index.base.json"));
    for (const char* text : {"not json", "[1]", R"({"files":[]})", R"({"files":{"a":{"ts":"x"}}})", ""}) {
        writeFile(path, text);
        EXPECT_TRUE(readBaseIndex(vault.path()).isEmpty()) << text;
    }
    writeFile(path, R"({"files":{".sync/x":{"ts":1},"mk.json":{"ts":1},"notes/b":{"ts":2}}})");
    EXPECT_EQ(readBaseIndex(vault.path()).keys(), (std::vector<QString>{"notes/b"}));
}

TEST(SyncBaseIndex, TheEtagIsWrittenAloneAndAnEmptyTagIsSkipped) {
    TempDir vault;
    persistEtag(vault.path(), QString());
    EXPECT_FALSE(QFile::exists(vault.file(QStringLiteral(".sync/index.etag"))));
    persistEtag(vault.path(), QStringLiteral("\"abc-1\""));
    EXPECT_EQ(readFile(vault.file(QStringLiteral(".sync/index.etag"))), QByteArray("\"abc-1\""));
}

TEST(SyncBaseCopies, NoteAndTagFilesAreKeptByNameAndDeletesRemoveThem) {
    TempDir vault;
    const QString v = vault.path();
    writeFile(v + "/notes/a.json.enc", "note a");
    writeFile(v + "/notes/sub/b.json.enc", "note b");
    writeFile(v + "/tag_graph_v2.json", "graph");
    writeFile(v + "/x/tag_styles_v2.json", "styles");
    writeFile(v + "/resources/r.png", "png");
    writeFile(v + "/.sync/base_notes/gone.json.enc", "old");
    saveBaseCopies(v, {{"notes/a.json.enc"},
                       {"notes/sub/b.json.enc"},
                       {"tag_graph_v2.json"},
                       {"x/tag_styles_v2.json"},
                       {"resources/r.png"},
                       {"notes/missing.json.enc"},
                       {"notes/gone.json.enc", true},
                       {"notes/../../escape.json.enc"}});
    EXPECT_EQ(readFile(v + "/.sync/base_notes/a.json.enc"), QByteArray("note a"));
    EXPECT_EQ(readFile(v + "/.sync/base_notes/b.json.enc"), QByteArray("note b"));
    EXPECT_EQ(readFile(v + "/.sync/base_tags/tag_graph_v2.json"), QByteArray("graph"));
    EXPECT_EQ(readFile(v + "/.sync/base_tags/tag_styles_v2.json"), QByteArray("styles"));
    EXPECT_EQ(QDir(v + "/.sync/base_notes").entryList(QDir::Files), (QStringList{"a.json.enc", "b.json.enc"}));
    EXPECT_FALSE(QFile::exists(v + "/.sync/base_tags/r.png"));

    // Two notes of one file name in different folders share one copy: the later step wins.
    writeFile(v + "/notes/other/a.json.enc", "other a");
    saveBaseCopies(v, {{"notes/other/a.json.enc"}});
    EXPECT_EQ(readFile(v + "/.sync/base_notes/a.json.enc"), QByteArray("other a"));

    // Within one call too, in the steps' order: a write then a delete of the name leaves none,
    // a delete then a write leaves the write; two writes leave the later one; no temporary stays.
    saveBaseCopies(v, {{"notes/a.json.enc"}, {"notes/other/a.json.enc", true}});
    EXPECT_FALSE(QFile::exists(v + "/.sync/base_notes/a.json.enc"));
    saveBaseCopies(v, {{"notes/a.json.enc", true}, {"notes/other/a.json.enc"}});
    EXPECT_EQ(readFile(v + "/.sync/base_notes/a.json.enc"), QByteArray("other a"));
    saveBaseCopies(v, {{"notes/other/a.json.enc"}, {"notes/a.json.enc"}});
    EXPECT_EQ(readFile(v + "/.sync/base_notes/a.json.enc"), QByteArray("note a"));
    EXPECT_EQ(QDir(v + "/.sync/base_notes").entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.json.enc", "b.json.enc"}));
}
