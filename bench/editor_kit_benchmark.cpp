// Editor kit timings in the real view, under a display (Xvfb) or offscreen. Each
// benchmark reports the median and 95th percentile of its iterations in milliseconds
// as counters (median_ms, p95_ms); a size argument is the document's block count.
//   TypeCharacter/N      one character typed in a block near the top, key event to repaint
//   FirstLayout          the first layout and paint of a 5,000-block document
//   CaretToEnd           Ctrl+End in a fresh view, with the paint
//   Enter/N, Merge/N     Enter in the middle of a block near the top; Backspace at a
//                        block's start merging it into the one before
//   Undo/N               Ctrl+Z of a one-character edit
//   SelectAllDelete/N    Ctrl+A then Delete
//   PasteLines/N         Ctrl+V of 20,000 lines of plain text at a caret near the top
//   UndoMemory/N         heap grown by 100 one-character edits, each its own undo step
//                        (undo_mb counter)
//   LongParagraphType    one character typed into a 189 KB paragraph
//   LongParagraphIdle    the caret breathing for a second in that paragraph: the share
//                        of one core it costs (cpu_percent counter)

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>

#include "widgets/editor_kit/editor_view.h"

using namespace skerrow::kit;

namespace {

std::vector<NodePtr> makeNodes(int count) {
    std::vector<NodePtr> nodes;
    nodes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("Block %1: the quick brown fox jumps over the lazy dog, again and again "
                                            "until the line wraps at least once in a normal window.")
                                 .arg(i);
        AttributedText t(text);
        t.addAttribution(Attribution::named(attr::bold), 0, 5);
        if (i % 5 == 1)
            nodes.push_back(ListItemNode::create(newNodeId(), ListType::ordered, t));
        else if (i % 5 == 2)
            nodes.push_back(TaskNode::create(newNodeId(), i % 2 == 0, t));
        else
            nodes.push_back(ParagraphNode::create(newNodeId(), t));
    }
    return nodes;
}

void settle() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct Samples {
    std::vector<double> ms;
    void report(benchmark::State& state) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    }
};

struct Setup {
    Document doc;
    Composer composer;
    Editor editor{doc, composer};
    DocumentEditorView view{editor};
    explicit Setup(int blocks = 5000) : Setup(makeNodes(blocks)) {}
    explicit Setup(std::vector<NodePtr> nodes) : doc(std::move(nodes)) {
        view.resize(1000, 800);
        view.show();
        view.setFocus();
        settle();
    }
    void place(int block, int offset) {
        composer.setSelection(DocumentSelection::collapsed(DocumentPosition::text(doc.nodeAt(block)->id(), offset)));
        settle();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
        QApplication::sendEvent(&view, &release);
    }
};

void BM_TypeCharacter(benchmark::State& state) {
    Setup s(int(state.range(0)));
    const NodePtr target = s.doc.nodeAt(3);
    s.place(3, 20);
    Samples samples;
    int typed = 0;
    for (auto _ : state) {
        // Keep the block from growing without end: every 40 characters start again.
        if (++typed % 40 == 0) {
            state.PauseTiming();
            s.editor.undo();
            s.place(s.doc.indexOf(target->id()), 20);
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        s.key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        settle();  // the posted repaint of the dirty region runs here
        samples.ms.push_back(msSince(t));
    }
    samples.report(state);
}
BENCHMARK(BM_TypeCharacter)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_FirstLayout(benchmark::State& state) {
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        auto nodes = makeNodes(5000);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        Document doc(std::move(nodes));
        Composer composer;
        Editor editor(doc, composer);
        DocumentEditorView view(editor);
        view.resize(1000, 800);
        view.show();
        view.viewport()->repaint();  // the first paint lays out the visible blocks
        samples.ms.push_back(msSince(t));
        state.PauseTiming();
        view.hide();
        settle();
        state.ResumeTiming();
    }
    samples.report(state);
}
BENCHMARK(BM_FirstLayout)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_CaretToEnd(benchmark::State& state) {
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh view each time, so the blocks near the end are not laid out yet.
        auto s = std::make_unique<Setup>();
        // The work of getting there; the glide adds its own designed 180 ms on top.
        s->view.setSmoothScrolling(false);
        s->place(0, 0);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s->key(Qt::Key_End, Qt::ControlModifier);
        settle();
        samples.ms.push_back(msSince(t));
        state.PauseTiming();
        if (s->composer.selection()->extent.nodeId != s->doc.nodeAt(4999)->id())
            state.SkipWithError("the caret did not reach the end");
        s.reset();
        state.ResumeTiming();
    }
    samples.report(state);
}
BENCHMARK(BM_CaretToEnd)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_Enter(benchmark::State& state) {
    Setup s(int(state.range(0)));
    s.place(5, 10);
    Samples samples;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.key(Qt::Key_Return);
        settle();
        samples.ms.push_back(msSince(t));
    }
    if (s.doc.nodeCount() != state.range(0) + int(state.iterations())) state.SkipWithError("Enter did not split");
    samples.report(state);
}
BENCHMARK(BM_Enter)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_Merge(benchmark::State& state) {
    Setup s(int(state.range(0)));
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh split of a paragraph near the top, merged back by Backspace at its start.
        s.editor.execute(SplitBlockRequest{DocumentPosition::text(s.doc.nodeAt(3)->id(), 10), {}});
        s.place(4, 0);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s.key(Qt::Key_Backspace);
        settle();
        samples.ms.push_back(msSince(t));
    }
    if (s.doc.nodeCount() != state.range(0)) state.SkipWithError("Backspace did not merge");
    samples.report(state);
}
BENCHMARK(BM_Merge)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_Undo(benchmark::State& state) {
    Setup s(int(state.range(0)));
    const NodePtr original = s.doc.nodeAt(5);
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        s.place(5, 10);
        s.key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        s.editor.history().breakTyping();
        settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s.key(Qt::Key_Z, Qt::ControlModifier);
        settle();
        samples.ms.push_back(msSince(t));
    }
    if (s.doc.nodeAt(5) != original) state.SkipWithError("undo did not undo");
    samples.report(state);
}
BENCHMARK(BM_Undo)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SelectAllDelete(benchmark::State& state) {
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Setup>(int(state.range(0)));
        s->place(0, 0);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s->key(Qt::Key_A, Qt::ControlModifier);
        s->key(Qt::Key_Delete);
        settle();
        samples.ms.push_back(msSince(t));
        state.PauseTiming();
        if (s->doc.nodeCount() != 1) state.SkipWithError("the document was not emptied");
        s.reset();
        state.ResumeTiming();
    }
    samples.report(state);
}
BENCHMARK(BM_SelectAllDelete)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PasteLines(benchmark::State& state) {
    QStringList lines;
    for (int i = 0; i < 20000; ++i) lines << QStringLiteral("Pasted line %1 with a few words in it").arg(i);
    const QString text = lines.join(QLatin1Char('\n'));
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Setup>(int(state.range(0)));
        s->place(5, 10);
        QGuiApplication::clipboard()->setText(text);
        settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s->key(Qt::Key_V, Qt::ControlModifier);
        settle();
        samples.ms.push_back(msSince(t));
        state.PauseTiming();
        if (s->doc.nodeCount() != state.range(0) + 19999) state.SkipWithError("the lines were not pasted");
        s.reset();
        state.ResumeTiming();
    }
    samples.report(state);
}
BENCHMARK(BM_PasteLines)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Setup>(int(state.range(0)));
        s->place(5, 10);
        s->key(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));  // the first edit's own allocations
        s->editor.history().breakTyping();
        settle();
        malloc_trim(0);
        const auto before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            s->place(5 + (i % 40) * 7, 10);  // different blocks, each edit its own step
            s->key(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
            s->editor.history().breakTyping();
        }
        settle();
        state.PauseTiming();
        state.counters["undo_mb"] = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        int steps = 0;
        while (s->editor.undo()) ++steps;
        if (steps != 101) state.SkipWithError("the edits were not each one undo step");
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoMemory)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<NodePtr> longParagraph() {
    QString text;
    for (int i = 0; text.size() < 189 * 1024; ++i)
        text += QStringLiteral("Word%1 of a very long paragraph that goes on and on without a break. ").arg(i);
    std::vector<NodePtr> nodes{ParagraphNode::create(newNodeId(), AttributedText(QStringLiteral("Before")))};
    nodes.push_back(ParagraphNode::create(newNodeId(), AttributedText(text)));
    nodes.push_back(ParagraphNode::create(newNodeId(), AttributedText(QStringLiteral("After"))));
    return nodes;
}

void BM_LongParagraphType(benchmark::State& state) {
    Setup s(longParagraph());
    s.place(1, 5000);
    s.view.scrollToPosition(s.composer.selection()->extent, ScrollMode::jump);
    settle();
    Samples samples;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        settle();
        samples.ms.push_back(msSince(t));
    }
    samples.report(state);
}
BENCHMARK(BM_LongParagraphType)->Unit(benchmark::kMillisecond)->Iterations(60);

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_LongParagraphIdle(benchmark::State& state) {
    Setup s(longParagraph());
    s.place(1, 5000);
    s.view.scrollToPosition(s.composer.selection()->extent, ScrollMode::jump);
    settle();
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        idle.exec();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_LongParagraphIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
