// print_benchmark [--help] [Google Benchmark flags]
//
// The print preview's costs over a generated note of about 50 A4 pages (paragraphs, headings,
// lists, a 40-row table): laying out and paginating it, painting one page's picture at pixel
// ratio 2, a paper change back to the first picture (pagination again, then page 1), and the
// resident memory of a 200-page print job (counter "rss_mb" of BM_PrintJob200Pages).
// A flag the benchmark library does not know ends the tool with code 2.

#include "export/print/print_pagination.h"
#include "export/print_settings.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace skerrow;

namespace {

const char kUsage[] =
    "usage: print_benchmark [--help] [--benchmark_filter=REGEX] [other Google Benchmark flags]\n"
    "  Paginates a generated note of about 50 A4 pages, paints one page at pixel ratio 2, changes\n"
    "  the paper and paints the first page again, and reports the resident memory of a 200-page\n"
    "  print job. Unknown flags end with code 2.\n";

std::vector<kit::NodePtr> generatedNote(int sections) {
    std::vector<kit::NodePtr> nodes;
    const QString words = QStringLiteral("The harbour log keeps the tides, the boats and the weather of the day. ");
    for (int s = 0; s < sections; ++s) {
        nodes.push_back(kit::ParagraphNode::create(QStringLiteral("h%1").arg(s), kit::AttributedText(QStringLiteral("Section %1").arg(s)),
                                                   {{kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(QStringLiteral("header2")))}}));
        for (int p = 0; p < 6; ++p)
            nodes.push_back(kit::ParagraphNode::create(QStringLiteral("p%1_%2").arg(s).arg(p), kit::AttributedText(words.repeated(3 + p % 3))));
        for (int i = 0; i < 8; ++i)
            nodes.push_back(kit::ListItemNode::create(QStringLiteral("l%1_%2").arg(s).arg(i), i % 3 ? kit::ListType::ordered : kit::ListType::unordered,
                                                      kit::AttributedText(QStringLiteral("Item %1 of the list").arg(i)), i % 2));
        if (s % 5 == 0) {
            QVTableNode::Rows rows;
            for (int r = 0; r < 40; ++r) rows.push_back({kit::AttributedText(QStringLiteral("Row%1").arg(r)), kit::AttributedText(QStringLiteral("value"))});
            nodes.push_back(QVTableNode::create(QStringLiteral("t%1").arg(s), rows));
        }
    }
    return nodes;
}

print::PrintPagination paginateNote(const std::vector<kit::NodePtr>& nodes, const PrintSettings& settings) {
    const print::PrintDocumentRenderer renderer({});
    return print::paginate({nodes, settings.contentSize(), nullptr, {}}, renderer);
}

QImage picture(const print::PrintPagination& pages, int index, double ratio) {
    QImage image((pages.body * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    print::paintPrintPage(p, pages, index);
    return image;
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

void BM_Paginate50Pages(benchmark::State& state) {
    const auto nodes = generatedNote(17);
    int pages = 0;
    for (auto _ : state) pages = paginateNote(nodes, PrintSettings()).pageCount();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Paginate50Pages)->Unit(benchmark::kMillisecond);

void BM_PagePictureRatio2(benchmark::State& state) {
    const auto pages = paginateNote(generatedNote(17), PrintSettings());
    for (auto _ : state) benchmark::DoNotOptimize(picture(pages, 1, 2.0));
}
BENCHMARK(BM_PagePictureRatio2)->Unit(benchmark::kMillisecond);

void BM_PaperChangeToFirstPicture(benchmark::State& state) {
    const auto nodes = generatedNote(17);
    const PrintSettings letter = PrintSettings().copyWith(PaperSize::letter, PrintOrientation::landscape);
    for (auto _ : state) benchmark::DoNotOptimize(picture(paginateNote(nodes, letter), 0, 2.0));
}
BENCHMARK(BM_PaperChangeToFirstPicture)->Unit(benchmark::kMillisecond);

void BM_PrintJob200Pages(benchmark::State& state) {
    const auto nodes = generatedNote(69);
    const double before = residentMb();
    int pages = 0;
    double after = before;
    for (auto _ : state) {
        const print::PrintPagination job = paginateNote(nodes, PrintSettings());
        pages = job.pageCount();
        after = std::max(after, residentMb());
    }
    state.counters["pages"] = pages;
    state.counters["rss_mb"] = after;
    state.counters["job_mb"] = after - before;
}
BENCHMARK(BM_PrintJob200Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
