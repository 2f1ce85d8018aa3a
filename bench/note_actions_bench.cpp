// note_actions_bench: times the note menu's heavy actions on an existing vault (for example one
// made by "vault_bench --notes 10000"): duplicating a note that carries attachments (document,
// every attachment read and stored again under the copy's key, one index save) and making a
// new note the way Ctrl+N does before the editor opens it (the note and its index record
// written). Prints one JSON line: the vault's note count, the attachment count and size, and
// per round the milliseconds of each action; the median of each too.
//
// Then the main window's page opens the vault (its password typed on the unlock screen) and
// each round presses Ctrl+N: the time until the editor shows the new note, and whether the
// note's write was still running then; and, for comparison, the order of writing first: the
// note written, the list scanned again, then the note opened. The load average is printed too.
//
//   note_actions_bench --vault DIR --password-file FILE [--attachments N] [--kb K] [--rounds R]
//                      [--no-editor]
//
// The source note and every copy stay in the vault (it is a bench vault). Exit codes: 0 done,
// 1 failed, 2 bad input, 3 wrong password.

#include "bench_page.h"
#include "config/s.h"
#include "main/home_page.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "services/notes/note_creation_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/note_flows.h"
#include "ui/editor_pane/editor_pane.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/seeded_random.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThreadPool>

#include <cstdio>
#include <optional>
#include <vector>

using namespace skerrow;
using namespace skerrow::bench;

namespace {

const char* const kUsage =
    "usage: note_actions_bench --vault DIR --password-file FILE [--attachments N] [--kb K] [--rounds R] [--no-editor]\n"
    "  N attachments of K KiB each on the duplicated note (default 20 of 64), R rounds (default 3);\n"
    "  --no-editor skips the rounds of Ctrl+N in the main window's page\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "note_actions_bench: %s\n", qPrintable(message));
    return code;
}

struct Options {
    QString vault;
    QString passwordFile;
    int attachments = 20;
    int kb = 64;
    int rounds = 3;
    bool editor = true;
};

// Whether the active pane shows a note other than these, loaded.
bool editorShowsNew(HomePage& home, const QSet<QString>& before) {
    EditorPane* pane = home.pane();
    return pane && pane->isLoaded() && !before.contains(pane->note().id());
}

QSet<QString> knownIds(HomePage& home) {
    QSet<QString> ids;
    for (const auto& r : home.windowVault().session()->store().records()) ids.insert(r.id);
    if (EditorPane* pane = home.pane()) ids.insert(pane->note().id());
    return ids;
}

// The page on the vault, Ctrl+N pressed each round; adds its figures to out.
void editorRounds(const Options& o, const QString& password, json::Object& out) {
    PageOnVault page(o.vault, password);
    HomePage& home = page.home();
    QMainWindow& window = page.window();
    spinUntil([] { return false; }, 500);

    std::vector<double> ctrlN;
    int writeStillRunning = 0;
    std::vector<double> writeFirst;
    for (int r = 0; r < o.rounds; ++r) {
        QSet<QString> before = knownIds(home);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_N, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        if (!spinUntil([&] { return editorShowsNew(home, before); }, 60000))
            throw StateError(QStringLiteral("Ctrl+N showed no new note"));
        ctrlN.push_back(double(t.nsecsElapsed()) / 1e6);
        if (home.windowVault().session()->creation().inflightCount() > 0) ++writeStillRunning;
        spinUntil([&] { return home.windowVault().session()->creation().inflightCount() == 0; }, 60000);
        spinUntil([] { return false; }, 300);

        // The order of writing first, for comparison.
        before = knownIds(home);
        t.restart();
        const tabs::NewNote made = waitForTask(tabs::createNoteFromContent(home.windowVault().session(), QString()));
        waitForTask(home.windowNotes().rescan());
        waitForTask(home.windowNotes().openNote(made.noteId));
        if (!spinUntil([&] { return editorShowsNew(home, before); }, 60000))
            throw StateError(QStringLiteral("the written note did not open"));
        writeFirst.push_back(double(t.nsecsElapsed()) / 1e6);
        spinUntil([] { return false; }, 300);
    }
    out["ctrl_n_editor_ms"] = array(ctrlN);
    out["ctrl_n_editor_median_ms"] = median(ctrlN);
    out["ctrl_n_write_still_running"] = writeStillRunning;
    out["write_first_editor_ms"] = array(writeFirst);
    out["write_first_editor_median_ms"] = median(writeFirst);
    // The pane's last writes, before the page and then its vault session go.
    page.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    const QStringList args = app.arguments().mid(1);
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--no-editor")) {
            o.editor = false;
            continue;
        }
        if (i + 1 >= args.size()) return fail(kExitBadInput, a + QStringLiteral(" needs a value"));
        const QString value = args[++i];
        std::optional<int> n;
        if (a == QLatin1String("--vault")) {
            o.vault = value;
        } else if (a == QLatin1String("--password-file")) {
            o.passwordFile = value;
        } else if (a == QLatin1String("--attachments")) {
            if (!(n = intInRange(value, 0, 1000))) return fail(kExitBadInput, QStringLiteral("--attachments takes 0..1000"));
            o.attachments = *n;
        } else if (a == QLatin1String("--kb")) {
            if (!(n = intInRange(value, 0, 16384))) return fail(kExitBadInput, QStringLiteral("--kb takes 0..16384"));
            o.kb = *n;
        } else if (a == QLatin1String("--rounds")) {
            if (!(n = intInRange(value, 1, 100))) return fail(kExitBadInput, QStringLiteral("--rounds takes 1..100"));
            o.rounds = *n;
        } else {
            return fail(kExitBadInput, QStringLiteral("unknown argument ") + a);
        }
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitBadInput;
    }
    NamedVault named = openNamedVault(o.vault, o.passwordFile, "note_actions_bench");
    if (!named.session) return named.exitCode;
    std::shared_ptr<VaultSession>& session = named.session;
    int code = 0;
    try {
        json::Object out;
        out["notes"] = qint64(waitForTask(session->store().list()).size());
        notes::CreateRequest source;
        source.title = QStringLiteral("Bench source");
        source.markdown = QStringLiteral("# Bench source\n\nA note with attachments, duplicated by the bench.\n");
        const QString sourceId = waitForTask(session->notes().create(std::move(source))).noteId;
        SeededRandom random(46);
        for (int i = 0; i < o.attachments; ++i) {
            QByteArray bytes(o.kb * 1024, Qt::Uninitialized);
            for (char& c : bytes) c = char(random.nextU64() & 0xff);
            waitForTask(session->store().saveAttachment(std::move(bytes), sourceId, QStringLiteral("file-%1.bin").arg(i)));
        }
        out["attachments"] = o.attachments;
        out["attachment_kb"] = o.kb;
        std::vector<double> duplicate;
        std::vector<double> newNote;
        for (int r = 0; r < o.rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const tabs::DuplicateResult made = waitForTask(tabs::duplicateNote(session, sourceId));
            duplicate.push_back(double(t.nsecsElapsed()) / 1e6);
            if (made.attachments != o.attachments) throw StateError(QStringLiteral("the copy lost attachments"));
            t.restart();
            waitForTask(tabs::createNoteFromContent(session, QString()));
            newNote.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        out["duplicate_ms"] = array(duplicate);
        out["duplicate_median_ms"] = median(duplicate);
        out["new_note_ms"] = array(newNote);
        out["new_note_median_ms"] = median(newNote);
        waitForTask(session->close());
        session.reset();
        if (o.editor) editorRounds(o, named.password, out);
        putLoadAverage(out);
        std::printf("%s\n", qPrintable(json::write(out)));
    } catch (const std::exception& e) {
        code = fail(kExitFailed, QString::fromUtf8(e.what()));
    }
    if (session) waitForTask(session->close());
    QThreadPool::globalInstance()->waitForDone();
    AppPaths::setAppDataDirOverride({});
    return code;
}
