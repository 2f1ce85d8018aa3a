// A note's user sticker whose picture is only the vault's copy (placed on another machine), in a
// fresh process where nothing drew it: the export awaits its load before the writer paints on its
// worker, so the PDF shows the picture, read back by pdftoppm; a copy found nowhere is its
// placeholder and a log line, and the export still completes. The pictures belong to the vault
// bound: the same vault bound again keeps them, another starts afresh.

#include "core/sticker/material_library_service.h"
#include "core/sticker/user_sticker_image.h"
#include "export/service/export_service.h"
#include "gtest_qtry.h"
#include "image_compare.h"
#include "material_library_rig.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/store/enc_store.h"
#include "services/tabs/export_hooks.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/wait_for.h"
#include "written_pdf.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThreadPool>
#include <thread>

using namespace skerrow;
using test::run;

namespace {

const QColor kMagenta(224, 0, 224);

json::Object draftWith(const QString& decorationsJson) {
    return json::parseObject(
        QStringLiteral(R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph",)"
                       R"("content":{"text":"A fox crossed the field.","spans":[]}}}},"meta":{"decorations":%1}})")
            .arg(decorationsJson));
}

QString stickerJson(const QString& id, const QString& resourceId, const QString& sha, double dy) {
    return QStringLiteral(R"({"id":"%1","kind":"sticker","resource_id":"%2","anchor":{"rel":"free","block_id":null,)"
                          R"("dx":40,"dy":%4},"transform":{"scale":3.0,"rotation":0.0,"z_index":0,"opacity":1.0},)"
                          R"("locked":false,"extras":{"sha256":"%3"}})")
        .arg(id, resourceId, sha)
        .arg(dy);
}

QCoro::Task<std::optional<json::Object>> sameDraft(json::Object draft) { co_return draft; }

ExportContext contextFor(const QString& noteId, json::Object draft, ExportFormat format) {
    ExportContextBuilder b;
    b.noteIds = QStringList{noteId};
    b.format = format;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("Work");
    b.loadDraftJson = [draft](QString) { return sameDraft(draft); };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString id) -> QCoro::Task<std::optional<ExportNoteRecord>> {
        ExportNoteRecord r;
        r.id = id;
        r.title = QStringLiteral("Fox notes");
        co_return r;
    };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b.build();
}

// The PDF's first page at 72 dpi.
QImage firstPage(const QByteArray& pdf) {
    return test::WrittenPdf(pdf).picture(1, 72).convertToFormat(QImage::Format_RGB32);
}

int pointsNear(const QImage& page, const QColor& want) {
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) < 30 && std::abs(c.green() - want.green()) < 30 &&
                std::abs(c.blue() - want.blue()) < 30)
                ++n;
        }
    return n;
}

class UserStickerExportTest : public ::testing::Test, protected test::MaterialLibraryRig {
protected:
    void SetUp() override {
        ASSERT_TRUE(run(library->init()));
        // A fresh picture source, installed as every painter's and the exports' preload: nothing drawn yet.
        EncryptedRepo* repo = &vault.store();
        images = std::make_unique<UserStickerImages>(
            *library, UserStickerVault{[](const QString&) { return std::optional<bool>(false); },
                                       [repo](const QString& sha) { return repo->readDecorationBlob(sha); }});
        images->installIntoVisuals();
    }
    void TearDown() override {
        images.reset();
        // A vault copy put back into the machine's library ends on a worker and resumes through
        // the event loop: its steps run out here rather than stay pending past the program.
        for (int step = 0; step < 5; ++step) {
            QThreadPool::globalInstance()->waitForDone();
            test::drain();
        }
    }
    ExportResult exportPdf(const json::Object& draft, PdfRendererType engine) {
        const ExportService service = tabs::makeExportService();
        return waitForTask(service.exportSingle(contextFor(QStringLiteral("note-1"), draft, ExportFormat::pdf),
                                                QStringLiteral("note-1"), ExportRunSettings{engine}));
    }

    test::TestVault vault;
    std::unique_ptr<UserStickerImages> images;
};

TEST_F(UserStickerExportTest, APictureOnlyInTheVaultIsInThePdfOfBothEngines) {
    const QByteArray png = test::pngBytes(kMagenta, {48, 48});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    ASSERT_TRUE(run(library->listItems()).isEmpty()) << "the picture is not in this machine's library";
    const json::Object draft = draftWith(QLatin1Char('[') + stickerJson(QStringLiteral("d1"),
        QStringLiteral("user-5d0c7c1e-7a3e-4c55-9a59-1f6f0b0f9c11"), sha, 60) + QLatin1Char(']'));
    for (PdfRendererType engine : {PdfRendererType::semantic, PdfRendererType::visual}) {
        SCOPED_TRACE(engine == PdfRendererType::semantic ? "vector PDF" : "raster PDF");
        images->clear();  // each engine starts with nothing loaded
        const ExportResult result = exportPdf(draft, engine);
        ASSERT_EQ(result.artifacts.size(), 1) << (result.failures.isEmpty() ? "" : result.failures[0].message.toStdString());
        const QImage page = firstPage(result.artifacts[0].content());
        ASSERT_FALSE(page.isNull());
        // 48 x 48 canvas units of the picture at 72 dpi lie well over 400 points; the placeholder holds none.
        EXPECT_GT(pointsNear(page, kMagenta), 400);
        EXPECT_EQ(pointsNear(page, QColor(0xE6, 0x39, 0x46)), 0) << "no placeholder square";
    }
    // The vault's copy went back into this machine's library, once for both exports.
    QTRY_COMPARE(int(run(library->listItems()).size()), 1);
}

TEST_F(UserStickerExportTest, APictureOnlyInTheVaultIsInTheDrawingOfTheNote) {
    const QByteArray png = test::pngBytes(kMagenta, {48, 48});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    // The note's drawing wears the sticker (painted while the note converts, before any writer).
    const json::Object draft = json::parseObject(
        QStringLiteral(R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p","ink"],"blocks":{)"
                       R"("p":{"id":"p","type":"paragraph","content":{"text":"A drawing follows.","spans":[]}},)"
                       R"("ink":{"id":"ink","type":"ink_canvas","content":{},"attrs":{"height":320,"decorations":[%1]}}}},"meta":{}})")
            .arg(stickerJson(QStringLiteral("d1"), QStringLiteral("user-5d0c7c1e-7a3e-4c55-9a59-1f6f0b0f9c13"), sha, 40)));
    const ExportResult result = exportPdf(draft, PdfRendererType::semantic);
    ASSERT_EQ(result.artifacts.size(), 1) << (result.failures.isEmpty() ? "" : result.failures[0].message.toStdString());
    const QImage page = firstPage(result.artifacts[0].content());
    EXPECT_GT(pointsNear(page, kMagenta), 200) << "the drawing shows the sticker's picture";
    EXPECT_EQ(pointsNear(page, QColor(0xE6, 0x39, 0x46)), 0) << "no placeholder square";
    QTRY_COMPARE(int(run(library->listItems()).size()), 1);
}

// The decoration pictures an HTML page carries inline, decoded.
QList<QImage> inlinePictures(const QByteArray& html) {
    QList<QImage> out;
    auto it = QRegularExpression(QStringLiteral("data:image/png;base64,([A-Za-z0-9+/=]+)")).globalMatch(QString::fromUtf8(html));
    while (it.hasNext())
        out.append(QImage::fromData(QByteArray::fromBase64(it.next().captured(1).toLatin1()), "PNG").convertToFormat(QImage::Format_RGB32));
    return out;
}

TEST_F(UserStickerExportTest, APictureOnlyInTheVaultIsInTheHtmlPage) {
    const QByteArray png = test::pngBytes(kMagenta, {48, 48});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    const json::Object draft = draftWith(QLatin1Char('[') + stickerJson(QStringLiteral("d1"),
        QStringLiteral("user-5d0c7c1e-7a3e-4c55-9a59-1f6f0b0f9c12"), sha, 60) + QLatin1Char(']'));
    const ExportService service = tabs::makeExportService();
    const ExportResult result = waitForTask(service.exportSingle(contextFor(QStringLiteral("note-1"), draft, ExportFormat::html),
                                                                 QStringLiteral("note-1")));
    ASSERT_EQ(result.artifacts.size(), 1);
    const QList<QImage> pictures = inlinePictures(result.artifacts[0].content());
    ASSERT_EQ(pictures.size(), 1) << "the sticker's picture";
    EXPECT_GT(pointsNear(pictures[0], kMagenta), pictures[0].width() * pictures[0].height() / 2);
    QTRY_COMPARE(int(run(library->listItems()).size()), 1);
}

TEST_F(UserStickerExportTest, ACopyFoundNowhereIsThePlaceholderAndALogLineAndTheExportCompletes) {
    const QByteArray png = test::pngBytes(kMagenta, {48, 48});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    // One sticker whose copy was never written, one whose copy is there.
    const QString absent = sha256Hex(QByteArray("never written"));
    const json::Object draft = draftWith(
        QLatin1Char('[') + stickerJson(QStringLiteral("gone"), QStringLiteral("user-0b1e2c3d-0000-4000-8000-000000000001"), absent, 20) +
        QLatin1Char(',') + stickerJson(QStringLiteral("here"), QStringLiteral("user-0b1e2c3d-0000-4000-8000-000000000002"), sha, 200) +
        QLatin1Char(']'));
    log::Capture lines;
    const ExportResult result = exportPdf(draft, PdfRendererType::semantic);
    ASSERT_EQ(result.artifacts.size(), 1);
    EXPECT_TRUE(result.failures.isEmpty());
    const QImage page = firstPage(result.artifacts[0].content());
    EXPECT_GT(pointsNear(page, QColor(0xE6, 0x39, 0x46)), 200) << "the missing one is its placeholder square";
    EXPECT_GT(pointsNear(page, kMagenta), 400) << "the other is its picture";
    EXPECT_TRUE(lines.contains(QStringLiteral("is in neither this machine's library nor the vault")))
        << lines.lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("user-0b1…(41)"))) << "the missing sticker is named, shortened";
    QTRY_COMPARE(int(run(library->listItems()).size()), 1);  // the found copy put back
}

TEST_F(UserStickerExportTest, APainterOffTheUiThreadReadsOnlyLoadedPicturesAndStartsNoLoad) {
    const QByteArray png = test::pngBytes(kMagenta, {8, 8});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    const QString id = QStringLiteral("user-0b1e2c3d-0000-4000-8000-000000000003");
    const QList<UserStickerNeed> missing = run(images->preloadForExport({{id, sha, QStringLiteral("note-1")}}));
    EXPECT_TRUE(missing.isEmpty());
    UserStickerPicture onWorker;
    std::thread worker([&] { onWorker = images->picture(id, sha, QString()); });
    worker.join();
    EXPECT_EQ(onWorker.state, UserStickerLoadState::loaded);
    EXPECT_EQ(onWorker.image.size(), QSize(8, 8));
    // Not loaded before: the placeholder's state at once, and no load was started for it (a load
    // under the note's id would read the vault copy and put it into the library).
    const QByteArray other = test::pngBytes(Qt::cyan, {8, 8});
    run(vault.store().writeDecorationBlob(sha256Hex(other), other));
    QTRY_COMPARE(int(run(library->listItems()).size()), 1);  // the preloaded copy put back
    const int before = 1;
    UserStickerPicture unknown, unhashed;
    std::thread second([&] {
        unknown = images->picture(QStringLiteral("user-elsewhere"), sha256Hex(other), QStringLiteral("note-1"));
        unhashed = images->picture(QStringLiteral("user-elsewhere"), QString(), QString());
    });
    second.join();
    EXPECT_EQ(unknown.state, UserStickerLoadState::waitingForSync);
    EXPECT_EQ(unhashed.state, UserStickerLoadState::permanentlyMissing);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(int(run(library->listItems()).size()), before);
    EXPECT_EQ(images->picture(QStringLiteral("user-elsewhere"), sha256Hex(other), QStringLiteral("note-1")).state,
              UserStickerLoadState::loading) << "on the UI thread the same ask starts its load";
    QTRY_COMPARE(images->picture(QStringLiteral("user-elsewhere"), sha256Hex(other), QStringLiteral("note-1")).state,
                 UserStickerLoadState::loaded);
    QTRY_COMPARE(int(run(library->listItems()).size()), 2);
}

// Two vaults open at once, sharing the machine's shelf: a note of the vault without the copy
// never shows the other vault's picture, and the vault that read it keeps it without reading again.
TEST_F(UserStickerExportTest, EachVaultsNotesDrawFromThatVaultsCopies) {
    const QByteArray png = test::pngBytes(kMagenta, {8, 8});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    const QString id = QStringLiteral("user-0b1e2c3d-0000-4000-8000-000000000004");
    const QString note = QStringLiteral("note-1");
    EncryptedRepo* repo = &vault.store();
    auto reads = std::make_shared<int>(0);
    auto answers = [&](bool holdsCopy) {
        UserStickerVault v;
        v.noteLocked = [](const QString&) { return std::optional<bool>(false); };
        v.readDecorationBlob = [repo, reads, holdsCopy](const QString& s) -> std::optional<QByteArray> {
            ++*reads;
            return holdsCopy ? repo->readDecorationBlob(s) : std::nullopt;
        };
        return v;
    };
    UserStickerImages first(*library, answers(true), images->shelf());
    UserStickerImages second(*library, answers(false), images->shelf());
    QTRY_COMPARE(first.picture(id, sha, note).state, UserStickerLoadState::loaded);
    const int readsOfFirst = *reads;
    EXPECT_GE(readsOfFirst, 1) << "the picture came from the vault's copy";

    EXPECT_NE(second.picture(id, sha, note).state, UserStickerLoadState::loaded)
        << "the first vault's pictures are not shown for the second's note";
    QTRY_COMPARE(second.picture(id, sha, note).state, UserStickerLoadState::waitingForSync);
    EXPECT_EQ(first.picture(id, sha, note).state, UserStickerLoadState::loaded) << "nothing to load again";
    // Painters handed no vault (print, an export's workers) find the loaded picture by its hash.
    EXPECT_EQ(images->picture(id, sha, QString()).state, UserStickerLoadState::loaded);
}

// A vault's pictures go with its session, which can close while a load is on a worker: the
// load runs to its end without them (the vault's copy still goes back into this machine's
// library), and the vault opened next loads the picture afresh.
TEST_F(UserStickerExportTest, AVaultsPicturesGoneMidLoadLetTheLoadEndSafely) {
    const QByteArray png = test::pngBytes(kMagenta, {8, 8});
    const QString sha = sha256Hex(png);
    run(vault.store().writeDecorationBlob(sha, png));
    const QString id = QStringLiteral("user-0b1e2c3d-0000-4000-8000-000000000005");
    const QString note = QStringLiteral("note-1");
    EncryptedRepo* repo = &vault.store();
    const UserStickerVault answers{[](const QString&) { return std::optional<bool>(false); },
                                   [repo](const QString& s) { return repo->readDecorationBlob(s); }};
    const int before = int(run(library->listItems()).size());
    auto closing = std::make_unique<UserStickerImages>(*library, answers, images->shelf());
    EXPECT_EQ(closing->picture(id, sha, note).state, UserStickerLoadState::loading);
    closing.reset();
    QTRY_COMPARE(int(run(library->listItems()).size()), before + 1);
    EXPECT_EQ(run(library->listItems()).back().sha256, sha);
    UserStickerImages next(*library, answers, images->shelf());
    QTRY_COMPARE(next.picture(id, sha, note).state, UserStickerLoadState::loaded);
}

}  // namespace
