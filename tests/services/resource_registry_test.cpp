#include "services/store/resource_registry.h"

#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <gtest/gtest.h>
#include <QDir>

#include <memory>

using namespace skerrow;

namespace {

constexpr qint64 kStart = 1'700'000'000'000;

// What the writer saw: every finished write's text, and begin/end marks.
struct WriteLog {
    QStringList texts;
    QStringList events;
    int failuresLeft = 0;
    qint64 delayMs = 0;
};

QCoro::Task<void> recordWrite(std::shared_ptr<WriteLog> log, QString path, QString text) {
    log->events << QStringLiteral("begin");
    if (log->delayMs > 0) co_await sleepFor(log->delayMs);
    if (log->failuresLeft > 0) {
        --log->failuresLeft;
        log->events << QStringLiteral("fail");
        throw IoError(QStringLiteral("disk full"));
    }
    fileio::writeAtomicSync(path, text.toUtf8());
    log->texts << text;
    log->events << QStringLiteral("end");
}

QString hashOf(const char* content) { return sha256Hex(QByteArray(content)); }

class ResourceRegistryTest : public ::testing::Test {
protected:
    ScopedManualClock clock{kStart};
    test::TempDir dir;
    std::shared_ptr<WriteLog> writes = std::make_shared<WriteLog>();

    QString vault() const { return dir.path(); }
    QString registryPath() const { return dir.file(ResourceRegistryV1::kFileName); }

    std::unique_ptr<ResourceRegistryV1> makeRegistry() {
        auto log = writes;
        ResourceRegistryV1::Writer writer = [log](QString path, QString text) {
            return recordWrite(log, std::move(path), std::move(text));
        };
        return std::make_unique<ResourceRegistryV1>(std::move(writer), registryPath(), vault());
    }

    // Absolute path of an attachment file; created with some bytes when asked.
    QString attPath(const QString& noteId, const QString& file, bool create = true) const {
        const QString folder = vault() + QStringLiteral("/notes/attachments/") + noteId;
        const QString path = folder + QLatin1Char('/') + file;
        if (create) {
            QDir().mkpath(folder);
            test::writeFile(path, QByteArray("ciphertext"));
        }
        return path;
    }

    void writeRegistryFile(const QByteArray& text) { test::writeFile(registryPath(), text); }

    json::Object savedRegistry() const { return json::parseObject(QString::fromUtf8(test::readFile(registryPath()))); }

    static void upsert(ResourceRegistryV1& r, qint64 size, const QString& noteId, const QString& name,
                       const QString& hash, const QString& path) {
        test::run(r.upsertAttachment(size, noteId, name, name, hash, path));
    }
};

// ---- File form ----

TEST_F(ResourceRegistryTest, WritesCompactJsonWithMembersInOrderAndIntegers) {
    auto reg = makeRegistry();
    upsert(*reg, 5, "n2", "a/b/Photo.PNG", hashOf("photo"), attPath("n2", "Photo.PNG.enc"));
    clock->advance(5);
    // A path with "." and ".." parts is recorded normalised.
    const QString readme = attPath("n1", "README.enc");
    upsert(*reg, 3, "n1", "README", hashOf("doc"), vault() + "/notes/./attachments/x/../n1/README.enc");
    EXPECT_EQ(QFileInfo(readme).isFile(), true);
    clock->advance(5);
    reg->touch("n1", "a/b/Photo.PNG");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);

    const QString expected =
        QStringLiteral(
            R"({"version":1,"updated_at":1700000000810,"resources":{)"
            R"("a/b/Photo.PNG":{"resource_id":"a/b/Photo.PNG","kind":"image","mime":"image/png","byte_size":5,)"
            R"("created_at":1700000000000,"last_seen_at":1700000000010,)"
            R"("storage_relpath":"notes/attachments/n2/Photo.PNG.enc","sha256":"%1",)"
            R"("original_name":"a/b/Photo.PNG","ext":".png","note_refs":["n1","n2"]},)"
            R"("README":{"resource_id":"README","kind":"asset","mime":"application/octet-stream","byte_size":3,)"
            R"("created_at":1700000000005,"last_seen_at":1700000000005,)"
            R"("storage_relpath":"notes/attachments/n1/README.enc","sha256":"%2",)"
            R"("original_name":"README","note_refs":["n1"]}}})")
            .arg(hashOf("photo"), hashOf("doc"));
    ASSERT_EQ(writes->texts.size(), 3);  // two upserts, one debounced touch
    EXPECT_EQ(QString::fromUtf8(test::readFile(registryPath())), expected);
}

TEST_F(ResourceRegistryTest, LoadsEveryFieldAndKeepsWhatItDoesNotSet) {
    writeRegistryFile(R"({"version":1,"updated_at":5,"resources":{
        "img":{"resource_id":"img","kind":"image","mime":"image/gif","byte_size":12,"created_at":100,
               "last_seen_at":200,"storage_relpath":"notes/attachments/n1/img.enc","sha256":"ab",
               "original_name":"img","ext":".gif","width":640,"height":480,"note_refs":["n1",7,null,"n0"],
               "future_key":{"x":1}},
        "bare":{},
        "skipped":"not an object",
        "nulls":{"kind":null,"byte_size":null,"sha256":null}}})");
    auto reg = makeRegistry();
    reg->load();
    EXPECT_EQ(reg->resourceIds(), (QStringList{"img", "bare", "nulls"}));

    ResourceEntryV1 img;
    img.resourceId = "img";
    img.kind = "image";
    img.mime = "image/gif";
    img.byteSize = 12;
    img.createdAt = 100;
    img.lastSeenAt = 200;
    img.storageRelpath = "notes/attachments/n1/img.enc";
    img.sha256 = "ab";
    img.originalName = "img";
    img.ext = ".gif";
    img.width = 640;
    img.height = 480;
    img.noteRefs = QStringList{"n1", "n0"};  // items that are not strings dropped, order as stored
    EXPECT_EQ(reg->entry("img"), img);
    EXPECT_EQ(reg->entry("bare"), ResourceEntryV1{});
    EXPECT_EQ(reg->entry("nulls"), ResourceEntryV1{});

    // Width and height survive a save; the unknown member does not.
    reg->touch("n1", "img");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    const json::Object saved = json::asObject(savedRegistry().at("resources"), "resources").at("img").as_object();
    EXPECT_EQ(json::getInt(saved, "width"), 640);
    EXPECT_EQ(json::getInt(saved, "height"), 480);
    EXPECT_EQ(saved.find("future_key"), saved.end());
    EXPECT_EQ(json::toStringList(saved.at("note_refs").as_array()), (QStringList{"n1", "n0"}));
    EXPECT_EQ(json::getInt(saved, "last_seen_at"), kStart);
}

TEST_F(ResourceRegistryTest, DamagedFileLoadsEmptyAndIsReplacedAtTheNextSave) {
    const QByteArray good = R"("ok":{"resource_id":"ok","byte_size":1})";
    struct Case {
        const char* what;
        QByteArray text;
    };
    const Case cases[] = {
        {"not JSON", "{\"resources\":"},
        {"empty file", ""},
        {"invalid UTF-8", "{\"resources\":{\"a\":{\"kind\":\"\xff\"}}}"},
        {"fractional byte_size", "{\"resources\":{" + good + ",\"x\":{\"byte_size\":1.5}}}"},
        {"integral double", "{\"resources\":{" + good + ",\"x\":{\"created_at\":10.0}}}"},
        {"number as string field", "{\"resources\":{" + good + ",\"x\":{\"resource_id\":7}}}"},
        {"string as integer field", "{\"resources\":{" + good + ",\"x\":{\"last_seen_at\":\"5\"}}}"},
        {"note_refs not a list", "{\"resources\":{" + good + ",\"x\":{\"note_refs\":\"n1\"}}}"},
        {"fractional width", "{\"resources\":{" + good + ",\"x\":{\"width\":2.5}}}"},
        {"integer beyond range", "{\"resources\":{" + good + ",\"x\":{\"byte_size\":18446744073709551615}}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRegistryFile(c.text);
        auto reg = makeRegistry();
        log::Capture logs;
        reg->load();
        EXPECT_TRUE(reg->resourceIds().isEmpty());
        EXPECT_TRUE(logs.contains("Resource registry unreadable"));
        upsert(*reg, 2, "n1", "new.png", hashOf("new"), attPath("n1", "new.png.enc"));
        const json::Object saved = savedRegistry();
        EXPECT_EQ(json::asObject(saved.at("resources"), "resources").size(), 1u);
        EXPECT_TRUE(saved.at("resources").as_object().contains("new.png"));
    }
}

TEST_F(ResourceRegistryTest, ShapesWithoutEntriesLoadEmptyQuietly) {
    for (const QByteArray& text : {QByteArray("[1,2]"), QByteArray("\"text\""), QByteArray("{}"),
                                   QByteArray(R"({"resources":[{"resource_id":"a"}]})")}) {
        SCOPED_TRACE(text.toStdString());
        writeRegistryFile(text);
        auto reg = makeRegistry();
        log::Capture logs;
        EXPECT_TRUE(reg->resourceIds().isEmpty());
        EXPECT_FALSE(logs.contains("unreadable"));
    }
}

TEST_F(ResourceRegistryTest, LoadsOnceAndOperationsLoadFirst) {
    const QString path = attPath("n1", "a.png.enc");
    writeRegistryFile(R"({"resources":{"a.png":{"byte_size":4,"sha256":"h1",
                          "storage_relpath":"notes/attachments/n1/a.png.enc"}}})");
    auto reg = makeRegistry();
    EXPECT_FALSE(reg->isLoaded());
    // The first question reads the file by itself.
    EXPECT_TRUE(reg->canSkipAttachmentWriteBySha256(4, "n1", "a.png", "h1", path));
    EXPECT_TRUE(reg->isLoaded());

    writeRegistryFile(R"({"resources":{}})");
    reg->load();
    EXPECT_EQ(reg->resourceIds(), QStringList{"a.png"});
    EXPECT_TRUE(writes->texts.isEmpty());
}

TEST_F(ResourceRegistryTest, MissingFileGivesEmptyRegistryAndWritesNothing) {
    auto reg = makeRegistry();
    reg->load();
    reg->touch("n1", "a.png");
    clock->advance(10'000);
    EXPECT_TRUE(reg->resourceIds().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(registryPath()));
    EXPECT_TRUE(writes->events.isEmpty());
}

// ---- Uses and the debounced save ----

TEST_F(ResourceRegistryTest, ManyTouchesGiveOneWriteAfterTheQuietPeriod) {
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png"}}})");
    auto reg = makeRegistry();
    for (int i = 0; i < 5; ++i) {
        reg->touch("n1", "a.png");
        clock->advance(700);
    }
    EXPECT_TRUE(writes->texts.isEmpty());
    const qint64 lastTouch = kStart + 4 * 700;
    clock->advance(ResourceRegistryV1::kSaveDebounceMs - 700 - 1);
    EXPECT_TRUE(writes->texts.isEmpty());
    clock->advance(1);
    ASSERT_EQ(writes->texts.size(), 1);
    const json::Object saved = savedRegistry();
    EXPECT_EQ(json::getInt(saved, "updated_at"), lastTouch + ResourceRegistryV1::kSaveDebounceMs);
    EXPECT_EQ(json::getInt(saved.at("resources").at("a.png").as_object(), "last_seen_at"), lastTouch);
    EXPECT_FALSE(reg->hasPendingChanges());

    clock->advance(60'000);
    EXPECT_EQ(writes->texts.size(), 1);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(ResourceRegistryTest, TouchOfUnknownResourceChangesNothing) {
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png","last_seen_at":7}}})");
    auto reg = makeRegistry();
    reg->touch("n1", "other.png");
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_FALSE(reg->hasPendingChanges());
    clock->advance(10'000);
    EXPECT_TRUE(writes->events.isEmpty());
    EXPECT_EQ(reg->entry("a.png")->lastSeenAt, 7);
    EXPECT_FALSE(reg->entry("other.png").has_value());
}

TEST_F(ResourceRegistryTest, TouchAddsEachNoteOnceInCodeUnitOrder) {
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png","note_refs":["b"]}}})");
    auto reg = makeRegistry();
    reg->touch("a", "a.png");
    reg->touch("B", "a.png");  // upper case sorts before lower case by code units
    reg->touch("b", "a.png");
    reg->touch("", "a.png");  // a use without a note still counts as a use
    EXPECT_EQ(reg->entry("a.png")->noteRefs, (QStringList{"B", "a", "b"}));
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    ASSERT_EQ(writes->texts.size(), 1);
    EXPECT_EQ(json::toStringList(savedRegistry().at("resources").at("a.png").at("note_refs").as_array()),
              (QStringList{"B", "a", "b"}));
}

// ---- Upsert ----

TEST_F(ResourceRegistryTest, UpsertReplacesTheEntryKeepingPlaceCreationAndNotes) {
    writeRegistryFile(R"({"resources":{
        "first.png":{"resource_id":"first.png","created_at":11,"width":10,"height":20,"note_refs":["n9"],
                     "storage_relpath":"old/first.png.enc","sha256":"old"},
        "second.txt":{"resource_id":"second.txt"}}})");
    auto reg = makeRegistry();
    reg->touch("n5", "second.txt");  // a debounced save is now pending
    clock->advance(100);
    const QString path = attPath("n1", "first.png.enc");
    upsert(*reg, 42, "n1", "first.png", hashOf("new"), path);

    // Saved at once; the pending touch save is left to fire.
    ASSERT_EQ(writes->texts.size(), 1);
    EXPECT_EQ(clock->pendingTimers(), 1);
    ResourceEntryV1 expected;
    expected.resourceId = "first.png";
    expected.kind = "image";
    expected.mime = "image/png";
    expected.byteSize = 42;
    expected.createdAt = 11;
    expected.lastSeenAt = kStart + 100;
    expected.storageRelpath = "notes/attachments/n1/first.png.enc";
    expected.sha256 = hashOf("new");
    expected.originalName = "first.png";
    expected.ext = ".png";
    expected.noteRefs = QStringList{"n1", "n9"};  // no width or height any more
    EXPECT_EQ(reg->entry("first.png"), expected);
    EXPECT_EQ(reg->resourceIds(), (QStringList{"first.png", "second.txt"}));
    const json::Object savedFirst = savedRegistry().at("resources").at("first.png").as_object();
    EXPECT_EQ(ResourceEntryV1::fromJson(savedFirst), expected);

    // A new id is appended, created now.
    clock->advance(50);
    upsert(*reg, 1, "n1", "third", hashOf("3"), attPath("n1", "third.enc"));
    EXPECT_EQ(reg->resourceIds(), (QStringList{"first.png", "second.txt", "third"}));
    EXPECT_EQ(reg->entry("third")->createdAt, kStart + 150);
    EXPECT_EQ(reg->entry("third")->noteRefs, QStringList{"n1"});

    // Saving again from a note already listed does not list it twice.
    upsert(*reg, 42, "n9", "first.png", hashOf("new"), path);
    EXPECT_EQ(reg->entry("first.png")->noteRefs, (QStringList{"n1", "n9"}));

    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    EXPECT_EQ(writes->texts.size(), 4);
}

TEST_F(ResourceRegistryTest, UpsertInfersKindMimeAndExtensionFromTheName) {
    struct Case {
        const char* name;
        const char* ext;  // nullptr: no extension
        const char* kind;
        const char* mime;
    };
    const Case cases[] = {
        {"shot.PNG", ".png", "image", "image/png"},
        {"a.jpg", ".jpg", "image", "image/jpeg"},
        {"a.JPEG", ".jpeg", "image", "image/jpeg"},
        {"a.gif", ".gif", "image", "image/gif"},
        {"a.webp", ".webp", "image", "image/webp"},
        {"a.bmp", ".bmp", "image", "image/bmp"},
        {"a.tif", ".tif", "image", "image/tiff"},
        {"a.TIFF", ".tiff", "image", "image/tiff"},
        {"phone.heic", ".heic", "image", "application/octet-stream"},
        {"doc.pdf", ".pdf", "asset", "application/pdf"},
        {"notes.txt", ".txt", "asset", "text/plain"},
        {"readme.md", ".md", "asset", "text/markdown"},
        {"archive.tar.GZ", ".gz", "asset", "application/octet-stream"},
        {"dir/sub/c.png", ".png", "image", "image/png"},
        {"dir.d/file", nullptr, "asset", "application/octet-stream"},
        {"win.d\\ink.bin", ".bin", "asset", "application/octet-stream"},
        {".hidden", nullptr, "asset", "application/octet-stream"},
        {"noext", nullptr, "asset", "application/octet-stream"},
    };
    auto reg = makeRegistry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        upsert(*reg, 1, "n1", c.name, hashOf(c.name), attPath("n1", "x.enc", false));
        const auto e = reg->entry(c.name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ext, c.ext ? std::optional<QString>(c.ext) : std::nullopt);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->mime, c.mime);
        EXPECT_EQ(e->originalName, c.name);
    }
}

// ---- Questions of the save ----

TEST_F(ResourceRegistryTest, CanSkipOnlyWhenPathSizeHashAndFileAgree) {
    auto reg = makeRegistry();
    const QString path = attPath("n1", "a.png.enc");
    const QString h = hashOf("a");
    upsert(*reg, 10, "n1", "a.png", h, path);
    const QString missing = attPath("n1", "gone.png.enc");
    upsert(*reg, 10, "n1", "gone.png", h, missing);
    QFile::remove(missing);

    struct Case {
        const char* what;
        qint64 size;
        QString id;
        QString hash;
        QString path;
        bool skip;
    };
    const Case cases[] = {
        {"same content", 10, "a.png", h, path, true},
        {"same file by another spelling", 10, "a.png", h, vault() + "/notes/attachments/n2/../n1/a.png.enc", true},
        {"other size", 11, "a.png", h, path, false},
        {"other hash", 10, "a.png", hashOf("b"), path, false},
        {"empty hash", 10, "a.png", "", path, false},
        {"other file", 10, "a.png", h, attPath("n2", "a.png.enc"), false},
        {"unknown id", 10, "b.png", h, path, false},
        {"file gone", 10, "gone.png", h, missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reg->canSkipAttachmentWriteBySha256(c.size, "n1", c.id, c.hash, c.path), c.skip);
    }
}

TEST_F(ResourceRegistryTest, EntryWithoutHashIsNeverSkippedOrReused) {
    writeRegistryFile(R"({"resources":{"a.png":{"byte_size":0,"storage_relpath":"notes/attachments/n1/a.png.enc",
                          "note_refs":["n1"]}}})");
    const QString path = attPath("n1", "a.png.enc");
    auto reg = makeRegistry();
    EXPECT_FALSE(reg->canSkipAttachmentWriteBySha256(0, "n1", "a.png", hashOf(""), path));
    EXPECT_FALSE(reg->findReusableResourceIdBySha256InNote("b.png", "n1", "", attPath("n1", "b.png.enc", false)));
}

TEST_F(ResourceRegistryTest, ReusableCopyMustBeAnExistingFileOfTheSameNoteFolder) {
    const QString h = hashOf("same bytes");
    auto reg = makeRegistry();
    upsert(*reg, 10, "n1", "m.png", h, attPath("n1", "m.png.enc"));
    upsert(*reg, 10, "n1", "c.png", h, attPath("n1", "c.png.enc"));
    upsert(*reg, 10, "n1", "other.png", hashOf("other"), attPath("n1", "other.png.enc"));
    const QString target = attPath("n1", "new.png.enc", false);

    // The first qualifying id in code-unit order, never the id being saved.
    EXPECT_EQ(reg->findReusableResourceIdBySha256InNote("new.png", "n1", h, target), "c.png");
    EXPECT_EQ(reg->findReusableResourceIdBySha256InNote("c.png", "n1", h, attPath("n1", "c.png.enc", false)), "m.png");
    EXPECT_FALSE(reg->findReusableResourceIdBySha256InNote("new.png", "n1", hashOf("nothing"), target));
    EXPECT_FALSE(reg->findReusableResourceIdBySha256InNote("new.png", "n1", "", target));

    // Content of another note is not reused.
    EXPECT_FALSE(reg->findReusableResourceIdBySha256InNote("new.png", "n2", h, attPath("n2", "new.png.enc", false)));

    // A copy whose file is gone does not count.
    QFile::remove(attPath("n1", "c.png.enc", false));
    EXPECT_EQ(reg->findReusableResourceIdBySha256InNote("new.png", "n1", h, target), "m.png");
}

TEST_F(ResourceRegistryTest, ReuseIgnoresAnEntryNowDescribingAnotherNotesFile) {
    // "image.png" exists in both notes; note n2 saved it last, so its entry
    // records n2's file while listing n1 too. n1's own image.png holds other
    // bytes, so an alias from n1 to "image.png" would read the wrong content.
    const QString h = hashOf("n2 picture");
    auto reg = makeRegistry();
    upsert(*reg, 5, "n1", "image.png", hashOf("n1 picture"), attPath("n1", "image.png.enc"));
    upsert(*reg, 5, "n2", "image.png", h, attPath("n2", "image.png.enc"));
    ASSERT_EQ(reg->entry("image.png")->noteRefs, (QStringList{"n1", "n2"}));

    EXPECT_FALSE(reg->findReusableResourceIdBySha256InNote("copy.png", "n1", h, attPath("n1", "copy.png.enc", false)));
    EXPECT_EQ(reg->findReusableResourceIdBySha256InNote("copy.png", "n2", h, attPath("n2", "copy.png.enc", false)),
              "image.png");
}

TEST_F(ResourceRegistryTest, ReuseNeverPointsANameAtTheFileItIsWrittenTo) {
    // "a/c.png" and "c.png" flatten to the same file; an alias written there
    // to "a/c.png" would name itself.
    const QString h = hashOf("bytes");
    const QString shared = attPath("n1", "c.png.enc");
    auto reg = makeRegistry();
    upsert(*reg, 5, "n1", "a/c.png", h, shared);
    EXPECT_FALSE(reg->findReusableResourceIdBySha256InNote("c.png", "n1", h, shared));
}

// ---- Lookups for aliases and shared file names ----

TEST_F(ResourceRegistryTest, LookupsByStoredFileAndByContentInAFolder) {
    const QString h = hashOf("content");
    const QString flat = attPath("n1", "c.png.enc");
    auto reg = makeRegistry();
    upsert(*reg, 5, "n1", "b/c.png", h, flat);
    upsert(*reg, 5, "n1", "a/c.png", h, flat);
    upsert(*reg, 5, "n1", "alias2.png", h, attPath("n1", "alias2.png.enc"));
    upsert(*reg, 5, "n1", "alias1.png", h, attPath("n1", "alias1.png.enc"));
    upsert(*reg, 5, "n1", "gone.png", h, attPath("n1", "gone.png.enc"));
    upsert(*reg, 5, "n1", "different.png", hashOf("x"), attPath("n1", "different.png.enc"));
    upsert(*reg, 5, "n2", "elsewhere.png", h, attPath("n2", "elsewhere.png.enc"));
    QFile::remove(attPath("n1", "gone.png.enc", false));

    EXPECT_EQ(reg->resourceIdsStoredAt(flat), (QStringList{"a/c.png", "b/c.png"}));
    EXPECT_EQ(reg->resourceIdsStoredAt(vault() + "/notes/attachments/n1/./c.png.enc"),
              (QStringList{"a/c.png", "b/c.png"}));
    EXPECT_TRUE(reg->resourceIdsStoredAt(attPath("n1", "free.png.enc", false)).isEmpty());

    EXPECT_EQ(reg->resourceIdsWithSha256InFolderOf(flat, h), (QStringList{"alias1.png", "alias2.png"}));
    EXPECT_TRUE(reg->resourceIdsWithSha256InFolderOf(flat, "").isEmpty());
}

// ---- Order and completion of saves ----

TEST_F(ResourceRegistryTest, OverlappingSavesRunOneAfterAnotherAndTheLastStateWins) {
    writes->delayMs = 100;
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png"}}})");
    auto reg = makeRegistry();
    reg->touch("n1", "a.png");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);  // the debounced save is now inside the writer
    ASSERT_EQ(writes->events, QStringList{"begin"});

    auto upsertTask = reg->upsertAttachment(3, "n1", "b.png", "b.png", hashOf("b"), attPath("n1", "b.png.enc"));
    EXPECT_EQ(writes->events, QStringList{"begin"});  // waits for its turn
    clock->advance(100);
    clock->advance(100);
    test::run(std::move(upsertTask));

    EXPECT_EQ(writes->events, (QStringList{"begin", "end", "begin", "end"}));
    ASSERT_EQ(writes->texts.size(), 2);
    EXPECT_FALSE(writes->texts[0].contains("b.png"));
    EXPECT_TRUE(savedRegistry().at("resources").as_object().contains("b.png"));
}

TEST_F(ResourceRegistryTest, FlushWritesPendingChangesAtOnce) {
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png"}}})");
    auto reg = makeRegistry();
    test::run(reg->flush());
    EXPECT_TRUE(writes->events.isEmpty());  // nothing pending, nothing written

    clock->advance(40);
    reg->touch("n1", "a.png");
    test::run(reg->flush());
    ASSERT_EQ(writes->texts.size(), 1);
    EXPECT_EQ(json::getInt(savedRegistry(), "updated_at"), kStart + 40);
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_FALSE(reg->hasPendingChanges());
    clock->advance(10'000);
    EXPECT_EQ(writes->texts.size(), 1);
}

TEST_F(ResourceRegistryTest, FlushWaitsForASaveAlreadyRunning) {
    writes->delayMs = 100;
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png"}}})");
    auto reg = makeRegistry();
    reg->touch("n1", "a.png");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    bool flushed = false;
    auto flushing = [&]() -> QCoro::Task<void> {
        co_await reg->flush();
        flushed = true;
    };
    auto task = flushing();
    EXPECT_FALSE(flushed);
    clock->advance(100);
    test::run(std::move(task));
    EXPECT_TRUE(flushed);
    EXPECT_EQ(writes->events, (QStringList{"begin", "end"}));
}

TEST_F(ResourceRegistryTest, FailedSavesKeepTheChangesForTheNextFlush) {
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png"}}})");
    auto reg = makeRegistry();

    // A debounced save that fails is logged and stays pending.
    writes->failuresLeft = 1;
    log::Capture logs;
    reg->touch("n1", "a.png");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    EXPECT_TRUE(logs.contains("[EncStore] Resource registry save failed: disk full"));
    EXPECT_TRUE(reg->hasPendingChanges());

    // A flush that fails reports it and stays pending too.
    writes->failuresLeft = 1;
    EXPECT_THROW(test::run(reg->flush()), IoError);
    EXPECT_TRUE(reg->hasPendingChanges());

    test::run(reg->flush());
    EXPECT_FALSE(reg->hasPendingChanges());
    EXPECT_EQ(writes->events, (QStringList{"begin", "fail", "begin", "fail", "begin", "end"}));
    EXPECT_EQ(savedRegistry().at("resources").at("a.png").at("note_refs").as_array().size(), 1u);
}

TEST_F(ResourceRegistryTest, FailedUpsertWriteReachesTheCaller) {
    auto reg = makeRegistry();
    writes->failuresLeft = 1;
    EXPECT_THROW(upsert(*reg, 1, "n1", "a.png", hashOf("a"), attPath("n1", "a.png.enc")), IoError);
    EXPECT_TRUE(reg->entry("a.png").has_value());
    EXPECT_FALSE(QFileInfo::exists(registryPath()));
}

TEST_F(ResourceRegistryTest, SaveHandedToTheWriterOutlivesTheRegistry) {
    writes->delayMs = 100;
    writeRegistryFile(R"({"resources":{"a.png":{"resource_id":"a.png"}}})");
    auto reg = makeRegistry();
    reg->touch("n1", "a.png");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    reg.reset();
    clock->advance(100);
    EXPECT_EQ(writes->events, (QStringList{"begin", "end"}));
    EXPECT_EQ(savedRegistry().at("resources").at("a.png").at("note_refs").as_array().size(), 1u);
}

TEST_F(ResourceRegistryTest, WorksWithTheFileHelpersAtomicWrite) {
    ResourceRegistryV1::Writer writer = [](QString path, QString text) {
        return fileio::writeAtomic(std::move(path), text.toUtf8());
    };
    auto reg = std::make_unique<ResourceRegistryV1>(writer, registryPath(), vault());
    upsert(*reg, 7, "n1", "a.png", hashOf("a"), attPath("n1", "a.png.enc"));
    reg->touch("n2", "a.png");
    clock->advance(ResourceRegistryV1::kSaveDebounceMs);
    test::run(reg->flush());  // waits for the write running on the worker
    reg.reset();

    auto again = std::make_unique<ResourceRegistryV1>(writer, registryPath(), vault());
    EXPECT_EQ(again->entry("a.png")->noteRefs, (QStringList{"n1", "n2"}));
    EXPECT_EQ(again->entry("a.png")->byteSize, 7);
    EXPECT_FALSE(QFileInfo::exists(registryPath() + ".tmp"));
}

}  // namespace

TEST_F(ResourceRegistryTest, ForgettingANoteDropsItsEntriesAndReferences) {
    auto reg = makeRegistry();
    upsert(*reg, 3, QStringLiteral("n1"), QStringLiteral("own.png"), hashOf("a"), attPath(QStringLiteral("n1"), QStringLiteral("own.png.enc")));
    upsert(*reg, 3, QStringLiteral("n2"), QStringLiteral("shared.png"), hashOf("b"), attPath(QStringLiteral("n2"), QStringLiteral("shared.png.enc")));
    reg->touch(QStringLiteral("n1"), QStringLiteral("shared.png"));
    ASSERT_TRUE(reg->entry(QStringLiteral("shared.png"))->noteRefs.contains(QStringLiteral("n1")));

    reg->forgetNote(QStringLiteral("n1"), vault() + QStringLiteral("/notes/attachments/n1"));
    EXPECT_FALSE(reg->entry(QStringLiteral("own.png")).has_value());
    EXPECT_EQ(reg->entry(QStringLiteral("shared.png"))->noteRefs, QStringList{QStringLiteral("n2")});
    EXPECT_TRUE(reg->hasPendingChanges());
    test::run(reg->flush());
    const QString text = QString::fromUtf8(test::readFile(registryPath()));
    EXPECT_FALSE(text.contains(QStringLiteral("n1")));
    EXPECT_FALSE(text.contains(QStringLiteral("own.png")));
}

TEST_F(ResourceRegistryTest, ABurstOfSavesWritesTheWholeRegistryAtMostTwice) {
    auto reg = makeRegistry();
    writes->delayMs = 50;  // the first write is still running while the others queue up
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        saves.emplace_back(reg->upsertAttachment(1, QStringLiteral("n"), name, name, hashOf("x"),
                                                 attPath(QStringLiteral("n"), name + QStringLiteral(".enc"))));
    }
    clock->advance(60);
    clock->advance(60);
    for (auto& s : saves) test::run(std::move(s));
    EXPECT_LE(writes->texts.size(), 2);
    EXPECT_EQ(json::optObject(savedRegistry(), "resources")->size(), 20u);
}
