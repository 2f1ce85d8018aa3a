// The document writers' timings: the Word file of a 200-page note (4,000 paragraphs with bold
// words and a link, 50 tables of 20 rows, 40 pictures of one megapixel, 200 headings), the
// Markdown of 1,000 notes, and a notes package of 1,000 notes holding 500 MB of attachments
// (kept in files of the run, as a run hands them to the package writer). Resident memory after
// each ("rss_mb") and the most it reached while the case ran ("peak_rss_mb") are counters.

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <cstring>

#include "config/s.h"
#include "export/service/export_service.h"
#include "export/renderers/docx_renderer.h"
#include "export/renderers/markdown_renderer.h"
#include "export/renderers/package_renderer.h"
#include "resident_memory.h"
#include "utils/wait_for.h"

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: export_writers_benchmark [benchmark options]\n"
    "  Times the Word file of a 200-page note, the Markdown of 1,000 notes and a notes package of\n"
    "  1,000 notes with 500 MB of attachments, written alone and through a whole export run.\n";

QByteArray megapixelPng(int seed) {
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 9 % 360, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

ExportBlock block(ExportBlockType t, const QString& text, QVariantMap data = {}, QList<ExportSpan> spans = {}) {
    static int n = 0;
    ExportBlock b;
    b.id = QStringLiteral("b%1").arg(++n);
    b.type = t;
    b.content = ExportTextRun{text, std::move(spans)};
    b.data = std::move(data);
    return b;
}

ExportDocument twoHundredPages() {
    ExportDocument d;
    d.noteId = QStringLiteral("big");
    d.metadata.title = QStringLiteral("Two hundred pages");
    d.metadata.updated = d.metadata.created = QDateTime::currentDateTime();
    const QVariantMap link{{QStringLiteral("url"), QStringLiteral("https://x.org")}};
    for (int page = 0; page < 200; ++page) {
        d.blocks << block(ExportBlockType::heading, QStringLiteral("Section %1").arg(page), {{QStringLiteral("level"), 2}});
        for (int p = 0; p < 20; ++p) {
            const QString text = QStringLiteral("Paragraph %1 of page %2 with bold words and a link to read, long enough "
                                                "to wrap over a line or two in a page.").arg(p).arg(page);
            d.blocks << block(ExportBlockType::paragraph, text, {},
                              {ExportSpan{ExportSpanType::bold, 25, 34, std::nullopt}, ExportSpan{ExportSpanType::link, 42, 45, link}});
        }
        if (page % 4 == 0) {
            QVariantList rows;
            for (int r = 0; r < 20; ++r)
                rows << QVariant(QVariantList{QVariantMap{{QStringLiteral("text"), QString::number(r)}},
                                              QVariantMap{{QStringLiteral("text"), QString::number(r * 2)}},
                                              QVariantMap{{QStringLiteral("text"), QStringLiteral("cell %1").arg(r)}}});
            d.blocks << block(ExportBlockType::table, {}, {{QStringLiteral("cols"), 3}, {QStringLiteral("cells"), rows}});
        }
        if (page % 5 == 0) {
            const QString id = QStringLiteral("pic%1.png").arg(page / 5);
            d.blocks << block(ExportBlockType::image, {}, {{QStringLiteral("resourceId"), id}});
            d.resources.insert(ResolvedResource::make(id, megapixelPng(page), QStringLiteral("image/png"), 1000, 1000));
        }
    }
    return d;
}

ExportContext contextFor(int notes) {
    ExportContextBuilder b;
    QStringList ids;
    for (int i = 0; i < notes; ++i) ids << QStringLiteral("n%1").arg(i);
    b.noteIds = ids;
    b.format = ExportFormat::doc;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("Bench");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b.build();
}

ExportDocument smallNote(int i) {
    ExportDocument d;
    d.noteId = QStringLiteral("n%1").arg(i);
    d.metadata.title = QStringLiteral("Note %1").arg(i);
    d.metadata.tags = {QStringLiteral("bench")};
    d.metadata.updated = d.metadata.created = QDateTime::currentDateTime();
    for (int b = 0; b < 10; ++b) {
        d.blocks << block(ExportBlockType::heading, QStringLiteral("Heading %1").arg(b));
        d.blocks << block(ExportBlockType::paragraph, QStringLiteral("Some text with bold and italic words, paragraph %1.").arg(b), {},
                          {ExportSpan{ExportSpanType::bold, 15, 18, std::nullopt}, ExportSpan{ExportSpanType::italic, 24, 29, std::nullopt}});
        d.blocks << block(ExportBlockType::listItem, QStringLiteral("item %1").arg(b));
    }
    return d;
}

double rssMb() { return double(bench::residentKb().first) / 1024.0; }

// The peak resident size starts again from the current one (Linux: "5" to clear_refs).
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_DocxTwoHundredPages(benchmark::State& state) {
    const ExportDocument doc = twoHundredPages();
    const ExportContext ctx = contextFor(1);
    qint64 bytes = 0;
    resetPeak();
    for (auto _ : state) {
        DocxRenderer w;
        const ExportArtifact a = waitForTask(w.renderDocument(doc, ctx));
        bytes = a.file ? a.file->size() : 0;
    }
    state.counters["docx_mb"] = double(bytes) / 1048576.0;
    state.counters["rss_mb"] = rssMb();
    state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_DocxTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MarkdownThousandNotes(benchmark::State& state) {
    QList<ExportDocument> docs;
    for (int i = 0; i < 1000; ++i) docs << smallNote(i);
    const ExportOptions options = ExportOptions::defaults();
    qsizetype chars = 0;
    resetPeak();
    for (auto _ : state) {
        MarkdownRenderer w;
        chars = 0;
        for (const ExportDocument& d : docs) chars += w.renderText(d, options).size();
    }
    state.counters["chars"] = double(chars);
    state.counters["rss_mb"] = rssMb();
    state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_MarkdownThousandNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PackageThousandNotesHalfAGigabyte(benchmark::State& state) {
    resetPeak();
    QList<ExportDocument> docs;
    // Incompressible attachments: 500 KB a note, 500 MB in all, each in a file of the run.
    QByteArray noise(500 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    for (int i = 0; i < 1000; ++i) {
        ExportDocument d = smallNote(i);
        noise[0] = char(i);  // a content of its own, as a vault's attachments are
        d.resources.insert(
            ResolvedResource::make(QStringLiteral("a%1.bin").arg(i), noise, QStringLiteral("application/octet-stream"))
                .keptInFile());
        docs << d;
    }
    const ExportContext ctx = contextFor(1000);
    qint64 bytes = 0;
    for (auto _ : state) {
        PackageRenderer w;
        const std::optional<ExportArtifact> a = waitForTask(w.renderBatch(docs, ctx));
        bytes = a && a->file ? a->file->size() : 0;
        state.counters["rss_mb"] = rssMb();  // with the documents and the artifact held
    }
    state.counters["peak_rss_mb"] = peakRssMb();
    state.counters["qvn_mb"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_PackageThousandNotesHalfAGigabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

// A note's stored document: a paragraph and a picture block naming its attachment.
json::Object draftWithAttachment(const QString& noteId) {
    const QString att = noteId + QStringLiteral(".bin");
    return json::parseObject(QStringLiteral(
        R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p","i"],"blocks":{"p":{"id":"p","type":"paragraph",)"
        R"("content":{"text":"Words of %1","spans":[]}},"i":{"id":"i","type":"image","content":{"url":"att://%2",)"
        R"("resource_id":"%2"}}}}})").arg(noteId, att));
}

// 500 KB of noise of the note's own, fetched afresh each time as a vault's decrypted attachment is.
QCoro::Task<std::optional<QByteArray>> attachmentOf(QString noteId) {
    QByteArray bytes(500 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(quint32(qHash(noteId)));
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    co_return bytes;
}

// The same package through the export run: each note loaded, its attachment resolved, then the
// batch written; the run keeps the attachments in its files as it loads them.
void BM_PackageRunThousandNotesHalfAGigabyte(benchmark::State& state) {
    resetPeak();
    ExportService service;
    service.registerRenderer(ExportFormat::notesPackage,
                             [](const ExportRunSettings&) { return std::make_unique<PackageRenderer>(); });
    ExportContextBuilder b;
    QStringList ids;
    for (int i = 0; i < 1000; ++i) ids << QStringLiteral("n%1").arg(i);
    b.noteIds = ids;
    b.format = ExportFormat::notesPackage;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("Bench");
    b.loadDraftJson = [](QString id) -> QCoro::Task<std::optional<json::Object>> { co_return draftWithAttachment(id); };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString noteId, QString) { return attachmentOf(std::move(noteId)); };
    b.getMetadata = [](QString id) -> QCoro::Task<std::optional<ExportNoteRecord>> {
        ExportNoteRecord r;
        r.id = id;
        r.title = QStringLiteral("Note ") + id;
        co_return r;
    };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    qint64 bytes = 0;
    int entries = 0;
    for (auto _ : state) {
        std::unique_ptr<ExportRun> run = service.createRun(b.build());
        QObject listener;
        ExportResult result;
        QObject::connect(run.get(), &ExportRun::completed, &listener, [&result](const ExportResult& r) { result = r; });
        waitForTask(run->start(&listener));
        if (result.artifacts.size() != 1 || !result.artifacts[0].file) {
            state.SkipWithError("the run gave no package");
            return;
        }
        bytes = result.artifacts[0].file->size();
        entries = int(result.resources.size());
        state.counters["rss_mb"] = rssMb();  // with the result and its files held
    }
    state.counters["peak_rss_mb"] = peakRssMb();
    state.counters["qvn_mb"] = double(bytes) / 1048576.0;
    state.counters["notes_with_attachments"] = entries;
}
BENCHMARK(BM_PackageRunThousandNotesHalfAGigabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
