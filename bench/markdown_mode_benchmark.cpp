// markdown_mode_benchmark: the round trip between the rich editor and the Markdown source mode
// over the editor pane benchmark's note.
//
//   markdown_mode_benchmark [--blocks N] [--callgrind]
//
// Builds the rich editor from the note's Markdown (default 5,000 root blocks, about 1.6 MB)
// in a window and reports, on standard output: the Markdown read back into a complete rich
// document (from the editor's construction until its whole node list is there), the export of
// that document to Markdown, and whether a second export is byte-identical to the first. With
// --callgrind only the first export runs instrumented: run it as
//   valgrind --tool=callgrind --instr-atstart=no markdown_mode_benchmark --callgrind
// and read the instruction count ("Collected") as a guard that does not move with the load.
// Run with QT_QPA_PLATFORM=offscreen or on a display; exit 2 on bad arguments, 1 when the
// second export differs.

#include "spine_note.h"
#include "config/s.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <cstdio>

#include <valgrind/callgrind.h>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: markdown_mode_benchmark [--blocks N] [--callgrind]\n"
    "  --blocks N    root blocks of the generated note (default 5000, at least 10)\n"
    "  --callgrind   instrument only the first export (run under valgrind --tool=callgrind\n"
    "                --instr-atstart=no)\n"
    "exit: 0 done, 1 the second export differs, 2 bad arguments\n";

int fail(const QString& message) {
    std::fprintf(stderr, "markdown_mode_benchmark: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int blocks = 5000;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--callgrind")) {
            callgrind = true;
            continue;
        }
        bool ok = i + 1 < argc;
        const int value = ok ? QString::fromLocal8Bit(argv[i + 1]).toInt(&ok) : 0;
        if (a == QLatin1String("--blocks") && ok && value >= 10)
            blocks = value;
        else
            return fail(QStringLiteral("bad option %1 (see --help)").arg(a));
        ++i;
    }
    QApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    const QString markdown = bench::spineNoteMarkdown(blocks);
    std::printf("note: %d root blocks asked, %.2f MB of Markdown\n", blocks, double(markdown.toUtf8().size()) / (1024.0 * 1024.0));

    QWidget window;
    window.resize(1000, 760);
    window.show();
    auto* controller = new rich::WysController(&window);
    rich::RichDocEditorConfig c;
    c.controller = controller;
    c.initialMarkdown = markdown;
    QElapsedTimer clock;
    clock.start();
    auto* editor = new rich::RichDocEditor(std::move(c), &window);
    editor->setGeometry(window.rect());
    editor->show();
    // Complete: the whole node list is there (a long text is read behind a placeholder first).
    std::optional<std::vector<kit::NodePtr>> nodes;
    while (!(nodes = controller->getDocumentNodes()) || nodes->size() < 10) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 120000) return fail(QStringLiteral("the document did not finish loading in 2 minutes"));
    }
    const double readMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("Markdown to a complete rich document: %.1f ms (%zu nodes; bound 1500)\n", readMs, nodes->size());

    clock.restart();
    if (callgrind) CALLGRIND_START_INSTRUMENTATION;
    const QString first = controller->exportMarkdownNow(false);
    if (callgrind) {
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT("export");
    }
    const double exportMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("rich document to Markdown: %.1f ms (%.2f MB; bound 300)\n", exportMs, double(first.toUtf8().size()) / (1024.0 * 1024.0));
    const QString second = controller->exportMarkdownNow(false);
    const bool same = first.toUtf8() == second.toUtf8();
    std::printf("second export byte-identical: %s (sha256 %s)\n", same ? "yes" : "NO",
                QCryptographicHash::hash(first.toUtf8(), QCryptographicHash::Sha256).toHex().left(16).constData());
    delete editor;
    return same ? 0 : 1;
}
