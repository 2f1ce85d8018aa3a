// The links views' pure work: unlinked mentions of 10,000 titles over a 50 KB note (one pass of
// the title trie), and 1,000 headings made into the outline's tree and visible rows.
//   links_benchmark [--benchmark_filter=REGEX]   (Google Benchmark's options; --help lists them)

#include "markdown/outline_tree.h"
#include "markdown/unlinked_mentions.h"

#include <benchmark/benchmark.h>

using namespace skerrow::markdown;

namespace {

// 10,000 titles of one to three words; a 50 KB text naming every 25th of them among other words.
const MentionQuery& bigQuery() {
    static const MentionQuery q = [] {
        MentionQuery out;
        out.currentTitle = QStringLiteral("Current");
        const QStringList words = {"alpha", "river",  "stone", "garden", "plan",
                                   "north", "copper", "lamp",  "quiet",  "harbor"};
        for (int i = 0; i < 10000; ++i) {
            QString title = words[i % 10] + QLatin1Char(' ') + words[(i / 10) % 10];
            if (i >= 100) title += QStringLiteral(" %1").arg(i);
            out.notes.push_back({QStringLiteral("n%1").arg(i), title});
        }
        QString text;
        for (int i = 0; text.size() < 50 * 1024; i += 25)
            text += QStringLiteral("Some words about %1, then more of the plain text here. ")
                        .arg(out.notes[std::size_t(i % 10000)].title);
        out.text = text;
        return out;
    }();
    return q;
}

void BM_UnlinkedMentions10kTitles50KB(benchmark::State& state) {
    const MentionQuery& q = bigQuery();
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<Mention> m = findUnlinkedMentions(q);
        found = m.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["mentions"] = double(found);
}
BENCHMARK(BM_UnlinkedMentions10kTitles50KB)->Unit(benchmark::kMillisecond);

void BM_Outline1000HeadingsTreeAndRows(benchmark::State& state) {
    std::vector<OutlineItem> items;
    int offset = 0;
    for (int i = 0; i < 1000; ++i) {
        const int level = 1 + (i % 7 == 0 ? 0 : i % 3 + 1);
        items.push_back({level, QStringLiteral("Heading %1").arg(i), offset});
        offset += 40;
    }
    for (auto _ : state) {
        const std::vector<OutlineNode> roots = OutlineHelper::buildTree(items);
        const std::vector<FlatRow> rows = OutlineHelper::flattenVisible(roots, {});
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_Outline1000HeadingsTreeAndRows)->Unit(benchmark::kMicrosecond);

}  // namespace

// An unknown option is bad input: one line and exit 2.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
