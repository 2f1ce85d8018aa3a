// Editor kit timings in the real view, under a display (Xvfb) or offscreen:
//   typing one character into a 5,000-block document, from the key event to the
//   end of the repaint of the dirty region; the first layout and paint of a
//   5,000-block document; moving the caret to the end (Ctrl+End) and painting.
// Each benchmark reports the median and 95th percentile of its iterations in
// milliseconds as counters.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <benchmark/benchmark.h>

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
    Document doc{makeNodes(5000)};
    Composer composer;
    Editor editor{doc, composer};
    DocumentEditorView view{editor};
    Setup() {
        view.resize(1000, 800);
        view.show();
        view.setFocus();
        settle();
    }
};

void BM_TypeCharacter5000(benchmark::State& state) {
    Setup s;
    const NodePtr target = s.doc.nodeAt(3);
    s.composer.setSelection(DocumentSelection::collapsed(DocumentPosition::text(target->id(), 20)));
    settle();
    Samples samples;
    int typed = 0;
    for (auto _ : state) {
        // Keep the block from growing without end: every 40 characters start again.
        if (++typed % 40 == 0) {
            state.PauseTiming();
            s.editor.undo();
            s.composer.setSelection(DocumentSelection::collapsed(DocumentPosition::text(target->id(), 20)));
            settle();
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&s.view, &press);
        settle();  // the posted repaint of the dirty region runs here
        samples.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    samples.report(state);
}
BENCHMARK(BM_TypeCharacter5000)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_FirstLayout5000(benchmark::State& state) {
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
        samples.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        view.hide();
        settle();
        state.ResumeTiming();
    }
    samples.report(state);
}
BENCHMARK(BM_FirstLayout5000)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_CaretToEnd5000(benchmark::State& state) {
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh view each time, so the blocks near the end are not laid out yet.
        auto s = std::make_unique<Setup>();
        // The work of getting there; the glide adds its own designed 180 ms on top.
        s->view.setSmoothScrolling(false);
        s->composer.setSelection(DocumentSelection::collapsed(DocumentPosition::text(s->doc.nodeAt(0)->id(), 0)));
        settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&s->view, &press);
        settle();
        samples.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        if (s->composer.selection()->extent.nodeId != s->doc.nodeAt(4999)->id())
            state.SkipWithError("the caret did not reach the end");
        s.reset();
        state.ResumeTiming();
    }
    samples.report(state);
}
BENCHMARK(BM_CaretToEnd5000)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
