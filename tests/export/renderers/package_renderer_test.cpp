// The notes package: written from a real vault through the export service, read back into a
// second vault by the package import; the index's form, the entry order, safe and distinct
// attachment names, and cancellation between notes.

#include "export/renderers/package_renderer.h"

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/imports/notes_package.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/export_hooks.h"
#include "test_support.h"
#include "test_vault.h"

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Entry names and bytes in archive order.
std::vector<std::pair<QString, QByteArray>> readZip(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    std::vector<std::pair<QString, QByteArray>> out;
    if (!zip.open(QuaZip::mdUnzip)) return out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        f.open(QIODevice::ReadOnly);
        out.emplace_back(zip.getCurrentFileName(), f.readAll());
        f.close();
    }
    return out;
}

ExportContext contextWith(QStringList ids, LoadDraftJsonFn loadDraft) {
    ExportContextBuilder b;
    b.noteIds = std::move(ids);
    b.format = ExportFormat::notesPackage;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("My: Vault");
    b.loadDraftJson = std::move(loadDraft);
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b.build();
}

LoadDraftJsonFn noDrafts() {
    return [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
}

ExportDocument doc(const QString& id, const QString& title) {
    ExportDocument d;
    d.noteId = id;
    d.metadata.title = title;
    d.metadata.created = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    d.metadata.updated = QDateTime::fromMSecsSinceEpoch(1600000001000, Qt::UTC);
    ExportBlock b;
    b.id = QStringLiteral("p");
    b.content.text = QStringLiteral("words of ") + title;
    d.blocks << b;
    return d;
}

TEST(PackageWriter, IndexKeysInTheReadersOrderAndNoteEntriesInExportOrder) {
    ExportDocument a = doc(QStringLiteral("a1"), QStringLiteral("Alpha"));
    a.metadata.aliases = {QStringLiteral("First")};
    a.metadata.tags = {QStringLiteral("t1")};
    a.metadata.kind = QStringLiteral("journal");
    a.metadata.pinned = true;
    a.metadata.created = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
    ExportDocument b = doc(QStringLiteral("b2"), QStringLiteral("Beta"));
    b.resources.insert(ResolvedResource::make(QStringLiteral("r1"), "one", QStringLiteral("text/plain"), {}, {},
                                              QStringLiteral("../x")));
    b.resources.insert(ResolvedResource::make(QStringLiteral("r2"), "two", QStringLiteral("text/plain"), {}, {},
                                              QStringLiteral("x")));
    b.resources.insert(ResolvedResource::make(QStringLiteral("r3"), "three", QStringLiteral("image/png"), {}, {},
                                              QStringLiteral("C:\\dir\\pic.png")));
    b.resources.insert(ResolvedResource::make(QStringLiteral("r4"), "four", QStringLiteral("image/png"), {}, {},
                                              QStringLiteral("..")));

    PackageRenderer w;
    // The first note has a stored document; the second none, so it goes as Markdown.
    const LoadDraftJsonFn load = [](QString id) -> QCoro::Task<std::optional<json::Object>> {
        if (id != QLatin1String("a1")) co_return std::nullopt;
        co_return json::parseObject(
            QStringLiteral(R"({"format":"qvnote.primary","note_id":"a1","doc":{"root":[]},"payload_kind":"blocks_v1_sub"})"));
    };
    const std::optional<ExportArtifact> artifact = run(w.renderBatch({a, b}, contextWith({"a1", "b2"}, load)));
    ASSERT_TRUE(artifact && artifact->file);
    EXPECT_FALSE(artifact->bytes);  // the archive is carried in its file alone
    EXPECT_EQ(artifact->title, QStringLiteral("2 Notes"));
    EXPECT_TRUE(artifact->fileName.startsWith(QStringLiteral("My_ Vault_2_"))) << artifact->fileName.toStdString();
    EXPECT_TRUE(artifact->fileName.endsWith(QStringLiteral(".qvn")));

    const auto entries = readZip(artifact->content());
    QStringList names;
    for (const auto& e : entries) names << e.first;
    EXPECT_EQ(names, (QStringList{"index.partial.json", "notes/a1.json", "notes/b2.md", "notes/attachments/b2/.._x",
                                  "notes/attachments/b2/x", "notes/attachments/b2/C__dir_pic.png",
                                  "notes/attachments/b2/attachment"}));
    EXPECT_EQ(QString::fromUtf8(entries[0].second),
              QStringLiteral("{\"items\":[{\"id\":\"a1\",\"kind\":\"journal\",\"title\":\"Alpha\",\"aliases\":[\"First\"],"
                             "\"tags\":[\"t1\"],\"pinned\":true,\"hidden\":false,\"created\":-1,\"updated\":1600000001000},"
                             "{\"id\":\"b2\",\"kind\":\"note\",\"title\":\"Beta\",\"tags\":[],\"pinned\":false,"
                             "\"hidden\":false,\"created\":1600000000000,\"updated\":1600000001000}],\"format_version\":2}"));
    // The stored document goes without the member the export's loader lent it.
    EXPECT_EQ(QString::fromUtf8(entries[1].second),
              QStringLiteral(R"({"format":"qvnote.primary","note_id":"a1","doc":{"root":[]}})"));
    EXPECT_TRUE(entries[2].second.startsWith("---\ntitle: Beta\n"));
    EXPECT_TRUE(entries[2].second.contains("words of Beta"));
    EXPECT_EQ(entries[4].second, QByteArray("two"));
}

TEST(PackageWriter, TwoResourcesEndingOnOneNameKeepBothUnderDistinctNames) {
    ExportDocument d = doc(QStringLiteral("n"), QStringLiteral("N"));
    for (const char* bytes : {"first", "second", "third"})
        d.resources.insert(ResolvedResource::make(QString::fromUtf8(bytes), bytes, QStringLiteral("image/png"), {}, {},
                                                  QStringLiteral("a/b/pic.png")));
    d.resources.insert(ResolvedResource::make(QStringLiteral("other"), "x", QStringLiteral("image/png"), {}, {},
                                              QStringLiteral("a_b_pic (1).png")));
    PackageRenderer w;
    const auto entries = readZip(run(w.renderToBytes(d, contextWith({"n"}, noDrafts()))));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[2], std::make_pair(QStringLiteral("notes/attachments/n/a_b_pic.png"), QByteArray("first")));
    EXPECT_EQ(entries[3], std::make_pair(QStringLiteral("notes/attachments/n/a_b_pic (1).png"), QByteArray("second")));
    EXPECT_EQ(entries[4], std::make_pair(QStringLiteral("notes/attachments/n/a_b_pic (2).png"), QByteArray("third")));
    EXPECT_EQ(entries[5], std::make_pair(QStringLiteral("notes/attachments/n/a_b_pic (1) (1).png"), QByteArray("x")));
}

TEST(PackageWriter, StreamsTheArchiveIntoAnOwnerOnlyFileWithAttachmentsKeptInFilesCopiedWhole) {
    ExportDocument d = doc(QStringLiteral("n"), QStringLiteral("Big"));
    QByteArray big(2 * ExportRunFile::kChunkBytes + 333, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3);
    d.resources.insert(ResolvedResource::make(QStringLiteral("big.bin"), big, QStringLiteral("application/octet-stream"))
                           .keptInFile());
    d.resources.insert(ResolvedResource::make(QStringLiteral("small.txt"), "small", QStringLiteral("text/plain")));
    ASSERT_TRUE(d.resources.items()[0].file && d.resources.items()[0].bytes.isEmpty());
    PackageRenderer w;
    QString archivePath;
    {
        const ExportArtifact a = run(w.renderDocument(d, contextWith({"n"}, noDrafts())));
        ASSERT_TRUE(a.file);
        EXPECT_EQ(a.fileName, QStringLiteral("Big.qvn"));
        archivePath = a.file->path();
        EXPECT_EQ(QFileInfo(archivePath).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner);
        const auto entries = readZip(a.content());
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[2].first, QStringLiteral("notes/attachments/n/big.bin"));
        EXPECT_TRUE(entries[2].second == big) << entries[2].second.size();
        EXPECT_EQ(entries[3], std::make_pair(QStringLiteral("notes/attachments/n/small.txt"), QByteArray("small")));
    }
    EXPECT_FALSE(QFileInfo::exists(archivePath));  // a dropped artifact leaves no file behind
}

QCoro::Task<std::optional<json::Object>> cancelWhileReading(CancelToken* token) {
    token->cancel();
    co_return std::nullopt;
}

TEST(PackageWriter, CancellingBetweenTwoNotesGivesNoArchive) {
    PackageRenderer w;
    CancelToken* token = nullptr;
    // The run is cancelled while the first note is read.
    ExportContext ctx = contextWith({"a", "b"}, [&token](QString) { return cancelWhileReading(token); });
    CancelToken t = ctx.cancelToken();
    token = &t;
    EXPECT_THROW(run(w.renderBatch({doc("a", "A"), doc("b", "B")}, ctx)), CancelledException);
}

TEST(PackageWriter, CancellingAfterTheLastNoteIsReadStopsTheArchiveAndLeavesNoFile) {
    PackageRenderer w;
    CancelToken* token = nullptr;
    ExportContext ctx = contextWith({"a"}, [&token](QString) { return cancelWhileReading(token); });
    CancelToken t = ctx.cancelToken();
    token = &t;
    TempDir tmp;
    const TempFolderScope scope(tmp.path());
    const QStringList before = QDir(QDir::tempPath()).entryList({QStringLiteral("skerrow-export-*")}, QDir::Files);
    ExportDocument d = doc("a", "A");
    d.resources.insert(ResolvedResource::make(QStringLiteral("r"), QByteArray(1000, 'x'), QStringLiteral("text/plain")));
    EXPECT_THROW(run(w.renderDocument(d, ctx)), CancelledException);
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("skerrow-export-*")}, QDir::Files), before);
}

// The vault's stored document, except for the note kept as Markdown only.
QCoro::Task<std::optional<json::Object>> draftUnless(LoadDraftJsonFn real, QString markdownOnly, QString id) {
    if (id == markdownOnly) co_return std::nullopt;
    std::optional<json::Object> d = co_await real(id);
    co_return d;
}

QCoro::Task<std::optional<QString>> markdownOf(LoadMarkdownFn real, QString markdownOnly, QString id) {
    if (id == markdownOnly) co_return QStringLiteral("beta words");
    std::optional<QString> md = co_await real(id);
    co_return md;
}

class PackageRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    TempDir tmp;
};

TEST_F(PackageRoundTrip, APackageFromOneVaultImportsIntoAnotherWithItsNotesTagsAndAttachments) {
    TestVault source;
    // Noise large enough that the run keeps the picture in a file of its own until the archive takes it.
    QImage image(300, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 97) ^ (y * 31), (x * y) % 251, (x + 7 * y) % 253));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    ASSERT_GT(png.size(), 64 * 1024);
    const QString withPicture =
        source.add({.title = "Alpha", .body = "# Head\n\nalpha words\n\n![](att://pic.png)", .tags = {"t1", "t2"}});
    run(source.store().saveAttachment(png, withPicture, QStringLiteral("pic.png")));
    const QString stored = QStringLiteral("pic.png");
    run(source.store().updateIndexMeta(withPicture, [](IndexRecord& r) { r.aliases = {QStringLiteral("First")}; }));
    // A note whose stored document is read from the draft's blocks, and one whose loader gives none.
    const QString plainNote = source.add({.title = "Beta", .body = "beta words", .pinned = true});
    // A note locked by its own password fails without a prompt; the others go on.
    const QString locked = source.add({.title = "Secret", .body = "hidden", .notePassword = QStringLiteral("np-9")});

    ExportService service = tabs::makeExportService();
    ExportContextBuilder b = tabs::exportContextFor(source.sessionShared(), {withPicture, locked, plainNote},
                                                    ExportFormat::notesPackage);
    const LoadDraftJsonFn real = b.loadDraftJson;
    b.loadDraftJson = [real, plainNote](QString id) { return draftUnless(real, plainNote, std::move(id)); };
    // A note stored as Markdown only: the export reads its text.
    const LoadMarkdownFn realMarkdown = b.loadMarkdown;
    b.loadMarkdown = [realMarkdown, plainNote](QString id) { return markdownOf(realMarkdown, plainNote, std::move(id)); };
    std::unique_ptr<ExportRun> r = service.createRun(b.build());
    QObject listener;
    ExportResult result;
    QObject::connect(r.get(), &ExportRun::completed, &listener, [&result](const ExportResult& x) { result = x; });
    run(r->start(&listener));
    ASSERT_EQ(result.successCount(), 1);
    ASSERT_EQ(result.failureCount(), 1);
    EXPECT_EQ(result.failures[0].noteTitle, QStringLiteral("Secret"));
    EXPECT_TRUE(result.failures[0].message.contains(QStringLiteral("Note password required")))
        << result.failures[0].message.toStdString();
    ASSERT_TRUE(result.artifacts[0].file);
    const QByteArray bytes = result.artifacts[0].content();
    ASSERT_EQ(result.resources.count(withPicture), 1u);
    const ResolvedResource& kept = result.resources.at(withPicture).items().front();
    EXPECT_TRUE(kept.file && kept.bytes.isEmpty()) << "the run held the picture in memory";
    const auto entries = readZip(bytes);
    QStringList names;
    for (const auto& e : entries) names << e.first;
    ASSERT_EQ(entries.size(), 4u) << names.join(u' ').toStdString() << " " << withPicture.toStdString();
    EXPECT_EQ(entries[1].first, QStringLiteral("notes/") + withPicture + QStringLiteral(".json"));
    EXPECT_EQ(entries.back().first, QStringLiteral("notes/") + plainNote + QStringLiteral(".md"));

    const QString path = tmp.file("out.qvn");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_EQ(entries[2], std::make_pair(QStringLiteral("notes/attachments/") + withPicture + u'/' + stored, png));
    // One vault session at a time: what the source holds is read before it closes.
    const std::optional<IndexRecord> was = source.store().findRecord(withPicture);
    const QString alphaText = run(tabs::noteMarkdown(source.sessionShared(), withPicture));
    ASSERT_TRUE(alphaText.contains(QStringLiteral("alpha words")));
    source.close();
    TestVault target;
    const imports::PackageImportReport report = run(imports::importNotesPackage(target.sessionShared(), path));
    ASSERT_EQ(report.imported, 2);
    const std::optional<IndexRecord> alpha = target.store().findRecord(report.newIds[0]);
    const std::optional<IndexRecord> beta = target.store().findRecord(report.newIds[1]);
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(alpha->title, QStringLiteral("Alpha"));
    EXPECT_EQ(alpha->tags, was->tags);
    EXPECT_EQ(alpha->aliases, QStringList{QStringLiteral("First")});
    EXPECT_EQ(alpha->created, was->created);
    EXPECT_EQ(beta->title, QStringLiteral("Beta"));
    EXPECT_TRUE(beta->pinned);
    EXPECT_EQ(run(tabs::noteMarkdown(target.sessionShared(), report.newIds[0])), alphaText);
    EXPECT_TRUE(run(tabs::noteMarkdown(target.sessionShared(), report.newIds[1])).contains(QStringLiteral("beta words")));
    EXPECT_EQ(run(target.store().readAttachment(report.newIds[0], stored)), png);
}

}  // namespace
