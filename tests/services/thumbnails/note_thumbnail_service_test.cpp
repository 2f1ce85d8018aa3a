#include "services/thumbnails/note_thumbnail_service.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "image_compare.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

class NoteThumbnailServiceTest : public ::testing::Test {
protected:
    NoteThumbnailServiceTest() { AppPaths::setAppDataDirOverride(settingsDir.path()); }
    ~NoteThumbnailServiceTest() override { AppPaths::setAppDataDirOverride({}); }

    ThumbnailRequest request(const QString& id) {
        const std::optional<IndexRecord> r = vault.store().findRecord(id);
        ThumbnailRequest q;
        q.noteId = id;
        q.hasNp = r && r->hasNp;
        q.updatedMs = r ? r->updated : 0;
        return q;
    }
    NoteThumbnailService& service() { return vault.session().thumbnails(); }
    std::optional<json::Object> blob(const QString& id) {
        const std::optional<QByteArray> bytes = vault.store().readVaultBlob(NoteThumbnailService::blobKey(id));
        if (!bytes) return std::nullopt;
        return json::parseUtf8(*bytes).as_object();
    }
    void writeBlob(const QString& id, const QByteArray& text) {
        run(vault.store().writeVaultBlob(NoteThumbnailService::blobKey(id), text));
    }
    QString blobPath(const QString& id) {
        return QDir(vault.path()).filePath(NoteThumbnailService::blobKey(id) + QStringLiteral(".enc.json"));
    }

    test::TempDir settingsDir;
    TestVault vault;
};

QImage decoded(const std::optional<QByteArray>& png) { return png ? QImage::fromData(*png, "PNG") : QImage(); }

TEST_F(NoteThumbnailServiceTest, DrawsOnceThenAnswersFromMemoryAndStoresTheBlobExactly) {
    const QString id = vault.add({.title = "Plans", .body = "First line\n\nSecond line", .updatedMs = 5000});
    const ThumbnailRequest q = request(id);
    const std::optional<QByteArray> first = run(service().getThumbnail(q));
    ASSERT_TRUE(first);
    EXPECT_EQ(decoded(first).size(), QSize(600, 800));
    EXPECT_EQ(service().generations(), 1);

    const std::optional<json::Object> stored = blob(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_EQ(stored->at("schema").as_int64(), 21);
    EXPECT_EQ(stored->at("updated_ms").as_int64(), q.updatedMs);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(stored->at("png_b64").as_string().c_str())), *first);

    const int readsBefore = service().diskReads();
    EXPECT_EQ(run(service().getThumbnail(q)), first);
    EXPECT_EQ(service().diskReads(), readsBefore);  // a memory hit reads nothing
    EXPECT_EQ(service().generations(), 1);
}

TEST_F(NoteThumbnailServiceTest, BlobsAreValidOnlyForTheirSchemaAndTime) {
    const QString id = vault.add({.title = "Cached", .body = "text", .updatedMs = 7000});
    const ThumbnailRequest q = request(id);
    const QByteArray marker = test::pngBytes(Qt::red);  // not what the generator would draw
    auto blobOf = [&](const QByteArray& schema, const QByteArray& updated) {
        return "{\"schema\":" + schema + ",\"updated_ms\":" + updated + ",\"png_b64\":\"" + marker.toBase64() + "\"}";
    };
    const QByteArray now = QByteArray::number(q.updatedMs);
    struct Case {
        const char* name;
        QByteArray text;
        bool hit;
    };
    const std::vector<Case> cases = {
        {"valid", blobOf("21", now), true},
        {"stale time", blobOf("21", QByteArray::number(q.updatedMs - 1)), false},
        {"other schema", blobOf("20", now), false},
        {"schema missing", "{\"updated_ms\":" + now + ",\"png_b64\":\"" + marker.toBase64() + "\"}", false},
        {"schema not a number", blobOf("\"21\"", now), false},
        {"not JSON", "garbage{", false},
        {"bad Base64", "{\"schema\":21,\"updated_ms\":" + now + ",\"png_b64\":\"@@@@\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service each time: nothing in memory.
        VaultSession& session = vault.session();
        NoteThumbnailService fresh({session.store(), session.files(), session.ink(), session.tags(), {}, {}});
        writeBlob(id, c.text);
        const std::optional<QByteArray> got = run(fresh.getThumbnail(q));
        ASSERT_TRUE(got);
        if (c.hit) {
            EXPECT_EQ(*got, marker);
            EXPECT_EQ(fresh.generations(), 0);
        } else {
            EXPECT_NE(*got, marker);
            EXPECT_EQ(fresh.generations(), 1);
            // Rewritten in the current form.
            const std::optional<json::Object> stored = blob(id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->at("schema").as_int64(), 21);
            EXPECT_EQ(stored->at("updated_ms").as_int64(), q.updatedMs);
        }
    }
}

TEST_F(NoteThumbnailServiceTest, AnEditedNoteIsDrawnAgain) {
    const QString id = vault.add({.title = "Draft", .body = "one", .updatedMs = 1000});
    ThumbnailRequest q = request(id);
    ASSERT_TRUE(run(service().getThumbnail(q)));
    q.updatedMs += 1;
    ASSERT_TRUE(run(service().getThumbnail(q)));
    EXPECT_EQ(service().generations(), 2);
    EXPECT_EQ(blob(id)->at("updated_ms").as_int64(), q.updatedMs);
}

TEST_F(NoteThumbnailServiceTest, ANoteWithItsOwnPasswordGetsNoneAndLosesWhatWasMadeBefore) {
    const QString id = vault.add({.title = "Secret", .body = "diary", .updatedMs = 3000});
    ThumbnailRequest q = request(id);
    ASSERT_TRUE(run(service().getThumbnail(q)));
    ASSERT_TRUE(QFile::exists(blobPath(id)));

    // The password set through the note door removes both copies at once.
    run(vault.session().notes().setNotePassword({.noteId = id, .password = QStringLiteral("np-pass")}));
    EXPECT_FALSE(QFile::exists(blobPath(id)));
    EXPECT_FALSE(service().inMemory(id));

    // A blob that got there some other way (an older build) goes at the next call.
    writeBlob(id, "{\"schema\":21,\"updated_ms\":0,\"png_b64\":\"AAAA\"}");
    q = request(id);
    ASSERT_TRUE(q.hasNp);
    EXPECT_EQ(run(service().getThumbnail(q)), std::nullopt);
    EXPECT_FALSE(QFile::exists(blobPath(id)));
    EXPECT_EQ(service().generations(), 1);
}

TEST_F(NoteThumbnailServiceTest, TwoCallersAtOnceShareOneDrawing) {
    const QString id = vault.add({.title = "Shared", .body = "x", .updatedMs = 2000});
    const ThumbnailRequest q = request(id);
    auto both = [](NoteThumbnailService& s, ThumbnailRequest r) -> QCoro::Task<bool> {
        QCoro::Task<std::optional<QByteArray>> a = s.getThumbnail(r);
        QCoro::Task<std::optional<QByteArray>> b = s.getThumbnail(r);
        const std::optional<QByteArray> x = co_await std::move(a);
        const std::optional<QByteArray> y = co_await std::move(b);
        co_return x && x == y;
    };
    EXPECT_TRUE(run(both(service(), q)));
    EXPECT_EQ(service().generations(), 1);
    EXPECT_EQ(service().diskReads(), 1);
}

TEST_F(NoteThumbnailServiceTest, MissingDocumentLockedVaultAndFailedWrite) {
    // No primary document: none, nothing stored, and the next call tries again.
    ThumbnailRequest ghost;
    ghost.noteId = QStringLiteral("00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(run(service().getThumbnail(ghost)), std::nullopt);
    EXPECT_FALSE(blob(ghost.noteId));

    // A blob write that fails still answers the picture and keeps it in memory.
    const QString id = vault.add({.title = "Unwritable", .body = "y", .updatedMs = 4000});
    QDir(vault.path()).rmdir(QStringLiteral("thumbnails"));
    test::writeFile(QDir(vault.path()).filePath(QStringLiteral("thumbnails")), "a file where the folder goes");
    const std::optional<QByteArray> png = run(service().getThumbnail(request(id)));
    ASSERT_TRUE(png);
    EXPECT_EQ(decoded(png).size(), QSize(600, 800));
    EXPECT_TRUE(service().inMemory(id));
    EXPECT_FALSE(QFile::exists(blobPath(id)));
}

TEST_F(NoteThumbnailServiceTest, TheMemoryHoldsEightyLeastRecentlyUsedFirstOut) {
    std::vector<QString> ids;
    for (int i = 0; i < NoteThumbnailService::kMemoryCapacity + 1; ++i)
        ids.push_back(vault.add({.title = QStringLiteral("n%1").arg(i), .body = "b", .updatedMs = 100 + i}));
    for (int i = 0; i < NoteThumbnailService::kMemoryCapacity; ++i) ASSERT_TRUE(run(service().getThumbnail(request(ids[i]))));
    // The oldest is used again, so the second oldest is the one to go.
    ASSERT_TRUE(run(service().getThumbnail(request(ids[0]))));
    ASSERT_TRUE(run(service().getThumbnail(request(ids.back()))));
    EXPECT_EQ(service().memorySize(), NoteThumbnailService::kMemoryCapacity);
    EXPECT_TRUE(service().inMemory(ids[0]));
    EXPECT_FALSE(service().inMemory(ids[1]));
    EXPECT_TRUE(service().inMemory(ids.back()));
}

TEST_F(NoteThumbnailServiceTest, ADiagramOfTheWrongKindIsLeftOutAndTheRestDrawn) {
    const QString id = vault.add({.title = "Diagram", .body = "intro", .updatedMs = 6000});
    json::Object doc = *run(vault.store().readPrimaryJson(id));
    json::Object& inner = doc["doc"].as_object();
    json::Object bad;
    bad["id"] = "bad";
    bad["type"] = "diagram";
    bad["content"] = json::parse(QStringLiteral(R"({"text":"graph TD; A-->B","language":5})"));
    inner["blocks"].as_object()["bad"] = bad;
    inner["root"].as_array().push_back("bad");
    ASSERT_TRUE(run(vault.session().notes().writeDocument({.noteId = id, .document = doc})));
    const std::optional<QByteArray> png = run(service().getThumbnail(request(id)));
    ASSERT_TRUE(png);
    EXPECT_EQ(decoded(png).size(), QSize(600, 800));
}

TEST(NoteThumbnailServiceLockedTest, ALockedVaultIsAnErrorForTheCaller) {
    test::TempDir settings;
    AppPaths::setAppDataDirOverride(settings.path());
    {
        TestVault vault;
        const QString id = vault.add({.title = "Locked", .body = "z"});
        ASSERT_TRUE(run(vault.session().thumbnails().getThumbnail(ThumbnailRequest{.noteId = id})));
        run(vault.session().lock());
        EXPECT_THROW(run(vault.session().thumbnails().getThumbnail(ThumbnailRequest{.noteId = id})), StateError);
    }
    AppPaths::setAppDataDirOverride({});
}

TEST(NoteThumbnailServiceLockedTest, TheLockForgetsThePicturesAndTheCloseTakesTheService) {
    test::TempDir settings;
    AppPaths::setAppDataDirOverride(settings.path());
    {
        TestVault vault;
        const QString drawn = vault.add({.title = "Drawn", .body = "before the lock", .updatedMs = 2000});
        const QString closing = vault.add({.title = "Closing", .body = "while drawn", .updatedMs = 3000});
        ASSERT_TRUE(run(vault.session().thumbnails().getThumbnail(ThumbnailRequest{.noteId = drawn, .updatedMs = 2000})));
        ASSERT_TRUE(vault.session().thumbnails().inMemory(drawn));
        // This drawing waits on the settings first, and the lock may land during that wait.
        // Whichever comes first, it ends (a picture or none) and touches nothing the lock took
        // away (the sanitizer run reads freed memory as a failure).
        QCoro::Task<std::optional<QByteArray>> drawing =
            vault.session().thumbnails().getThumbnail(ThumbnailRequest{.noteId = closing, .updatedMs = 3000});
        run(vault.session().lock());
        const std::optional<QByteArray> png = run(std::move(drawing));
        if (png) {
            EXPECT_EQ(decoded(png).size(), QSize(600, 800));
        }
        // No decrypted picture stays behind the lock screen.
        EXPECT_FALSE(vault.session().thumbnails().inMemory(drawn));
        EXPECT_THROW(run(vault.session().thumbnails().getThumbnail(ThumbnailRequest{.noteId = drawn})), StateError);
        // A card asking after the close finds no service and a clear reason.
        vault.close();
        EXPECT_THROW(vault.session().thumbnails(), StateError);
    }
    AppPaths::setAppDataDirOverride({});
}

}  // namespace

// The child leaves its application while sixteen pictures are drawn: drawing text after the
// application went stopped the program; now the pool ends its pictures first.
TEST(NoteThumbnailExit, ClosingWhilePicturesAreDrawnEndsCleanly) {
    QProcess child;
    child.start(QStringLiteral(SKERROW_TEST_BIN_DIR "/thumbnail_exit_child"), {});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray err = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.constData();
    EXPECT_EQ(child.exitCode(), 0) << err.constData();
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("ended")) << err.constData();
}
