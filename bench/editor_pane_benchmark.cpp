// editor_pane_benchmark: the editor pane over a large vault note.
//
//   editor_pane_benchmark [--blocks N] [--keys K] [--block I]
//
// Makes a vault in a temporary folder (a random password) with one note of N root blocks
// (default 5,000: paragraphs of about 400 characters, bullet and numbered lists, headings and
// a table; about 1.6 MB of text), closes it, opens it again and shows the note in the real
// pane in a window. Reports, on standard output: the pane built to its editor's first layout,
// to the whole document laid out and to its blocks written for the drafts (words counted), and
// the longest a 10 ms probe timer waited on the UI thread meanwhile; then K characters (default 200) typed by key events into root block I
// (default the middle one): per key, past the typing pause, the draft timer's tick through
// the pane's intake and the automatic undo snapshot's capture (median, 95th percentile and
// maximum), and the probe's longest wait from a tick to the next events. Run with
// QT_QPA_PLATFORM=offscreen or on a display; exit 2 on bad arguments.

#include "bench_page.h"
#include "config/app_settings.h"
#include "config/s.h"
#include "pane_entry.h"
#include "platform/app_paths.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "spine_note.h"
#include "ui/editor_pane/editor_pane.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: editor_pane_benchmark [--blocks N] [--keys K] [--block I]\n"
    "  --blocks N   root blocks of the generated note (default 5000, at least 10)\n"
    "  --keys K     characters typed for the typing figures (default 200)\n"
    "  --block I    the root block typed into (default the middle one)\n";

int fail(const QString& message) {
    std::fprintf(stderr, "editor_pane_benchmark: %s\n", qPrintable(message));
    return 2;
}

struct Stats {
    double median, p95, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {0, 0, 0};
    return {v[v.size() / 2], v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))], v.back()};
}


// The longest a 10 ms timer waited beyond its period, between start() and the reading.
class Probe : public QObject {
public:
    Probe() {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    void start() {
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // The longest gap between two firings (or since the last one), in ms.
    double worst() {
        const double now = double(clock_.nsecsElapsed()) / 1e6;
        timer_.stop();
        return std::max(worst_, now - last_);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, worst_ = 0;
};

void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    int blocks = 5000, keys = 200, block = -1;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool ok = i + 1 < argc;
        const int value = ok ? QString::fromLocal8Bit(argv[i + 1]).toInt(&ok) : 0;
        if (a == QLatin1String("--blocks") && ok && value >= 10) blocks = value;
        else if (a == QLatin1String("--keys") && ok && value > 0) keys = value;
        else if (a == QLatin1String("--block") && ok && value >= 0) block = value;
        else return fail(QStringLiteral("bad option %1 (see --help)").arg(a));
        ++i;
    }
    if (block >= blocks) return fail(QStringLiteral("--block %1: the note has %2 root blocks").arg(block).arg(blocks));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("no temporary folder"));
    AppPaths::setAppDataDirOverride(dir.filePath(QStringLiteral("app")));
    S::load(QLocale(QStringLiteral("en")));
    const QString vault = dir.filePath(QStringLiteral("vault"));
    const QString password = uuidV4();
    const QString markdown = bench::spineNoteMarkdown(blocks);

    QString noteId;
    try {
        std::shared_ptr<VaultSession> made = bench::openBenchSession(vault, password);
        notes::CreateRequest request;
        request.title = QStringLiteral("Harbour ledger");
        request.markdown = markdown;
        request.options.kind = QStringLiteral("note");
        noteId = waitForTask(made->notes().create(std::move(request))).noteId;
        waitForTask(made->close());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot make the vault: ") + errorText(e));
    }
    std::printf("note: %d root blocks asked, %lld characters of Markdown (%.2f MB as UTF-8)\n", blocks,
                qlonglong(markdown.size()), double(markdown.toUtf8().size()) / (1024.0 * 1024.0));

    std::shared_ptr<VaultSession> session = bench::openBenchSession(vault, password);
    const std::shared_ptr<NoteEntry> note = bench::paneEntry(*session, vault, noteId);
    if (!note) return fail(QStringLiteral("the note is not in the reopened vault"));

    AppSettings settings;
    settings = settings.copyWith({.previewMode = QStringLiteral("wysiwyg")});
    QWidget window;
    window.resize(1000, 760);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    // Built: the pane made, its first document chosen and read, the editor's first blocks laid out.
    Probe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    EditorPane::Inputs inputs;
    inputs.settings = [settings] { return settings; };
    inputs.session = session;
    auto* pane = new EditorPane(note, std::move(inputs), &window);
    pane->setGeometry(window.rect());
    pane->show();
    auto loading = std::make_unique<QCoro::Task<void>>(pane->load());
    spinUntil([&] { return pane->richEditor() != nullptr; });
    rich::RichDocEditor* editor = pane->richEditor();
    bool laidOut = false;
    editor->view().afterLayout([&] { laidOut = true; });
    editor->view().viewport()->update();
    spinUntil([&] { return laidOut; });
    const double firstBlocks = double(clock.nsecsElapsed()) / 1e6;
    const int firstCount = int(editor->bodyNodes().size());
    spinUntil([&] { return !editor->isAsyncLoading(); });
    laidOut = false;
    editor->view().afterLayout([&] { laidOut = true; });
    editor->view().viewport()->update();
    spinUntil([&] { return laidOut; });
    const double whole = double(clock.nsecsElapsed()) / 1e6;
    // Then the blocks written and the words counted in slices, still part of the opening.
    spinUntil([&] { return !editor->isWarmingUp(); });
    const double warm = double(clock.nsecsElapsed()) / 1e6;
    const double loadGap = probe.worst();
    waitForTask(std::move(*loading));
    const int rootBlocks = int(editor->bodyNodes().size());
    std::printf("pane built to its editor's first layout (%d blocks in it): %.1f ms (bound 400)\n", firstCount, firstBlocks);
    std::printf("pane built to the whole document laid out (%d blocks): %.1f ms (bound 2000)\n", rootBlocks, whole);
    std::printf("pane built to the whole document's blocks written and words counted: %.1f ms\n", warm);
    std::printf("longest UI-thread wait of a 10 ms probe while loading: %.1f ms (bound 100)\n", loadGap);

    // Typing: each key, then its draft through the pane's intake and an automatic snapshot.
    const std::vector<kit::NodePtr> body = editor->bodyNodes();
    int target = block >= 0 ? std::min(block, int(body.size()) - 1) : int(body.size()) / 2;
    while (target < int(body.size()) && !body[std::size_t(target)]->hasText()) ++target;
    if (target >= int(body.size())) return fail(QStringLiteral("no text block to type into"));
    const QString id = body[std::size_t(target)]->id();
    editor->view().setFocus();
    editor->scrollToBlock(id, 0);
    editor->composer().setSelection(
        kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, body[std::size_t(target)]->text()->length() / 2)));
    QCoreApplication::processEvents();
    std::vector<double> drafts, snapshots;
    double typingGap = 0;
    for (int i = 0; i < keys; ++i) {
        const QString ch(QChar('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        QApplication::sendEvent(&editor->view(), &press);
        QApplication::sendEvent(&editor->view(), &release);
        // Past the typing pause, the draft timer's own tick: the changed blocks written into
        // the draft, which the pane's intake takes.
        QThread::msleep(rich::DraftEmissionTimer::kTypingPauseMs + 20);
        probe.start();  // the pause itself is no wait of the UI thread's
        QElapsedTimer t;
        t.start();
        editor->draftTimer().tick();
        drafts.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        // The typing snapshot's work, taken now rather than after the 2 s spacing.
        editor->history().push(QStringLiteral("autoSnapshot"), true);
        snapshots.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        typingGap = std::max(typingGap, probe.worst());
    }
    const Stats d = stats(drafts), s = stats(snapshots);
    std::printf("draft through the pane's intake per key (%d keys in block %d): median %.2f ms, p95 %.2f ms, max %.2f ms "
                "(bound p95 20)\n",
                keys, target, d.median, d.p95, d.max);
    std::printf("automatic undo snapshot per key: median %.2f ms, p95 %.2f ms, max %.2f ms (bound p95 30)\n", s.median,
                s.p95, s.max);
    std::printf("longest UI-thread wait of a 10 ms probe after a key (the pause before its tick left out): %.1f ms\n",
                typingGap);

    try {
        waitForTask(pane->flushSaveChainAsync());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "editor_pane_benchmark: the last write failed: %s\n", qPrintable(errorText(e)));
    }
    delete pane;
    waitForTask(session->close());
    AppPaths::setAppDataDirOverride({});
    return 0;
}
