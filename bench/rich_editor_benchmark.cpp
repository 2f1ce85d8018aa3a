// rich_editor_benchmark: the rich editor on a large generated note (see generated_note.h).
//
//   rich_editor_benchmark [--keys N] [--block I] [--lined]
//
// Reports, on standard output: draft map to first paint and to an editable document;
// keystroke to the end of the next paint for N characters (default 200) typed in block I
// (default 2,500), as median, 95th percentile and maximum, with the inline completion's idle
// timer restarted by every key and the block gutter in place; a 1,000-chunk answer streamed
// into the AI suggestion panel over the editor, each chunk painted (ms a chunk, and the
// editor's paints meanwhile); one block moved down and back
// 20 times, each with its forced snapshot and draft (median and maximum); an unforced draft tick after one
// edit (median of 20); and the memory the undo history adds over 100 one-character edits,
// each followed by a snapshot; keystrokes inside a wiki link, a web link and next to a
// formula of paragraphs that hold all three, with the typing rules and the wiki-link repair
// at work (one key every 20 ms, so repairs run between keys); a selection dragged across 200
// blocks (one block every 5 ms): the toolbar updates it costs and the editor builds; and a
// paste of a 1 MB HTML article (2,000 paragraphs, 50
// tables with merged cells, 50 images served by a loopback stub) into block I: the time until
// its nodes are in, and the longest the UI thread kept a 10 ms probe timer waiting meanwhile;
// literal searches of the find panel over the whole note (median and maximum of 15 each).
// With --table-scroll only this runs: a note holding a 1,000 x 10 table scrolled through from
// top to bottom, 40 px a frame, each frame painted at once; the frame times as median, 95th
// percentile and maximum, and the most table rows one frame drew.
// With --paste-markdown N only this runs: N lines of Markdown (headings, paragraphs with
// formats and links, lists) pasted into a short note, and the longest gap of the UI thread
// from the paste until its blocks are in and a second has passed (the drafts and layout after
// it); --trace-gaps MS prints each gap above MS to stderr with its start on the monotonic clock.
// With --diagrams only this runs: a note of 20 diagram blocks between paragraphs, rendered by a
// stand-in backend that answers one picture at once (the editor's cost, not a renderer's): draft
// map to first paint and to every picture shown, then one block in split view and N keys typed
// into its code field, each to the end of the field's next paint (median, p95, maximum).
// Run with QT_QPA_PLATFORM=offscreen or on a display.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QFileInfo>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

#include "bench_page.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "config/s.h"
#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/table_node.h"
#include "generated_note.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/editor/block_move_engine.h"
#include "widgets/rich_doc_editor/block_drag_support.h"
#include "widgets/rich_doc_editor/inline_completion.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/table/table_block_widget.h"
#include "core/diagram/diagram_render_backend.h"
#include "core/diagram/service/diagram_render_service.h"
#include "widgets/blocks/diagram/diagram_builder.h"
#include "widgets/blocks/diagram/diagram_surface.h"

#include <QBuffer>
#include <QPlainTextEdit>

using namespace skerrow;
using namespace skerrow::rich;

namespace {

const char* const kUsage =
    "usage: rich_editor_benchmark [--keys N] [--block I] [--lined]\n"
    "       rich_editor_benchmark --paste-markdown N [--trace-gaps MS]\n"
    "       rich_editor_benchmark --table-scroll\n"
    "       rich_editor_benchmark --diagrams [--keys N]\n"
    "  --keys N    characters typed for the keystroke figures (default 200)\n"
    "  --block I   the block typed into (default 2500)\n"
    "  --lined     on ruled paper (rules under every line)\n"
    "  --paste-markdown N  only a paste of N lines of Markdown: the UI thread's longest gap\n"
    "  --trace-gaps MS     with it, each gap above MS to stderr (start on the monotonic clock)\n"
    "  --table-scroll      only a scroll through a 1,000 x 10 table: frame times\n"
    "  --diagrams          only a note of 20 diagrams: first paint, keys typed in one in split view\n";

int fail(const QString& message) {
    std::fprintf(stderr, "rich_editor_benchmark: %s\n", qPrintable(message));
    return 2;
}

double rssMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Stats {
    double median, p95, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {0, 0, 0};
    return {v[v.size() / 2], v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))], v.back()};
}

// Runs the events until the editor's next layout has painted.
void awaitPaint(RichDocEditor& editor) {
    bool painted = false;
    editor.view().afterLayout([&] { painted = true; });
    while (!painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The editor at its benchmark size, shown and painted once.
void showPainted(RichDocEditor& editor) {
    editor.resize(900, 700);
    editor.show();
    awaitPaint(editor);
}

// Presses the i-th letter (a to z in turn) on the target, runs the events until painted() holds,
// then releases it; the milliseconds from the press until then. afterPress runs right after the press.
template <typename Painted, typename AfterPress>
double letterToPaint(QWidget* target, int i, Painted&& painted, AfterPress&& afterPress) {
    const QString ch(QChar('a' + i % 26));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, ch);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, ch);
    QElapsedTimer t;
    t.start();
    QApplication::sendEvent(target, &press);
    afterPress();
    while (!painted()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QApplication::sendEvent(target, &release);
    return ms;
}

// A letter typed into the editor's view, to the end of the next paint.
double keyToPaint(RichDocEditor& editor, int i) {
    bool painted = false;
    return letterToPaint(
        &editor.view(), i, [&] { return painted; }, [&] { editor.view().afterLayout([&] { painted = true; }); });
}

// A web page of about 1 MB: paragraphs with inline formats and links, tables with a merged
// header cell, and images on the given server.
QString articleHtml(int port, int paragraphs, int tables) {
    static const char* const words[] = {"skerry", "harbour", "lantern", "tide", "gull", "north", "quiet", "stone",
                                        "salt", "rope", "window", "morning", "ledger", "ink", "paper", "island"};
    quint32 seed = 777;
    auto word = [&] {
        seed = seed * 1664525u + 1013904223u;
        return QString::fromLatin1(words[(seed >> 8) % 16]);
    };
    QString html = QStringLiteral("<html><body><h1>An article</h1>");
    const int every = std::max(1, paragraphs / std::max(1, tables));
    for (int p = 0; p < paragraphs; ++p) {
        html += QStringLiteral("<p>");
        for (int w = 0; w < 70; ++w) {
            if (w == 10) html += QStringLiteral("<b>") + word() + QStringLiteral("</b> ");
            else if (w == 30) html += QStringLiteral("<a href=\"https://example.org/%1\">").arg(p) + word() + QStringLiteral("</a> ");
            else html += word() + QLatin1Char(' ');
        }
        html += QStringLiteral("</p>");
        if (p % every == every - 1 && p / every < tables) {
            const int t = p / every;
            html += QStringLiteral("<h2>Table %1</h2><table><tr><th rowspan=\"2\">Place</th><th colspan=\"2\">High water</th></tr>"
                                   "<tr><th>Morning</th><th>Evening</th></tr>").arg(t);
            for (int r = 0; r < 6; ++r)
                html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>").arg(word()).arg(r * 1.5).arg(r * 2.5);
            html += QStringLiteral("</table><p><img src=\"http://127.0.0.1:%1/img%2.png\" alt=\"chart %2\"></p>").arg(port).arg(t);
        }
    }
    return html + QStringLiteral("</body></html>");
}

// Answers every GET with a small PNG, as a picture server on loopback would.
class ImageStub {
public:
    ImageStub() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    static const QByteArray png = QByteArray::fromHex(
                        "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082");
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                             QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
                    s->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

// N lines of Markdown in groups of seven: a heading, a paragraph with a bold run and a link,
// two list items, and the blank lines between them.
QString markdownLines(int lines) {
    QString md;
    for (int i = 0, g = 0; i < lines; ++g) {
        const QString group[] = {QStringLiteral("## Section %1").arg(g), QString(),
                                 QStringLiteral("The tide of **morning %1** stands at the [north pier](https://example.org/%1).").arg(g),
                                 QString(), QStringLiteral("- lantern %1").arg(g), QStringLiteral("- harbour %1").arg(g), QString()};
        for (const QString& l : group) {
            if (i++ >= lines) break;
            md += l + QLatin1Char('\n');
        }
    }
    return md;
}

int runMarkdownPaste(int lines, int traceGapsMs) {
    RichDocEditorConfig config;
    config.initialMarkdown = QStringLiteral("Start\n");
    RichDocEditor editor(config);
    showPainted(editor);
    editor.view().setFocus();
    const kit::NodePtr first = editor.bodyNodes().front();
    editor.composer().setSelection(kit::DocumentSelection::collapsed(editor.document().endOf(first)));
    QApplication::processEvents();
    kit::ClipboardContent content;
    content.plainText = markdownLines(lines);
    int pastedNodes = -1;
    QString handler;
    QObject::connect(&editor.clipboard(), &EditorClipboard::pasted, [&](const QString& h, int n) {
        handler = h;
        pastedNodes = n;
    });
    bench::GapMeter gaps(traceGapsMs);
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    editor.clipboard().pasteContent(content);
    while (pastedNodes < 0 && clock.elapsed() < 60'000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    const double inMs = double(clock.nsecsElapsed()) / 1e6;
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 1000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    const double worst = gaps.stopMs();
    for (const bench::GapMeter::Gap& g : gaps.takeTraced())
        std::fprintf(stderr, "gap start %.3f ms length %.1f ms\n", g.startMs, g.lengthMs);
    std::printf("paste of %d lines of Markdown (%lld characters; %s, %d nodes; note now %d blocks): blocks in after %.1f ms; "
                "longest UI-thread gap until 1 s later %.1f ms\n",
                lines, qlonglong(content.plainText.size()), qPrintable(handler), pastedNodes, int(editor.bodyNodes().size()),
                inMs, worst);
    return handler == QLatin1String("MarkdownTextPaste") ? 0 : 1;
}

// A note with a 1,000 x 10 table scrolled through, one painted frame per 40 px.
// One picture for every source, at once.
class StandInBackend final : public diagram::DiagramRenderBackend {
public:
    StandInBackend() {
        QImage image(640, 360, QImage::Format_ARGB32);
        image.fill(QColor(0x3B, 0x82, 0xF6));
        QBuffer buffer(&png_);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QString name() const override { return QStringLiteral("stand-in"); }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<diagram::DiagramRenderResult> render(QString, std::optional<json::Object>) override {
        diagram::DiagramRenderResult r;
        r.backend = name();
        r.png = png_;
        r.width = 320;
        r.height = 180;
        r.scale = 2;
        co_return r;
    }

private:
    QByteArray png_;
};

// Counts the paints of a widget.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

int runDiagrams(int keys) {
    ScopedLocalization l10n(QStringLiteral("en"));  // the edit view's texts
    diagram::DiagramRenderService service({std::make_shared<StandInBackend>()});
    QString markdown = QStringLiteral("Diagrams of the harbour\n\n");
    for (int i = 0; i < 20; ++i)
        markdown += QStringLiteral("Paragraph %1 before the diagram.\n\n```mermaid\ngraph TD\n    A%1[Start] --> B%1{Tide}\n"
                                   "    B%1 -->|high| C%1[Sail]\n    B%1 -->|low| D%1[Wait]\n```\n\n").arg(i);
    doc::NodeIdSource ids;
    DocumentSideTables side;
    kit::Document source(nodesFromMarkdown(markdown, ids, side));
    const QString draftText = DraftAssembler(side).assemble(source, true)->text;
    RichDocEditorConfig config;
    config.initialMarkdown = markdown;
    config.initialDraftMap = std::make_shared<const json::Object>(json::parseObject(draftText));
    config.initialDraftJson = draftText;
    config.diagramService = &service;
    QElapsedTimer clock;
    clock.start();
    RichDocEditor editor(config);
    showPainted(editor);
    const double firstPaint = double(clock.nsecsElapsed()) / 1e6;
    // Every block laid out, every picture in.
    auto& layout = editor.view().documentLayout();
    std::vector<DiagramSurface*> surfaces;
    for (int round = 0; round < 2000; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        editor.flushAfterFrame();
        layout.ensureLaidOut(0, layout.totalHeight() + 1);
        surfaces.clear();
        for (const auto& n : editor.bodyNodes())
            if (auto* c = dynamic_cast<DiagramBlockComponent*>(layout.componentOf(n->id())); c && c->surface()) surfaces.push_back(c->surface());
        if (surfaces.size() == 20 && std::all_of(surfaces.begin(), surfaces.end(), [](DiagramSurface* s) { return s->showsPicture(); })) break;
    }
    const double allShown = double(clock.nsecsElapsed()) / 1e6;
    if (surfaces.size() != 20) return fail(QStringLiteral("%1 diagram blocks built, not 20").arg(surfaces.size()));
    std::printf("diagrams: draft map to first paint %.1f ms; to all 20 pictures shown %.1f ms\n", firstPaint, allShown);

    DiagramSurface* typing = surfaces[10];
    editor.scrollToBlock(typing->nodeId(), 0);
    typing->switchState(DiagramViewState::split);
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        editor.flushAfterFrame();
    }
    QPlainTextEdit* field = typing->codeField();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    PaintWatch watch;
    field->viewport()->installEventFilter(&watch);
    std::vector<double> perKey;
    for (int i = 0; i < keys; ++i) {
        const int before = watch.paints;
        perKey.push_back(letterToPaint(field, i, [&] { return watch.paints != before; }, [] {}));
    }
    const Stats k = stats(perKey);
    std::printf("diagrams: keystroke in a split view's code to its next paint (%d keys): median %.3f ms, p95 %.3f ms, "
                "max %.3f ms\n", keys, k.median, k.p95, k.max);
    return 0;
}

int runTableScroll() {
    RichDocEditorConfig config;
    config.initialMarkdown = QStringLiteral("Tides of the year\n\nafter\n");
    RichDocEditor editor(config);
    editor.resize(900, 700);
    editor.show();
    QApplication::processEvents();
    if (!editor.isMounted()) return fail(QStringLiteral("the editor did not start"));
    // A 1,000 x 10 table of numbers, the last column a formula over its row.
    QVTableNode::Rows cells(1000, std::vector<kit::AttributedText>(10));
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 10; ++c)
            cells[std::size_t(r)][std::size_t(c)] = kit::AttributedText(
                r == 0 ? QStringLiteral("h%1").arg(c)
                       : c == 9 ? QStringLiteral("=SUM(A%1:I%1)").arg(r + 1) : QString::number(r * 10 + c));
    editor.kitEditor().execute(kit::InsertNodeAfterRequest{editor.bodyNodes().front()->id(),
                                                           QVTableNode::create(QStringLiteral("tides"), std::move(cells))});
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        editor.flushAfterFrame();
    }
    auto* table = editor.view().viewport()->findChild<TableBlockWidget*>();
    if (!table) return fail(QStringLiteral("no table block in the note"));
    QScrollBar* bar = editor.view().verticalScrollBar();
    std::vector<double> frames;
    int mostRows = 0;
    for (int y = 0; y <= bar->maximum(); y += 40) {
        QElapsedTimer t;
        t.start();
        bar->setValue(y);
        editor.view().viewport()->repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        if (table->isVisible() && table->visibleRegion().boundingRect().height() > 0)
            mostRows = std::max(mostRows, table->rowsLaidOut());
    }
    const Stats f = stats(frames);
    std::printf("table scroll (1,000 x 10, %d frames of 40 px): median %.3f ms, p95 %.3f ms, max %.3f ms; "
                "at most %d table rows drawn in a frame\n",
                int(frames.size()), f.median, f.p95, f.max, mostRows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    int keys = 200, block = 2500, pasteLines = 0, traceGaps = 0;
    bool lined = false, tableScroll = false, diagrams = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--lined") {
            lined = true;
            continue;
        }
        if (a == "--diagrams") {
            diagrams = true;
            continue;
        }
        if (a == "--table-scroll") {
            tableScroll = true;
            continue;
        }
        bool ok = i + 1 < argc;
        const int value = ok ? QString::fromLocal8Bit(argv[i + 1]).toInt(&ok) : 0;
        if (a == "--keys" && ok && value > 0) keys = value;
        else if (a == "--paste-markdown" && ok && value > 0) pasteLines = value;
        else if (a == "--trace-gaps" && ok && value > 0) traceGaps = value;
        else if (a == "--block" && ok && value >= 0) block = value;
        else return fail(QStringLiteral("bad option %1 (see --help)").arg(a));
        ++i;
    }
    QApplication app(argc, argv);
    if (traceGaps > 0 && pasteLines == 0) return fail(QStringLiteral("--trace-gaps goes with --paste-markdown"));
    if (pasteLines > 0) return runMarkdownPaste(pasteLines, traceGaps);
    if (tableScroll) return runTableScroll();
    if (diagrams) return runDiagrams(keys);

    // The note's draft, as the pane hands it over.
    // Three paragraphs with a wiki link, a web link and a formula close the note.
    QString markdown = bench::generatedNoteMarkdown();
    for (int i = 0; i < 3; ++i)
        markdown += QStringLiteral("\n\nSee [[Harbour Ledger]] and https://example.org/tides/north for the chart, "
                                   "where $x^2 + y^2$ holds for the tide of morning %1.\n")
                        .arg(i);
    doc::NodeIdSource ids;
    DocumentSideTables side;
    kit::Document source(nodesFromMarkdown(markdown, ids, side));
    const QString draftText = DraftAssembler(side).assemble(source, true)->text;
    const json::Object draftMap = json::parseObject(draftText);
    std::printf("note: %d nodes, %lld characters of Markdown, draft %lld KB\n", source.nodeCount(),
                qlonglong(markdown.size()), qlonglong(draftText.size() / 1024));
    if (block >= source.nodeCount()) return fail(QStringLiteral("--block %1: the note has %2 blocks").arg(block).arg(source.nodeCount()));

    RichDocEditorConfig config;
    config.lined = lined;
    config.initialMarkdown = markdown;
    config.initialDraftMap = std::make_shared<const json::Object>(draftMap);
    config.initialDraftJson = draftText;
    config.onImportAttachment = [](QString path) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("att://") + QFileInfo(path).fileName();
    };
    // The inline completion's idle timer runs on every key (a provider that is never reached:
    // keys come faster than its 1.5 s), and the gutter is in place.
    AiService::instance().setChatProvider(
        OpenAiCompatibleProvider::create({QStringLiteral("http://127.0.0.1:9/v1"), {}, QStringLiteral("none")}));
    config.aiEnabled = true;
    config.ai.ghostText = true;
    config.ai.service = serviceEditorAi();
    QElapsedTimer clock;
    clock.start();
    RichDocEditor editor(config);
    showPainted(editor);
    const double firstPaint = double(clock.nsecsElapsed()) / 1e6;
    while (editor.isAsyncLoading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    editor.view().viewport()->update();
    awaitPaint(editor);
    const double interactive = double(clock.nsecsElapsed()) / 1e6;
    std::printf("draft map to first paint: %.1f ms; to an editable document: %.1f ms (%d blocks)\n", firstPaint,
                interactive, int(editor.bodyNodes().size()));

    // Keystrokes in block I.
    editor.view().setFocus();
    const auto body = editor.bodyNodes();
    int target = block;
    while (target < int(body.size()) && !body[std::size_t(target)]->hasText()) ++target;
    const QString id = body[std::size_t(target)]->id();
    editor.scrollToBlock(id, 0);
    editor.composer().setSelection(kit::DocumentSelection::collapsed(
        kit::DocumentPosition::text(id, body[std::size_t(target)]->text()->length() / 2)));
    QApplication::processEvents();
    std::vector<double> perKey;
    for (int i = 0; i < keys; ++i) perKey.push_back(keyToPaint(editor, i));
    const Stats k = stats(perKey);
    std::printf("keystroke to end of next paint (%d keys in block %d; ghost-text timer %s, gutter %s): median %.3f ms, "
                "p95 %.3f ms, max %.3f ms\n",
                keys, target, editor.inlineCompletion().idleTimerActive() ? "running" : "idle",
                editor.blockDrag().gutter() ? "shown" : "none", k.median, k.p95, k.max);
    // Keystrokes while ghost text streams: after each key a suggestion shows at the caret and takes
    // five chunks, each painted before the next; the next key removes it and is typed. The editor's
    // paints outside the ghost line are counted (none expected).
    {
        struct Paints : QObject {
            int count = 0;
            QRect allowed;
            int outside = 0;
            bool watching = false;  // between a chunk and its paint
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() != QEvent::Paint) return false;
                ++count;
                if (watching && !allowed.isNull() && !allowed.contains(static_cast<QPaintEvent*>(e)->rect())) ++outside;
                return false;
            }
        } ghostPaints, editorPaints;
        std::vector<double> ghostKeys, chunks;
        InlineCompletion& ic = editor.inlineCompletion();
        for (int i = 0; i < keys; ++i) {
            ghostKeys.push_back(keyToPaint(editor, i));
            ic.showAtCursor(QStringLiteral(" and"));
            QLabel* label = ic.ghost().label();
            if (!label) continue;
            QApplication::processEvents();
            label->installEventFilter(&ghostPaints);
            editorPaints.allowed = label->geometry().united(editor.view().caretRectInViewport().toAlignedRect()).adjusted(-2, -2, 2, 2);
            editor.view().viewport()->installEventFilter(&editorPaints);
            for (int c = 0; c < 5; ++c) {
                const int before = ghostPaints.count;
                const QString shownBefore = label->text();
                QElapsedTimer chunk;
                chunk.start();
                editorPaints.watching = true;
                ic.ghost().updateText(ic.ghost().text() + QStringLiteral(" w"));
                editorPaints.allowed = label->geometry().united(editor.view().caretRectInViewport().toAlignedRect()).adjusted(-2, -2, 2, 2);
                // A chunk past the line's room changes nothing drawn: nothing to wait for.
                if (label->text() != shownBefore)
                    while (ghostPaints.count == before && chunk.elapsed() < 60'000)
                        QApplication::processEvents(QEventLoop::AllEvents, 5);
                editorPaints.watching = false;
                chunks.push_back(double(chunk.nsecsElapsed()) / 1e6);
            }
            editor.view().viewport()->removeEventFilter(&editorPaints);
            label->removeEventFilter(&ghostPaints);
        }
        const Stats gk = stats(ghostKeys);
        const Stats gc = stats(chunks);
        std::printf("keystroke with ghost text streaming (%d keys, 5 chunks after each): key to paint median %.3f ms, "
                    "p95 %.3f ms (bound 16 ms); chunk to paint median %.3f ms, p95 %.3f ms; editor paints outside the "
                    "ghost line %d\n",
                    keys, gk.median, gk.p95, gc.median, gc.p95, editorPaints.outside);
    }
    editor.inlineCompletion().dismiss();
    AiService::instance().setChatProvider(nullptr);

    // A 1,000-chunk answer streamed into the AI suggestion panel over the editor, each chunk
    // painted before the next; the editor's own paints meanwhile are counted (none expected).
    {
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter, panelPaints;
        auto stream = std::make_shared<AiTextStream>();
        auto panel = showAiSuggestionPanel(AiWritingAction::rewrite, editor.view().mapToGlobal(QPoint(100, 80)), Qt::black, {},
                                           editor.view().overlayHost(), Qt::white, stream, std::nullopt);
        QElapsedTimer fade;
        fade.start();
        while (panel->panel()->opacity() < 1.0 && fade.elapsed() < 60'000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        editor.view().viewport()->installEventFilter(&counter);
        QWidget* answer = panel->panel()->answerView()->viewport();
        answer->installEventFilter(&panelPaints);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000; ++i) {
            const int before = panelPaints.paints;
            stream->push(QStringLiteral("word%1 ").arg(i));
            // The chunk is drawn before the next comes.
            while (panelPaints.paints == before && t.elapsed() < 60'000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double perChunk = double(t.nsecsElapsed()) / 1e6 / 1000.0;
        editor.view().viewport()->removeEventFilter(&counter);
        answer->removeEventFilter(&panelPaints);
        stream->finish();
        std::printf("AI panel: 1,000 chunks streamed: %.3f ms a chunk (bound 2 ms); answer paints %d, editor paints "
                    "meanwhile %d\n",
                    perChunk, panelPaints.paints, counter.paints);
        panel->dismiss();
        QApplication::processEvents();
    }

    // One block moved down and back, each with its forced snapshot and the draft emitted at once.
    {
        const QString moving = editor.bodyNodes()[std::size_t(target)]->id();
        int drafts = 0;
        auto conn = QObject::connect(&editor, &RichDocEditor::draftEmitted, [&](const QString& why) {
            if (why == BlockMoveEngine::kTag) ++drafts;
        });
        std::vector<double> moves;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            BlockMoveEngine::moveBlocks(editor.blockDrag().moveContext(), {moving}, i % 2 == 0 ? 1 : -1, std::nullopt);
            moves.push_back(double(t.nsecsElapsed()) / 1e6);
            QApplication::processEvents();
        }
        QObject::disconnect(conn);
        const Stats m = stats(moves);
        std::printf("block move with its snapshot and forced draft (%d moves, %d drafts, %d blocks): median %.3f ms, "
                    "max %.3f ms\n",
                    int(moves.size()), drafts, int(editor.bodyNodes().size()), m.median, m.max);
    }

    // Literal searches over the whole note (text, table cells, collapsible blocks), as the find
    // field runs them on every change: a common word, a phrase and a word that is nowhere.
    qlonglong searched = 0;
    for (const kit::NodePtr& n : editor.bodyNodes())
        if (n->hasText()) searched += n->text()->length();
    for (const QString& query : {QStringLiteral("harbour"), QStringLiteral("salt rope"), QStringLiteral("zqxj")}) {
        std::vector<double> runs;
        int count = 0;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            count = editor.find().findAll(query, false);
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const Stats f = stats(runs);
        std::printf("literal find \"%s\" over the note (%lld characters in text blocks, plus cells and folds): %d matches, "
                    "median %.2f ms, max %.2f ms\n",
                    qPrintable(query), searched, count, f.median, f.max);
    }

    // An unforced draft tick after one edit (past the typing pause).
    std::vector<double> ticks;
    for (int i = 0; i < 20; ++i) {
        editor.insertTextAtCaret(QStringLiteral("x"));
        QThread::msleep(DraftEmissionTimer::kTypingPauseMs + 20);
        QElapsedTimer t;
        t.start();
        editor.draftTimer().tick();
        ticks.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Stats d = stats(ticks);
    std::printf("unforced draft tick after one edit: median %.3f ms, max %.3f ms\n", d.median, d.max);

    // Undo memory over 100 one-character edits, each a snapshot of its own.
    editor.history().push(QStringLiteral("formatting"), true);
    const double before = rssMb();
    const double heapBefore = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
    for (int i = 0; i < 100; ++i) {
        editor.insertTextAtCaret(QStringLiteral("y"));
        editor.history().push(QStringLiteral("formatting"), true);
    }
    const double after = rssMb();
    const double heapAfter = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
    std::printf("undo history after 100 one-character edits: %d snapshots, heap in use +%.1f MB, resident +%.1f MB\n",
                editor.history().undoCount(), heapAfter - heapBefore, after - before);

    // Keystrokes inside links and next to formulas, the typing rules and the repair at work.
    {
        std::vector<QString> linkParagraphs;
        for (const kit::NodePtr& n : editor.bodyNodes())
            if (n->hasText() && n->text()->text().contains(QLatin1String("example.org/tides"))) linkParagraphs.push_back(n->id());
        if (linkParagraphs.size() != 3) return fail(QStringLiteral("the link paragraphs were not read (%1)").arg(linkParagraphs.size()));
        AutomaticSpans& spans = editor.formattingTools().automaticSpans();
        const int rulesBefore = spans.rulesApplied(), repairsBefore = spans.repairsApplied();
        const int checksBefore = spans.repairsChecked();
        std::vector<double> linkKeys;
        const int perPlace = std::max(1, keys / 3);
        // Where to type: inside the wiki link's text, inside the web link, right after the formula.
        auto placeOf = [&](const kit::AttributedText& t, int which) {
            const QString s = t.text();
            if (which == 0) {
                for (const kit::Span& sp : t.spans())
                    if (sp.attribution.id() == QLatin1String("wiki_link")) return sp.start + 3;
            } else if (which == 1) {
                const int at = s.indexOf(QLatin1String("example.org"));
                if (at >= 0) return at + 4;
            } else {
                const int at = s.indexOf(kit::kPlaceholderChar);
                if (at >= 0) return at + 1;
            }
            return -1;
        };
        for (int which = 0; which < 3; ++which) {
            const QString pid = linkParagraphs[std::size_t(which)];
            const kit::NodePtr p = editor.document().nodeById(pid);
            const int at = placeOf(*p->text(), which);
            if (at < 0) return fail(QStringLiteral("paragraph %1 lacks its link or formula").arg(which));
            editor.scrollToBlock(pid, 0);
            editor.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(pid, at)));
            QApplication::processEvents();
            for (int i = 0; i < perPlace; ++i) {
                QElapsedTimer t;
                t.start();
                linkKeys.push_back(keyToPaint(editor, i));
                while (t.elapsed() < 20) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
            }
        }
        const Stats l = stats(linkKeys);
        std::printf("keystroke to end of next paint inside links and formulas (%d keys; %d wiki-link repairs ran, %d "
                    "changed a link; %d typing rules applied): median %.3f ms, p95 %.3f ms, max %.3f ms\n",
                    int(linkKeys.size()), spans.repairsChecked() - checksBefore, spans.repairsApplied() - repairsBefore,
                    spans.rulesApplied() - rulesBefore, l.median, l.p95, l.max);
    }

    // A selection dragged across 200 blocks: the toolbar follows it without rebuilding the editor.
    {
        const auto nodes = editor.bodyNodes();
        int from = std::min(block, int(nodes.size()) - 400);
        while (from < int(nodes.size()) && !nodes[std::size_t(from)]->hasText()) ++from;
        const QString baseId = nodes[std::size_t(from)]->id();
        editor.scrollToBlock(baseId, 0);
        QApplication::processEvents();
        SelectionToolbar& toolbar = editor.formattingTools().toolbar();
        std::vector<qint64> updates;
        QElapsedTimer dragClock;
        auto conn = QObject::connect(&toolbar, &SelectionToolbar::toolbarChanged, [&](const QString& what) {
            if (what != QLatin1String("hidden")) updates.push_back(dragClock.elapsed());
        });
        const int buildsBefore = editor.buildCount();
        const int rebuildsBefore = toolbar.rebuildCount();
        dragClock.start();
        int dragged = 0;
        for (int i = from + 1; dragged < 200 && i < int(nodes.size()); ++i) {
            const kit::NodePtr& n = nodes[std::size_t(i)];
            const kit::DocumentPosition end = n->hasText() ? kit::DocumentPosition::text(n->id(), n->text()->length())
                                                           : editor.document().endOf(n);
            editor.composer().setSelection(kit::DocumentSelection{kit::DocumentPosition::text(baseId, 0), end});
            ++dragged;
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 5) QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const qint64 dragMs = dragClock.elapsed();
        // The pointer rests: the last report arrives after the range delay.
        QElapsedTimer rest;
        rest.start();
        while (rest.elapsed() < 400) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(conn);
        int worstWindow = 0;
        for (std::size_t i = 0; i < updates.size(); ++i) {
            int inWindow = 0;
            for (std::size_t j = i; j < updates.size() && updates[j] - updates[i] < 100; ++j) ++inWindow;
            worstWindow = std::max(worstWindow, inWindow);
        }
        std::printf("selection dragged across %d blocks in %lld ms: %d toolbar updates (at most %d in any 100 ms), "
                    "%d toolbar rebuilds, %d editor builds\n",
                    dragged, qlonglong(dragMs), int(updates.size()), worstWindow, toolbar.rebuildCount() - rebuildsBefore,
                    editor.buildCount() - buildsBefore);
        editor.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(baseId, 0)));
        QApplication::processEvents();
    }

    // A web article pasted at the caret, its images fetched from loopback.
    ImageStub stub;
    kit::ClipboardContent article;
    article.html = articleHtml(stub.port(), 2000, 50);
    article.plainText = QStringLiteral("An article");
    const int nodesBefore = int(editor.bodyNodes().size());
    int pastedNodes = -1;
    QString handler;
    QObject::connect(&editor.clipboard(), &EditorClipboard::pasted, [&](const QString& h, int n) {
        handler = h;
        pastedNodes = n;
    });
    QElapsedTimer probeClock;
    qint64 lastProbe = 0;
    double longestWait = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        longestWait = std::max(longestWait, double(now - lastProbe) / 1e6 - 10.0);
        lastProbe = now;
    });
    QElapsedTimer pasteClock;
    pasteClock.start();
    probeClock.start();
    probe.start(10);
    editor.clipboard().pasteContent(article);
    // The paste's own first step (snapshot, clipboard checks) counts as a wait too.
    longestWait = std::max(longestWait, double(probeClock.nsecsElapsed() - lastProbe) / 1e6 - 10.0);
    while (pastedNodes < 0 && pasteClock.elapsed() < 60'000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double pasteMs = double(pasteClock.nsecsElapsed()) / 1e6;
    probe.stop();
    std::printf("paste of a %lld KB HTML article (%s, %d nodes; note %d -> %d blocks): %.1f ms; longest UI wait %.1f ms\n",
                qlonglong(article.html.toUtf8().size() / 1024), qPrintable(handler), pastedNodes, nodesBefore,
                int(editor.bodyNodes().size()), pasteMs, std::max(0.0, longestWait));
    return pastedNodes > 0 ? 0 : 1;
}
