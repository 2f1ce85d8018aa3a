// Export timings: converting the "200-page" note (4,000 paragraphs of one line, 50 tables of 20 rows
// with formulas, 40 pictures of one megapixel, 200 headings) with the real converter hooks, writing it
// as a vector PDF, and a resource resolver's cache hit. At the export theme's sizes these counts
// fill at least some 239 A4 pages even packed without a gap (the pictures cannot be split, so the
// flow gives about 250): "pages" is what the file has, not the name. Resident memory is a counter
// ("rss_mb" now, "peak_rss_mb" the most the process held);
// the PDF's pages, outline items and whether its last paragraph is found are read back with
// pdfinfo, pdftohtml and pdftotext when they are installed. The same note also as a raster PDF
// (pages, file size, peak resident memory) and as a paged HTML page.

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstring>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "config/s.h"
#include "export/converters/draft_to_export_converter.h"
#include "export/renderers/pdf_semantic_renderer.h"
#include "export/renderers/html_renderer.h"
#include "export/renderers/pdf_visual_renderer.h"
#include "services/tabs/export_hooks.h"
#include "utils/wait_for.h"

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: export_benchmark [--pdf-out=PATH] [benchmark options]\n"
    "  Times the conversion of the \"200-page\" note (about 250 A4 pages at the export theme) into\n"
    "  the export model, its vector PDF and a resolver cache hit, its raster PDF and its paged HTML\n"
    "  page. --pdf-out keeps the vector PDF written by the last run at PATH.\n";

QString pdfOut;

QByteArray megapixelPng(int seed) {
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 9 % 360, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

json::Object bigDraft() {
    json::Array root;
    json::Object blocks;
    int n = 0;
    const auto add = [&](json::Object block) {
        const QByteArray id = "b" + QByteArray::number(n++);
        const boost::json::string_view key(id.constData(), std::size_t(id.size()));
        block["id"] = key;
        root.push_back(json::Value(key));
        blocks.insert_or_assign(key, std::move(block));
    };
    const auto text = [](const QString& t) {
        json::Object c;
        c["text"] = json::str(t);
        c["spans"] = json::Array();
        return c;
    };
    for (int page = 0; page < 200; ++page) {
        add({{"type", "heading"},
             {"content", text(QStringLiteral("Section %1").arg(page))},
             {"attrs", {{"level", 2}}}});
        for (int p = 0; p < 20; ++p)
            add({{"type", "paragraph"},
                 {"content",
                  text(QStringLiteral("Paragraph %1 of page %2 with **bold** words and a [link](https://x.org) to read.")
                           .arg(p)
                           .arg(page))}});
        if (page % 4 == 0) {
            json::Array rows;
            for (int r = 0; r < 20; ++r) {
                json::Array row;
                row.push_back(text(QString::number(r)));
                row.push_back(text(QStringLiteral("=A%1*2").arg(r + 1)));
                row.push_back(text(QStringLiteral("cell %1").arg(r)));
                rows.push_back(std::move(row));
            }
            add({{"type", "table"}, {"content", {{"rows", 20}, {"cols", 3}, {"cells", std::move(rows)}}}});
        }
        if (page % 5 == 0)
            add({{"type", "image"},
                 {"content",
                  {{"url", json::str(QStringLiteral("att://pic%1.png").arg(page / 5))},
                   {"resource_id", json::str(QStringLiteral("pic%1.png").arg(page / 5))}}}});
    }
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
    json::Object draft;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["doc"] = std::move(doc);
    return draft;
}

struct Pictures {
    QHash<QString, QByteArray> bytes;
    Pictures() {
        for (int i = 0; i < 40; ++i) bytes.insert(QStringLiteral("pic%1.png").arg(i), megapixelPng(i));
    }
};

QCoro::Task<std::optional<QByteArray>> fetch(const Pictures* p, QString, QString ref) {
    if (!p->bytes.contains(ref)) co_return std::nullopt;
    co_return p->bytes.value(ref);
}

double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / 1048576.0 : 0;
}

void BM_ConvertTwoHundredPages(benchmark::State& state) {
    static const Pictures pictures;
    const json::Object draft = bigDraft();
    const exporting::ConverterHooks hooks = tabs::exportConverterHooks();
    std::size_t blocks = 0;
    for (auto _ : state) {
        ResourceResolver resolver([](QString n, QString r) { return fetch(&pictures, std::move(n), std::move(r)); });
        exporting::DraftToExportConverter converter(resolver, hooks);
        const ExportDocument doc = waitForTask(converter.convert(draft, ExportMetadata{}, QStringLiteral("big")));
        blocks = std::size_t(doc.blocks.size());
        benchmark::DoNotOptimize(doc.resources.size());
    }
    state.counters["blocks"] = double(blocks);
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_ConvertTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The most resident memory the process has held (VmHWM), MB.
double peakResidentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

void BM_VectorPdfTwoHundredPages(benchmark::State& state) {
    static const Pictures pictures;
    const json::Object draft = bigDraft();
    ResourceResolver resolver([](QString n, QString r) { return fetch(&pictures, std::move(n), std::move(r)); });
    exporting::DraftToExportConverter converter(resolver, tabs::exportConverterHooks());
    ExportMetadata meta;
    meta.title = QStringLiteral("Two hundred pages");
    const ExportDocument doc = waitForTask(converter.convert(draft, meta, QStringLiteral("big")));
    QString lastParagraph;
    for (const ExportBlock& b : doc.blocks)
        if (b.type == ExportBlockType::paragraph) lastParagraph = b.content.text;
    QByteArray bytes;
    int laidOut = 0;
    for (auto _ : state) {
        const PdfPictures prepared =
            waitForTask(PdfSemanticRenderer::preparePictures({doc}, ExportOptions::defaults()));
        bytes = PdfSemanticRenderer::renderDocuments({doc}, ExportOptions::defaults(), CancelToken(),
                                                     [&laidOut](int pages) { laidOut = pages; }, prepared);
        benchmark::DoNotOptimize(bytes.size());
    }
    state.counters["rss_mb"] = residentMb();
    state.counters["peak_rss_mb"] = peakResidentMb();
    state.counters["pdf_mb"] = double(bytes.size()) / 1048576.0;
    state.counters["pages_laid_out"] = laidOut;
    QTemporaryDir dir;
    const QString path = pdfOut.isEmpty() ? dir.filePath(QStringLiteral("big.pdf")) : pdfOut;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        state.SkipWithError("the PDF could not be written");
        return;
    }
    f.close();
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {path});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    if (pages.hasMatch()) state.counters["pages"] = pages.captured(1).toDouble();
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                                  QStringLiteral("-")});
    if (!text.isEmpty())
        state.counters["last_paragraph_found"] = text.simplified().contains(lastParagraph.left(40)) ? 1 : 0;
    const QString xml = toolOutput(QStringLiteral("pdftohtml"),
                                   {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"),
                                    QStringLiteral("-q"), path});
    if (!xml.isEmpty()) state.counters["outline_items"] = double(xml.count(QStringLiteral("<item")));
}
BENCHMARK(BM_VectorPdfTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(1);

ExportDocument bigDocument() {
    static const Pictures pictures;
    const json::Object draft = bigDraft();
    ResourceResolver resolver([](QString n, QString r) { return fetch(&pictures, std::move(n), std::move(r)); });
    exporting::DraftToExportConverter converter(resolver, tabs::exportConverterHooks());
    ExportMetadata meta;
    meta.title = QStringLiteral("Two hundred pages");
    return waitForTask(converter.convert(draft, meta, QStringLiteral("big")));
}

void BM_RasterPdfTwoHundredPages(benchmark::State& state) {
    const ExportDocument doc = bigDocument();
    QByteArray bytes;
    PdfVisualRenderer renderer;
    for (auto _ : state) {
        const auto prepared = waitForTask(renderer.prepare({doc}, ExportOptions::defaults()));
        bytes = PdfVisualRenderer::renderPrepared(prepared, ExportOptions::defaults(), CancelToken());
        benchmark::DoNotOptimize(bytes.size());
    }
    state.counters["peak_rss_mb"] = peakResidentMb();
    state.counters["pdf_mb"] = double(bytes.size()) / 1048576.0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raster.pdf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    f.close();
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(toolOutput(QStringLiteral("pdfinfo"), {path}));
    if (pages.hasMatch()) state.counters["pages"] = pages.captured(1).toDouble();
}
BENCHMARK(BM_RasterPdfTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PagedHtmlTwoHundredPages(benchmark::State& state) {
    const ExportDocument doc = bigDocument();
    ExportContextBuilder b;
    b.noteIds = {QStringLiteral("big")};
    b.format = ExportFormat::html;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("V");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    const ExportContext ctx = b.build();
    HtmlPagedRenderer renderer;
    qsizetype size = 0;
    for (auto _ : state) {
        const QString page = waitForTask(renderer.renderToString(doc, ctx));
        size = page.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["page_mb"] = double(size) / 1048576.0;
}
BENCHMARK(BM_PagedHtmlTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResolverHit(benchmark::State& state) {
    static const Pictures pictures;
    ResourceResolver resolver([](QString n, QString r) { return fetch(&pictures, std::move(n), std::move(r)); });
    waitForTask(resolver.resolve(QStringLiteral("n"), QStringLiteral("pic1.png")));
    const QString note = QStringLiteral("n"), id = QStringLiteral("pic1.png");
    for (auto _ : state) benchmark::DoNotOptimize(resolver.cached(note, id));
}
BENCHMARK(BM_ResolverHit)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strncmp(argv[i], "--pdf-out=", 10) == 0) {
            pdfOut = QString::fromLocal8Bit(argv[i] + 10);
            if (pdfOut.isEmpty()) {
                std::fputs("export_benchmark: --pdf-out needs a path\n", stderr);
                return 2;
            }
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
