// Markdown from outside clients into note blocks (the Agent API's converter, sanitiser
// included): a note of about 2 KB with every notation, a text at the 8 MiB cap, and hostile
// texts (openings that never close) whose time must grow with their length only.

#include "core/ai/agent_api/input_sanitizer.h"
#include "core/ai/agent_api/markdown_to_blocks.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {

// Every notation but tables (whose cells the converter bounds per text).
QString prose() {
    return QStringLiteral(
        "# Weekly plan {qv-tc:red}urgent{/qv-tc}\n\n"
        "Costs $5 and $10; the model is $E = mc^2$ and \\(a^2 + b^2\\). See [[Plan|the plan]] and "
        "[the site](https://example.org).\n\n"
        "<span style=\"color:#1565C0; font-size:1.2em\">Blue and large</span>, <mark>marked</mark>, "
        "<u>underlined</u> and <span style=\"background-color:yellow\">highlighted</span> words.\n\n"
        "- one **bold** item\n  - [ ] a task with `code $x$`\n- [x] done\n\n"
        "> A quote with *emphasis* and ~~strike~~.\n\n"
        "$$\\int_0^1 x\\,dx = \\tfrac12$$\n\n"
        "<details>\n<summary>More *detail*</summary>\nFolded body with $y$ and [[Other]].\n</details>\n\n"
        "```cpp\nint main() { return 0; } // <script>kept</script>\n```\n\n"
        "Closing paragraph with an autolink https://example.com and a mail <mailto:a@b.c>. "
        "Ordinary prose fills the rest of the note so that it reads like a real one, line after line, "
        "with some words in *italic*, some in **bold**, and a few more formulas such as $\\alpha$ and $\\beta_2$.\n\n");
}

// About 2 KB holding each notation the converter reads.
QString note2k() {
    return prose() + QStringLiteral(
        "| a | b | c |\n|---|---|---|\n| 1 | **2** | 3 |\n| 4 | 5 | 6 |\n\n"
        "<table><tr><td colspan=\"2\" style=\"background:#F44336\">wide</td></tr><tr><td>x</td><td>y</td></tr></table>\n\n");
}

QString repeatedTo(const QString& piece, qsizetype size) {
    QString out;
    out.reserve(size + piece.size());
    while (out.size() + piece.size() <= size) out += piece;
    return out;
}

void convertOnce(benchmark::State& state, const QString& text) {
    for (auto _ : state) {
        const MarkdownBlocksResult r = MarkdownToBlocks::convert(text);
        benchmark::DoNotOptimize(r.root.size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * text.size() * 2);
}

void BM_Note2KB(benchmark::State& state) { convertOnce(state, note2k()); }
BENCHMARK(BM_Note2KB)->Unit(benchmark::kMicrosecond);

// A text at the sanitiser's cap: every pass reads all of it, though only 5000 blocks are kept.
void BM_AtTheCap(benchmark::State& state) {
    convertOnce(state, repeatedTo(prose(), InputSanitizer::maxContentLength));
}
BENCHMARK(BM_AtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// A text at the cap made mostly of styled HTML: thousands of styled runs, each read by the
// HTML parser.
QString styledLines() {
    return QStringLiteral(
        "<span style=\"color:#1565C0\">Blue</span> and <mark>marked</mark> with <u>a line</u> under, "
        "<span style=\"background-color:yellow; font-size:1.2em\">big <b>bold</b> highlight</span>.\n"
        "<span style=\"color:red\"><u>red underlined</u></span> then $x$ and "
        "<mark style=\"background:#C8E6C9\">green</mark>.\n\n");
}

void BM_AtTheCapStyledHtml(benchmark::State& state) {
    convertOnce(state, repeatedTo(styledLines(), InputSanitizer::maxContentLength));
}
BENCHMARK(BM_AtTheCapStyledHtml)->Unit(benchmark::kMillisecond)->Iterations(3);

// Openings that never close, state.range(0) of them on one line.
void hostile(benchmark::State& state, const QString& piece) {
    const QString text = piece.repeated(state.range(0)) + QStringLiteral("end");
    convertOnce(state, text);
    state.SetComplexityN(state.range(0));
}

void BM_HostileMarkers(benchmark::State& state) { hostile(state, QStringLiteral("{qv-tc:red}{qv-u}")); }
void BM_HostileBrackets(benchmark::State& state) { hostile(state, QStringLiteral("[[ ![a](")); }
void BM_HostileDollars(benchmark::State& state) { hostile(state, QStringLiteral("$a \\(b ")); }
void BM_HostileStyledTags(benchmark::State& state) { hostile(state, QStringLiteral("<span style=\"color:red\"><u>")); }
BENCHMARK(BM_HostileMarkers)->RangeMultiplier(10)->Range(1000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_HostileBrackets)->RangeMultiplier(10)->Range(1000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_HostileDollars)->RangeMultiplier(10)->Range(1000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_HostileStyledTags)->RangeMultiplier(10)->Range(1000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
