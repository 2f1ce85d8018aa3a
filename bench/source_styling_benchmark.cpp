// source_styling_benchmark: the Markdown source field's styling on a generated note of 5,000
// lines (about 200 KB) mixing prose, headings, lists, tasks, tables, quotes, formulas and
// fenced code. Times the first full pass (the field's highlighter over every block), one
// keystroke re-styled (a character typed in a middle line), and the engine's pass over the
// whole text with no document.

#include "markdown/source_styler.h"
#include "ui/editor_pane/source_highlighter.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <cstring>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: source_styling_benchmark [Google Benchmark options]\n"
    "\n"
    "Styles a generated 5,000-line Markdown note (about 200 KB): the first full pass of the\n"
    "source field's highlighter, one keystroke re-styled in a middle line, and the styling\n"
    "engine's pass over the whole text. Options are Google Benchmark's (--benchmark_filter=...,\n"
    "--benchmark_repetitions=N, ...). Exit codes: 0 done, 2 bad arguments.\n";

QString generatedNote() {
    QString text;
    for (int i = 0; i < 5000; ++i) {
        switch (i % 25) {
            case 0:
                text += QStringLiteral("# Section %1 of the note\n").arg(i / 25);
                break;
            case 1:
                text += QStringLiteral(
                            "Some **bold** words, *italic* ones and `code` with a [link](https://example.org/%1).\n")
                            .arg(i);
                break;
            case 2:
                text += QStringLiteral("- [ ] a task to do before the %1th meeting\n").arg(i);
                break;
            case 3:
                text += QStringLiteral("- [x] done already, with ~~struck~~ text\n");
                break;
            case 4:
                text += QStringLiteral("  - nested bullet with $x^2 + y^2 = %1$ in it\n").arg(i);
                break;
            case 5:
                text += QStringLiteral("| cell %1 | cell two | cell three |\n").arg(i);
                break;
            case 6:
                text += QStringLiteral("> a quoted line with some words in it, number %1\n").arg(i);
                break;
            case 7:
                text += QStringLiteral("```cpp\n");
                break;
            case 8:
                text += QStringLiteral("int main() { return %1; } // the answer\n").arg(i);
                break;
            case 9:
                text += QStringLiteral("const char* s = \"a string\"; if (x) return 'c';\n");
                break;
            case 10:
                text += QStringLiteral("```\n");
                break;
            case 11:
                text += QStringLiteral("---\n");
                break;
            case 12:
                text += QStringLiteral("> [!NOTE] a callout with a remark\n");
                break;
            default:
                text += QStringLiteral("Prose line %1 with ![image](att://r%1) in it.\n")
                            .arg(i);
                break;
        }
    }
    return text;
}

const QString& note() {
    static const QString text = generatedNote();
    return text;
}

void BM_FirstFullPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();  // the document itself is not the styling's cost
        QTextDocument doc;
        doc.setPlainText(note());
        state.ResumeTiming();
        SourceHighlighter highlighter(&doc);  // styles every block
        benchmark::DoNotOptimize(doc.lastBlock().userState());
    }
    state.counters["bytes"] = double(note().toUtf8().size());
    state.counters["lines"] = double(note().count(QLatin1Char('\n')));
}
BENCHMARK(BM_FirstFullPass)->Unit(benchmark::kMillisecond);

void BM_OneKeystroke(benchmark::State& state) {
    QTextDocument doc;
    doc.setPlainText(note());
    SourceHighlighter highlighter(&doc);
    const int middle = doc.blockCount() / 2 + 13;  // a prose line
    QTextCursor cursor(doc.findBlockByNumber(middle));
    cursor.movePosition(QTextCursor::EndOfBlock);
    bool add = true;
    for (auto _ : state) {
        if (add)
            cursor.insertText(QStringLiteral("x"));
        else
            cursor.deletePreviousChar();
        add = !add;
    }
}
BENCHMARK(BM_OneKeystroke)->Unit(benchmark::kMicrosecond);

void BM_EngineWholeText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(markdown::styleMarkdownText(note()).size());
}
BENCHMARK(BM_EngineWholeText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "source_styling_benchmark: bad argument %s (see --help)\n", argv[1]);
        return 2;
    }
    // Styling needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
