// The document format's hot paths: assembling the draft of a 5,000-block note after
// one changed block and from scratch, and reading Markdown into a draft: 1 MB of a
// mixed note, a 5 MB line of formatted text, 200,000 links on one line and a million
// short lines (targets: the formatted line at most 1 s, the million lines at most 2 s
// with a peak resident size of at most 300 MB; run a case alone with
// --benchmark_filter for its peak), and a 6,000-line note read in each Markdown dialect
// (the editor's, and outside clients'), a 5,000-block note written as Markdown, and reading
// the stored draft of a 5,000-block note back into its canonical blocks.

#include "core/ai/agent_api/markdown_to_blocks.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/model/document.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace skerrow;

namespace {

QString sampleMarkdown(qsizetype targetBytes) {
    QString md;
    int i = 0;
    while (md.toUtf8().size() < targetBytes) {
        md += QStringLiteral("## Section %1\n"
                             "A paragraph with **bold**, *italic*, `code`, a [link](https://example.com/%1) and [[Note %1]].\n"
                             "- first item\n  - nested item with ~~strike~~\n1. numbered\n- [ ] a task\n"
                             "> a quote line\n"
                             "| a | b |\n| --- | --- |\n| %1 | x |\n\n"
                             "```cpp\nint x = %1;\n```\n\n")
                  .arg(i++);
    }
    return md;
}

// A note of exactly n blocks read from sample Markdown.
std::vector<kit::NodePtr> sampleNodes(std::size_t n, DocumentSideTables& side) {
    doc::NodeIdSource ids;
    std::vector<kit::NodePtr> nodes = rich::nodesFromMarkdown(sampleMarkdown(qsizetype(n) * 80), ids, side);
    while (nodes.size() < n) nodes.push_back(kit::ParagraphNode::create(ids.next(), kit::AttributedText("filler")));
    nodes.resize(n);
    return nodes;
}

void BM_AssembleAfterOneChangedBlock(benchmark::State& state) {
    DocumentSideTables side;
    kit::Document document(sampleNodes(std::size_t(state.range(0)), side));
    rich::DraftAssembler assembler(side);
    assembler.assemble(document, true);
    const QString id = document.nodeAt(document.nodeCount() / 2)->id();
    int round = 0;
    for (auto _ : state) {
        document.replaceNode(kit::ParagraphNode::create(id, kit::AttributedText(QStringLiteral("edit %1").arg(round++))));
        auto draft = assembler.assemble(document, false);
        benchmark::DoNotOptimize(draft);
    }
    state.SetLabel("blocks");
}
BENCHMARK(BM_AssembleAfterOneChangedBlock)->Arg(5000)->Unit(benchmark::kMillisecond)->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
});

void BM_AssembleFromScratch(benchmark::State& state) {
    DocumentSideTables side;
    kit::Document document(sampleNodes(std::size_t(state.range(0)), side));
    rich::DraftAssembler assembler(side);
    for (auto _ : state) {
        assembler.reset();
        auto draft = assembler.assemble(document, true);
        benchmark::DoNotOptimize(draft);
    }
}
BENCHMARK(BM_AssembleFromScratch)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ReadDraftBlocks(benchmark::State& state) {
    DocumentSideTables side;
    kit::Document document(sampleNodes(std::size_t(state.range(0)), side));
    rich::DraftAssembler assembler(side);
    const auto stored = doc::DraftResult::parsePayload(assembler.assemble(document, true)->text);
    for (auto _ : state) {
        doc::NodeIdSource ids;
        auto blocks = rich::readDraftBlocks(*stored, ids);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetLabel("blocks");
}
BENCHMARK(BM_ReadDraftBlocks)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ReadMarkdownIntoDraft(benchmark::State& state) {
    const QString md = sampleMarkdown(state.range(0));
    for (auto _ : state) {
        doc::NodeIdSource ids;
        const auto blocks = markdown::readMarkdown(md, ids);
        auto draft = doc::buildDraft(blocks.objects(), 0);
        benchmark::DoNotOptimize(draft);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(md.toUtf8().size()));
}
BENCHMARK(BM_ReadMarkdownIntoDraft)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadMarkdownIntoNodes(benchmark::State& state) {
    const QString md = sampleMarkdown(state.range(0));
    for (auto _ : state) {
        doc::NodeIdSource ids;
        DocumentSideTables side;
        auto nodes = rich::nodesFromMarkdown(md, ids, side);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(md.toUtf8().size()));
}
BENCHMARK(BM_ReadMarkdownIntoNodes)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString formattedLine(qsizetype targetBytes) {
    QString md;
    for (int i = 0; md.size() < targetBytes; ++i)
        md += QStringLiteral("word **bold %1** and *italic* `code` ~~gone~~ <u>under</u> [link](https://example.com/%1) $x^2$ ")
                  .arg(i);
    return md + QLatin1Char('\n');
}

QString linksLine(int count) {
    QString md;
    for (int i = 0; i < count; ++i) md += QStringLiteral("[l%1](https://example.org/%1) ").arg(i);
    return md + QLatin1Char('\n');
}

QString shortLines(int count) {
    QString md;
    for (int i = 0; i < count; ++i) md += QStringLiteral("line %1\n").arg(i);
    return md;
}

void readBlocks(benchmark::State& state, const QString& md) {
    std::size_t packed = 0;
    for (auto _ : state) {
        doc::NodeIdSource ids;
        auto blocks = markdown::readMarkdown(md, ids);
        packed = blocks.packedBytes();
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(md.toUtf8().size()));
    state.counters["peak_rss_mb"] = peakResidentMb();
    state.counters["blocks_mb"] = double(packed) / (1024.0 * 1024.0);
}

void BM_ReadFormattedLine(benchmark::State& state) { readBlocks(state, formattedLine(state.range(0))); }
BENCHMARK(BM_ReadFormattedLine)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadLinksLine(benchmark::State& state) { readBlocks(state, linksLine(int(state.range(0)))); }
BENCHMARK(BM_ReadLinksLine)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadShortLines(benchmark::State& state) { readBlocks(state, shortLines(int(state.range(0)))); }
BENCHMARK(BM_ReadShortLines)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A note of exactly lines lines, of every kind of line a long pasted note holds.
QString noteOfLines(int lines) {
    const QString md = sampleMarkdown(qsizetype(lines) * 40);
    const QStringList all = md.split(QLatin1Char('\n'));
    return all.mid(0, lines).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BM_ReadLinesEditorDialect(benchmark::State& state) { readBlocks(state, noteOfLines(int(state.range(0)))); }
BENCHMARK(BM_ReadLinesEditorDialect)->Arg(6000)->Unit(benchmark::kMillisecond);

void BM_ReadLinesAgentDialect(benchmark::State& state) {
    const QString md = noteOfLines(int(state.range(0)));
    for (auto _ : state) {
        auto blocks = MarkdownToBlocks::convert(md);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(md.toUtf8().size()));
}
BENCHMARK(BM_ReadLinesAgentDialect)->Arg(6000)->Unit(benchmark::kMillisecond);

// The Markdown of a 5,000-block note written from its stored blocks (export, copy as Markdown).
void BM_WriteMarkdown(benchmark::State& state) {
    doc::NodeIdSource ids;
    std::vector<json::Object> blocks = markdown::readMarkdown(sampleMarkdown(state.range(0) * 80), ids).objects();
    blocks.resize(std::size_t(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        const QString md = rich::blocks::writeMarkdown(blocks);
        size = md.size();
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(BM_WriteMarkdown)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

// Unknown options are bad input: one line, exit 2.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "document_format_benchmark: unknown option %s (see --help)\n", argv[1]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
