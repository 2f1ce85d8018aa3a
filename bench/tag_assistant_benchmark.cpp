// tag_assistant_benchmark: the smart tag assistant's check on a large untagged note.
//
//   tag_assistant_benchmark [--blocks N] [--tags T] [--repeat R] [--mode rich|source]
//
// Makes a vault in a temporary folder (a random password) with one untagged note of N root
// blocks (default 5,000: paragraphs of about 400 characters, lists, headings and a table; about
// 1.6 MB of text) and T tags of its own (default 200; three of them named by words of the note),
// opens it again and shows the note in the real pane in a window. Waits for the assistant's own
// check, 8 s after the note shows (real time), then runs the check R more times (default 5) by
// hand (under callgrind, each is dumped on its own as "check by hand"). Reports, on standard
// output, for the timed check and for the repeats (median and maximum): the check's own time
// from its start to its proposals, and the longest a 10 ms probe timer waited on the UI thread
// meanwhile. No AI provider is configured. Run with QT_QPA_PLATFORM=offscreen or on a display;
// exit 2 on bad arguments.

#include "bench_page.h"
#include "config/app_settings.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "pane_entry.h"
#include "platform/app_paths.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "spine_note.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_smart_tags.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

// Under callgrind each check by hand is counted on its own (a dump per check); elsewhere no-ops.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: tag_assistant_benchmark [--blocks N] [--tags T] [--repeat R] [--mode rich|source]\n"
    "  --blocks N     root blocks of the generated untagged note (default 5000, at least 10)\n"
    "  --tags T       tags of the vault (default 200, at least 3)\n"
    "  --repeat R     checks run by hand after the timed one (default 5)\n"
    "  --mode M       the pane's mode: rich (default) or source\n";

int fail(const QString& message) {
    std::fprintf(stderr, "tag_assistant_benchmark: %s\n", qPrintable(message));
    return 2;
}

// A 10 ms timer that remembers the longest wait between two firings while armed.
class Probe : public QObject {
public:
    Probe() {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = ms();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
            if (onTick) onTick(now);
        });
        clock_.start();
    }
    void start() {
        worst_ = 0;
        last_ = ms();
        timer_.start();
    }
    double worst() {
        timer_.stop();
        return std::max(worst_, ms() - last_);
    }
    double ms() const { return double(clock_.nsecsElapsed()) / 1e6; }
    std::function<void(double)> onTick;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, worst_ = 0;
};

void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

struct Figure {
    double ownMs = 0;
    double gapMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int blocks = 5000, tags = 200, repeat = 5;
    bool rich = true;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return fail(QStringLiteral("%1 needs a value (see --help)").arg(a));
        const QString v = QString::fromLocal8Bit(argv[++i]);
        bool ok = false;
        const int value = v.toInt(&ok);
        if (a == QLatin1String("--blocks") && ok && value >= 10) blocks = value;
        else if (a == QLatin1String("--tags") && ok && value >= 3) tags = value;
        else if (a == QLatin1String("--repeat") && ok && value >= 0) repeat = value;
        else if (a == QLatin1String("--mode") && (v == QLatin1String("rich") || v == QLatin1String("source")))
            rich = v == QLatin1String("rich");
        else return fail(QStringLiteral("bad option %1 %2 (see --help)").arg(a, v));
    }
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
        // Three tags the note's words name, the rest named by nothing in it.
        const QStringList named{QStringLiteral("Lantern"), QStringLiteral("Tide"), QStringLiteral("Gull")};
        for (int t = 0; t < tags; ++t) {
            const QString name = t < 3 ? named[t] : QStringLiteral("topic%1").arg(t);
            waitForTask(made->tags().createTag(name, name));
        }
        waitForTask(made->close());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot make the vault: ") + errorText(e));
    }
    std::printf("note: %d root blocks, %lld characters of Markdown, untagged; %d tags in the vault; %s mode\n", blocks,
                qlonglong(markdown.size()), tags, rich ? "rich" : "source");

    std::shared_ptr<VaultSession> session = bench::openBenchSession(vault, password);
    // The source field shows the entry's text, as the note list reads it for the pane.
    const std::shared_ptr<NoteEntry> note = bench::paneEntry(*session, vault, noteId, rich ? QString() : markdown);
    if (!note) return fail(QStringLiteral("the note is not in the reopened vault"));

    AppSettings settings;
    settings = settings.copyWith({.previewMode = rich ? QStringLiteral("wysiwyg") : QStringLiteral("edit")});
    QWidget window;
    window.resize(1000, 760);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    EditorPane::Inputs inputs;
    inputs.settings = [settings] { return settings; };
    inputs.session = session;
    auto* pane = new EditorPane(note, std::move(inputs), &window);
    pane->setGeometry(window.rect());
    pane->show();
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    auto loading = std::make_unique<QCoro::Task<void>>(pane->load());
    if (rich) {
        spinUntil([&] { return pane->richEditor() != nullptr; });
        spinUntil([&] { return !pane->richEditor()->isAsyncLoading() && !pane->richEditor()->isWarmingUp(); });
    }
    waitForTask(std::move(*loading));
    PaneSmartTags& assistant = pane->smartTags();
    if (!assistant.firstCheckActive() && sinceOpen.elapsed() < PaneSmartTags::kFirstCheckMs)
        spinUntil([&] { return assistant.firstCheckActive() || sinceOpen.elapsed() > 1000; });
    std::printf("note shown in %.0f ms\n", double(sinceOpen.elapsed()));
    Probe probe;
    std::optional<Figure> timed;
    int shown = 0;
    if (!assistant.firstCheckActive()) {
        // A machine this slow (a profiler) reaches the 8 s before the note has loaded.
        std::printf("the assistant's own check ran while the note was loading: no timed figure\n");
        spinUntil([&] { return !assistant.checking(); });
    } else {
        // The timed check: from the probe's last tick while the timer was still armed to its
        // first tick with the proposals in.
        double lastArmed = 0, shownAt = -1;
        probe.onTick = [&](double now) {
            if (assistant.firstCheckActive()) lastArmed = now;
            else if (shownAt < 0 && assistant.visible() && !assistant.checking()) shownAt = now;
        };
        spinUntil([&] { return sinceOpen.elapsed() > PaneSmartTags::kFirstCheckMs - 300; });
        probe.start();
        QElapsedTimer limit;
        limit.start();
        spinUntil([&] { return shownAt >= 0 || limit.elapsed() > 30000; });
        const double timedGap = probe.worst();
        if (shownAt < 0) return fail(QStringLiteral("the assistant showed no proposals within 30 s"));
        timed = Figure{shownAt - lastArmed, timedGap};
        shown = int(assistant.recommendations().size());
    }

    std::vector<Figure> repeats;
    for (int r = 0; r < repeat; ++r) {
        spinUntil([&] { return !assistant.checking(); });
        QCoreApplication::processEvents();
        probe.onTick = nullptr;
        probe.start();
        const double start = probe.ms();
        CALLGRIND_ZERO_STATS;
        waitForTask(assistant.checkAndShowTagAssistant());
        CALLGRIND_DUMP_STATS_AT("check by hand");
        const double own = probe.ms() - start;
        QCoreApplication::processEvents();
        repeats.push_back({own, probe.worst()});
    }

    if (timed)
        std::printf("timed check (8 s after the note showed): %.1f ms to its %d proposals; longest UI-thread wait of a "
                    "10 ms probe: %.1f ms\n",
                    timed->ownMs, shown, timed->gapMs);
    if (!repeats.empty()) {
        std::vector<double> own, gap;
        for (const Figure& f : repeats) {
            own.push_back(f.ownMs);
            gap.push_back(f.gapMs);
        }
        std::sort(own.begin(), own.end());
        std::sort(gap.begin(), gap.end());
        std::printf("checks by hand (%d): own time median %.1f ms, max %.1f ms; longest UI-thread wait median %.1f ms, "
                    "max %.1f ms\n",
                    repeat, own[own.size() / 2], own.back(), gap[gap.size() / 2], gap.back());
    }
    std::printf("proposals:");
    for (const TagRecommendation& r : assistant.recommendations())
        std::printf(" %s (%.2f, %s)", qPrintable(r.tagId), r.confidence, qPrintable(r.source));
    std::printf("\n");

    try {
        waitForTask(pane->flushSaveChainAsync());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tag_assistant_benchmark: the last write failed: %s\n", qPrintable(errorText(e)));
    }
    delete pane;
    waitForTask(session->close());
    AppPaths::setAppDataDirOverride({});
    return 0;
}
