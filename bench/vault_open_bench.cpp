// vault_open_bench: the real home page opening an existing vault, timed from the accepted password.
//
//   vault_open_bench --vault DIR --password-file FILE [--restore-tab] [--settle MS]
//
// Starts the main window's page in a fresh profile with DIR as the last used vault, enters the
// password from the first line of FILE on the unlock screen (nothing is typed) and prints one
// JSON line, times in ms since the unlock button was pressed (the key derivation, the hand-over
// and the cross-fade included):
//   listPaintMs       the note list's first paint with rows, on the notes screen
//   derivedReadyMs    the derived index loaded or rebuilt ("derivedRebuilt" tells which)
//   linkIndexReadyMs  the wiki-link index in place
//   tabPaintMs        the restored tab's first paint (with --restore-tab: the vault's first note
//                     is the last session's tab; else the note opened by the first list)
//   rssAtListMb, rssSettledMb  resident memory at the list's paint and MS later (default 10000);
//                      heapAtListMb, heapFreeAtListMb the allocator's bytes in use and free at the list
//   heapSettledMb      the allocator's bytes in use then (the rest of rssSettledMb is code, maps
//                      and freed memory kept); heapFreeSettledMb what it holds free then
//   rssAnonSettledMb, rssFileSettledMb  rssSettledMb split into anonymous memory and mapped files
//   searchTextMb, searchHeldMb  the derived index's note texts as UTF-8, and the bytes its search
//                      entries hold for them (deflated) at the settled reading; -1 before it is in
//   filesChanged      files of the vault written or removed during the run (the vault's own
//                     start-up bookkeeping included)
// A figure that never came within two minutes (--wait) is -1. Run it twice on a new vault: the first
// opening builds the derived index that the next ones load.
//
// Exit codes: 0 done, 1 failed, 2 bad input, 3 wrong password.

#include "bench_backups.h"
#include "bench_password.h"
#include "resident_memory.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/derived/derived_service.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/session/knowledge_service.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/editor_area.h"
#include "widgets/dialogs/vault_screens.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "utils/encoding.h"
#include "utils/heap_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "utils/log.h"
#include "utils/wait_for.h"
#include "widgets/dialogs/password_form.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace skerrow;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;

const char* const kUsage =
    "usage: vault_open_bench --vault DIR --password-file FILE [--restore-tab] [--settle MS] [--wait S]\n"
    "                        [--trace] [--exit-at-reading] [--mappings]\n"
    "  --vault DIR          an existing vault (bench/vault_bench --vault DIR --notes N makes one)\n"
    "  --password-file FILE the vault password on its first line\n"
    "  --restore-tab        the vault's first note is the last session's open tab\n"
    "  --settle MS          how long after the list's paint the resident memory is read again\n"
    "                       (0 to 120000, default 10000)\n"
    "  --wait S             how long the derived and link indexes are waited for after the list\n"
    "                       (10 to 3600 s, default 120; a first opening of a big vault on a busy\n"
    "                       machine needs more)\n"
    "  --trace              the program's log lines, in ms since the accepted password, to stderr\n"
    "  --mappings           at the settled reading, the resident memory by mapping to stderr\n"
    "                       (\"mapping <MB> <path or [heap], [stack], [anonymous]>\", largest first)\n"
    "  --exit-at-reading    exit right after the line, tearing nothing down (under heaptrack, what\n"
    "                       it calls leaked is what was live at the settled reading)\n"
    "Prints one JSON line of times in ms since the accepted password (see the source's head).\n";

int fail(const QString& message, int code) {
    std::fprintf(stderr, "vault_open_bench: %s\n", qPrintable(message));
    return code;
}

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The allocator's bytes in use (not what it keeps freed), to tell live data from fragmentation.
double heapInUseMb() {
#if defined(__GLIBC__)
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// Bytes the allocator holds free (resident or not): what a trim could hand back at most.
double heapFreeMb() {
#if defined(__GLIBC__)
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.fordblks) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// One "Name:   N kB" line of /proc/self/status, in MB (RssAnon: the heap and stacks; RssFile: code).
double statusMb(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2) return -1;
    return fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Size and time of change of every file under the folder, one line each ("path size time",
// the path relative to the folder) in one block of UTF-8: held through the run, a table of the
// paths would add a few MB of the tool's own to the program's readings.
QByteArray fileStamps(const QString& folder) {
    QByteArray out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        out += root.relativeFilePath(info.filePath()).toUtf8() + ' ' + QByteArray::number(info.size()) + ' ' +
               QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
    }
    out.squeeze();
    return out;
}

// Path -> "size time" of a block fileStamps made.
QHash<QByteArray, QByteArray> stampTable(const QByteArray& stamps) {
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray& line : stamps.split('\n')) {
        const qsizetype time = line.lastIndexOf(' ');
        const qsizetype size = time > 0 ? line.lastIndexOf(' ', time - 1) : -1;
        if (size > 0) out.insert(line.left(size), line.mid(size + 1));
    }
    return out;
}

// The first id of a note file in the vault's notes folder.
QString firstNoteId(const QString& vault) {
    QStringList files = QDir(QDir(vault).filePath(QStringLiteral("notes"))).entryList({QStringLiteral("*.enc")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) return {};
    QString id = files.front();
    for (const char* suffix : {".json.enc", ".md.enc", ".enc"})
        if (id.endsWith(QLatin1String(suffix))) return id.chopped(int(qstrlen(suffix)));
    return id;
}

bool isInside(const QObject* o, const QObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// Watches the paints of the window: the list's first one with rows, and the open pane's first
// once its note has loaded.
class PaintWatch : public QObject {
public:
    PaintWatch(HomePage& home, const QElapsedTimer& accepted) : home_(home), accepted_(accepted) {}
    qint64 listMs = -1;
    qint64 tabMs = -1;
    double rssAtList = -1;
    double heapAtList = -1;
    double heapFreeAtList = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && accepted_.isValid() && watched->isWidgetType()) {
            if (listMs < 0 && home_.screen() == HomePage::Screen::notes && home_.noteModel()->rowCount() > 0 &&
                home_.noteListPanel() && watched == home_.noteListPanel()->view()->viewport()) {
                listMs = accepted_.elapsed();
                rssAtList = residentMb();
                heapAtList = heapInUseMb();
                heapFreeAtList = heapFreeMb();
            }
            EditorPane* pane = home_.editorArea() ? home_.editorArea()->activePane() : nullptr;
            if (tabMs < 0 && listMs >= 0 && pane && pane->isLoaded() && isInside(watched, pane))
                tabMs = accepted_.elapsed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HomePage& home_;
    const QElapsedTimer& accepted_;
};

struct Page {
    CredentialStore store{QStringLiteral("skerrow-notes-bench-") + uuidV4()};
    SettingsService settings{store};
    NotesApp app{settings};
    QMainWindow window;
    std::unique_ptr<QCoro::Task<void>> launched;
    Page() {
        window.resize(1200, 800);
        app.build();
        app.setMainWindow(&window);
        window.show();
    }
    HomePage& home() { return *app.homePage(); }
};

bool trace = false;
bool exitAtReading = false;
bool printMappings = false;
int indexWaitMs = 120000;

int run(const QString& vault, const QString& password, bool restoreTab, int settleMs) {
    const QString id = firstNoteId(vault);
    if (id.isEmpty()) return fail(QStringLiteral("the vault has no notes: ") + vault, kExitBadInput);
    waitForTask(VaultRegistry().setLastUsed(vault));
    Page page;
    // The backup 10 s after the list runs as the program's does, into the run's own folder.
    waitForTask(page.app.loadAppSettings());
    AppSettings settings = withBenchBackups(page.app.settings());
    if (restoreTab) {
        const QString nominal = QDir(vault).filePath(QStringLiteral("notes/") + id + QStringLiteral(".md.enc"));
        settings = settings.copyWith({.enableMultiTab = true, .openedNotePaths = QStringList{nominal}, .lastActiveTabIndex = 0});
    }
    page.app.updateFullSettings(settings);
    HomePage& home = page.home();
    page.launched = std::make_unique<QCoro::Task<void>>(home.bootstrapOnLaunch());
    if (!spinUntil([&] { return home.unlockScreen() != nullptr; }, 120000))
        return fail(QStringLiteral("no unlock screen for ") + vault, kExitFailed);
    PasswordForm* form = home.unlockScreen()->form();

    // From the press of the unlock button on, as a user's Return: the key derivation, the
    // hand-over and the cross-fade are inside the figures.
    QElapsedTimer accepted;
    PaintWatch watch(home, accepted);
    qApp->installEventFilter(&watch);
    std::atomic<bool> rebuilt{false}, loaded{false};
    const int sink = log::addSink([&](const QString& line) {
        if (line.contains(QLatin1String("[DerivedService] Rebuild completed"))) rebuilt = true;
        if (line.contains(QLatin1String("[DerivedService] Loaded index"))) loaded = true;
        if (trace && accepted.isValid())
            std::fprintf(stderr, "trace %6lld ms  %s\n", (long long)accepted.elapsed(), qPrintable(line.left(160)));
    });
    // The link index is the session's: listened to once the session is open, before the list's
    // scan starts its rebuild.
    qint64 linkMs = -1;
    int links = -1;
    std::weak_ptr<VaultSession> linkSession;
    const auto watchLinks = [&] {
        if (links >= 0) return;
        std::shared_ptr<VaultSession> s = home.windowVault().session();
        if (!s || !s->isOpen()) return;
        linkSession = s;
        links = s->knowledge().addListener([&] {
            if (linkMs < 0 && accepted.isValid()) linkMs = accepted.elapsed();
        });
    };
    // On disk through the run: at 50,000 notes the table was a few MB of the readings.
    QTemporaryFile stamps;
    if (!stamps.open() || stamps.write(fileStamps(vault)) < 0 || !stamps.flush())
        return fail(QStringLiteral("cannot keep the vault's file stamps: ") + stamps.errorString(), kExitFailed);

    form->field()->setText(password);
    accepted.start();
    form->unlockButton()->click();
    qint64 derivedMs = -1;
    const auto derivedReady = [&] {
        watchLinks();
        std::shared_ptr<VaultSession> s = home.windowVault().session();
        if (derivedMs < 0 && s && (rebuilt || loaded) && s->derived().isInitialized() && !s->derived().isRebuilding())
            derivedMs = accepted.elapsed();
        return derivedMs >= 0;
    };
    if (!spinUntil(
            [&] {
                derivedReady();
                if (home.unlockScreen() && !home.unlockScreen()->form()->field()->text().isEmpty()) return false;
                return watch.listMs >= 0 || (accepted.isValid() && accepted.elapsed() > 120000);
            },
            180000) ||
        watch.listMs < 0) {
        if (home.unlockScreen()) return fail(QStringLiteral("the password did not open the vault"), kExitWrongPassword);
        return fail(QStringLiteral("the note list did not show"), kExitFailed);
    }
    spinUntil([&] { return derivedReady() && linkMs >= 0 && watch.tabMs >= 0; }, indexWaitMs);
    const qint64 settleFrom = watch.listMs;
    spinUntil([&] { return accepted.elapsed() >= settleFrom + settleMs; }, settleMs + 1000);
    const double rssSettled = residentMb();
    const double heapSettled = heapInUseMb();
    const double heapFreeSettled = heapFreeMb();
    const double anonSettled = statusMb("RssAnon");
    const double fileSettled = statusMb("RssFile");
    if (printMappings)
        for (const auto& [name, kb] : bench::residentKbByMapping())
            if (kb >= 512) std::fprintf(stderr, "mapping %.1f %s\n", double(kb) / 1024.0, qPrintable(name));
    double searchText = -1, searchHeld = -1;
    if (std::shared_ptr<VaultSession> s = home.windowVault().session(); s && s->derived().isInitialized()) {
        qint64 text = 0, held = 0;
        for (const auto& [id, entry] : s->derived().index().search) {
            text += entry.textBytes();
            held += entry.heldBytes();
        }
        searchText = double(text) / (1024.0 * 1024.0);
        searchHeld = double(held) / (1024.0 * 1024.0);
    }
    qApp->removeEventFilter(&watch);
    log::removeSink(sink);
    if (std::shared_ptr<VaultSession> s = linkSession.lock(); s && links >= 0) s->knowledge().removeListener(links);

    stamps.seek(0);
    const QHash<QByteArray, QByteArray> was = stampTable(stamps.readAll());
    const QHash<QByteArray, QByteArray> now = stampTable(fileStamps(vault));
    int changed = 0;
    for (auto it = was.cbegin(); it != was.cend(); ++it)
        if (now.value(it.key()) != it.value()) {
            ++changed;
            std::fprintf(stderr, "changed: %s\n", it.key().constData());
        }
    const int rows = home.noteModel()->rowCount();
    std::printf("{\"notes\":%d,\"listPaintMs\":%lld,\"derivedReadyMs\":%lld,\"derivedRebuilt\":%s,"
                "\"linkIndexReadyMs\":%lld,\"tabPaintMs\":%lld,\"rssAtListMb\":%.1f,\"heapAtListMb\":%.1f,"
                "\"heapFreeAtListMb\":%.1f,\"rssSettledMb\":%.1f,"
                "\"heapSettledMb\":%.1f,\"heapFreeSettledMb\":%.1f,\"rssAnonSettledMb\":%.1f,\"rssFileSettledMb\":%.1f,"
                "\"searchTextMb\":%.1f,\"searchHeldMb\":%.1f,\"settleMs\":%d,\"filesChanged\":%d}\n",
                rows, (long long)watch.listMs, (long long)derivedMs, rebuilt ? "true" : "false", (long long)linkMs,
                (long long)watch.tabMs, watch.rssAtList, watch.heapAtList, watch.heapFreeAtList, rssSettled, heapSettled, heapFreeSettled, anonSettled, fileSettled,
                searchText, searchHeld, settleMs, changed);
    std::fflush(stdout);
    // Nothing torn down: a heap profiler run over the tool reports what was live at the reading.
    if (exitAtReading) std::_Exit(0);
    if (std::shared_ptr<VaultSession> s = home.windowVault().session()) waitForTask(s->close());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    limitFreedMemoryKept();  // as the program does
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString vault, passwordFile;
    bool restoreTab = false;
    int settleMs = 10000;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--restore-tab")) {
            restoreTab = true;
            continue;
        }
        if (a == QLatin1String("--trace")) {
            trace = true;
            continue;
        }
        if (a == QLatin1String("--exit-at-reading")) {
            exitAtReading = true;
            continue;
        }
        if (a == QLatin1String("--mappings")) {
            printMappings = true;
            continue;
        }
        if (a != QLatin1String("--vault") && a != QLatin1String("--password-file") && a != QLatin1String("--settle") &&
            a != QLatin1String("--wait"))
            return fail(QStringLiteral("unknown option ") + a + QStringLiteral(" (see --help)"), kExitBadInput);
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value (see --help)"), kExitBadInput);
        const QString v = args[++i];
        if (a == QLatin1String("--vault")) {
            vault = v;
        } else if (a == QLatin1String("--password-file")) {
            passwordFile = v;
        } else if (a == QLatin1String("--wait")) {
            bool ok = false;
            const int seconds = v.toInt(&ok);
            if (!ok || seconds < 10 || seconds > 3600) return fail(QStringLiteral("--wait takes 10 to 3600 s"), kExitBadInput);
            indexWaitMs = seconds * 1000;
        } else {
            bool ok = false;
            settleMs = v.toInt(&ok);
            if (!ok || settleMs < 0 || settleMs > 120000)
                return fail(QStringLiteral("--settle takes 0 to 120000 ms"), kExitBadInput);
        }
    }
    if (vault.isEmpty() || passwordFile.isEmpty())
        return fail(QStringLiteral("give --vault DIR and --password-file FILE (see --help)"), kExitBadInput);
    if (!QFileInfo(vault).isDir()) return fail(QStringLiteral("not a folder: ") + vault, kExitBadInput);
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(passwordFile, problem);
    if (!password) return fail(problem, kExitBadInput);
    QTemporaryDir data;
    AppPaths::setAppDataDirOverride(data.filePath(QStringLiteral("app")));
    QDir().mkpath(data.filePath(QStringLiteral("app")));
    S::load(QLocale(QStringLiteral("en")));
    const int rc = run(QDir::cleanPath(QFileInfo(vault).absoluteFilePath()), *password, restoreTab, settleMs);
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
