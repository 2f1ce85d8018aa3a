// math_benchmark: the formula typesetter's figures. 100 distinct formulas typeset on a warm
// page, a cache hit (peek), one inline paragraph laid out again after an answer (finding it in
// a note of 1,000 such paragraphs included), and the resident memory of the program and its
// page processes before the page starts and after the formulas.

#include "core/editor/model/document.h"
#include "core/editor/model/nodes.h"
#include "core/math/math_render_service.h"
#include "resident_memory.h"
#include "utils/wait_for.h"
#include "widgets/editor_kit/text_block_layout.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <cstdio>
#include <unistd.h>

using namespace skerrow;
using skerrow::bench::residentKb;

namespace {

const char* kUsage =
    "usage: math_benchmark [--formulas N]\n"
    "\n"
    "Starts the typesetting page, then times N distinct formulas (default 100) typeset on the warm\n"
    "page (asked together, as a note asks them), a cache hit (peek, per call), and one paragraph\n"
    "with inline formulas laid out again after an answer: finding the paragraphs that show the\n"
    "formula in a note of 1,000 of them and laying the one out (per paragraph). Prints resident\n"
    "memory (this process, and with the page's processes) before the page and after the formulas.\n"
    "Exit codes: 0 done, 1 the typesetter failed, 2 bad arguments.\n";


QString formula(int i) {
    static const QStringList shapes{QStringLiteral("\\frac{a_{%1}}{b+%1}"), QStringLiteral("\\sqrt{x^{%1}+y}"),
                                    QStringLiteral("\\sum_{k=1}^{%1} k^2"), QStringLiteral("\\int_0^{%1} e^{-t}\\,dt"),
                                    QStringLiteral("\\begin{pmatrix}%1&0\\\\0&1\\end{pmatrix}")};
    return shapes[i % shapes.size()].arg(i);
}

QCoro::Task<void> typesetAll(QStringList formulas, int& failed) {
    std::vector<QCoro::Task<MathTypesetPtr>> tasks;
    for (const QString& f : formulas) tasks.push_back(MathRenderService::shared().render(f, false));
    for (auto& t : tasks) {
        const MathTypesetPtr typeset = co_await t;
        if (!typeset->ok()) ++failed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int count = 100;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--formulas") && i + 1 < args.size() && (count = args[++i].toInt(&ok), ok) && count > 0 &&
            count <= 100'000)
            continue;
        std::fprintf(stderr, "math_benchmark: bad argument %s (see --help)\n", qPrintable(args[i]));
        return 2;
    }
    const auto before = residentKb();
    std::printf("resident before the page: %lld KB (with page processes: %lld KB)\n", before.first, before.second);

    QElapsedTimer timer;
    timer.start();
    if (!waitForTask(MathRenderService::shared().render(QStringLiteral("x"), false))->ok()) {
        std::fprintf(stderr, "math_benchmark: the typesetter failed\n");
        MathRenderService::releaseShared();
        return 1;
    }
    std::printf("page start and first formula: %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);

    QStringList formulas;
    for (int i = 0; i < count; ++i) formulas << formula(i);
    int failed = 0;
    timer.restart();
    waitForTask(typesetAll(formulas, failed));
    const double warm = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%d distinct formulas on the warm page: %.1f ms in total (%.2f ms each), %d failed\n", count, warm,
                warm / count, failed);

    constexpr int kPeeks = 200'000;
    timer.restart();
    int hits = 0;
    for (int i = 0; i < kPeeks; ++i) hits += MathRenderService::shared().peek(formulas[i % count], false) != nullptr;
    std::printf("peek hit: %.5f ms each (%d of %d hit)\n", double(timer.nsecsElapsed()) / 1e6 / kPeeks, hits, kPeeks);

    // A note of 1,000 paragraphs with two inline formulas each; one formula is answered.
    std::vector<kit::NodePtr> nodes;
    for (int i = 0; i < 1000; ++i) {
        kit::AttributedText text(QStringLiteral("Where \uFFFC holds and \uFFFC follows, the sum stays bounded."));
        text.insertPlaceholder(6, {QStringLiteral("math"), formulas[(2 * i) % count]});
        text.insertPlaceholder(18, {QStringLiteral("math"), formulas[(2 * i + 1) % count]});
        nodes.push_back(kit::ParagraphNode::create(QStringLiteral("p%1").arg(i), text));
    }
    const kit::Document document(nodes);
    const kit::PlaceholderRenderer placeholders = rich::inlineFormulaRenderer(QColor(0x22, 0x22, 0x22));
    constexpr int kRounds = 200;
    int laidOut = 0;
    timer.restart();
    for (int round = 0; round < kRounds; ++round) {
        const QSet<QString> keys{MathRenderService::keyOf(formulas[(7 * round) % count], false)};
        for (const QString& id : rich::blocksShowingFormulas(document, keys)) {
            kit::TextBlockInput input;
            input.text = *document.nodeById(id)->text();
            input.placeholders = placeholders;
            kit::TextBlockLayout layout(input);
            layout.layout(640);
            ++laidOut;
        }
    }
    std::printf("inline relayout after an answer: %.3f ms per paragraph (%d paragraphs, note of 1000)\n",
                double(timer.nsecsElapsed()) / 1e6 / std::max(1, laidOut), laidOut);

    const auto after = residentKb();
    std::printf("resident with the page: %lld KB (with page processes: %lld KB)\n", after.first, after.second);
    std::printf("cache: %d entries, %lld bytes\n", MathRenderService::shared().cachedCount(),
                MathRenderService::shared().cachedBytes());
    MathRenderService::releaseShared();
    return failed ? 1 : 0;
}
