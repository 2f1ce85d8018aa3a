// rename_links_bench: times renaming a note that many notes link to, on an existing vault (for
// example one made by "vault_bench --notes 10000"). It adds a target note and N notes whose
// stored documents link to it ("[[title]]", "[[title#block|shown]]"), then opens the vault in the
// main window's page (its password typed on the unlock screen) and each round renames the target
// through the note list's rename, as the inline rename and the title field do: the title in the
// index, the alias, then every linking note's document rewritten. Measured per round: the time
// until the rename has ended ("Updated N links"), the largest gap between two turns of the UI
// thread's event loop meanwhile (a 2 ms timer's ticks), and the notes counted. Each round then
// reads every linking note back and checks that its links name the new title, and times the
// link index's rebuild from every note that follows (until it lists the linking notes under
// the new title) with its largest gap. The rounds begin once the vault has settled (its derived
// index built: a vault opened for the first time since its notes were written builds it from
// every note); "settled_ms" is how long that took after the link index listed the linking notes.
//
//   rename_links_bench --vault DIR --password-file FILE [--linking N] [--rounds R] [--trace-gaps MS]
//
// With --trace-gaps each UI gap above MS during a rename goes to stderr with its start on the
// monotonic clock, so that the samples of "perf record -k CLOCK_MONOTONIC" taken in it show
// what held the UI thread.
//
// Prints one JSON line with the figures, their medians and the load average. The notes stay in
// the vault (it is a bench vault). Exit codes: 0 done, 1 failed, 2 bad input, 3 wrong password.

#include "bench_page.h"
#include "config/s.h"
#include "core/derived/derived_service.h"
#include "main/home_page.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/process/signal_service.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/tabs/wiki_link_upkeep.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdio>
#include <optional>
#include <vector>

using namespace skerrow;
using namespace skerrow::bench;

namespace {

const char* const kUsage =
    "usage: rename_links_bench --vault DIR --password-file FILE [--linking N] [--rounds R] [--trace-gaps MS]\n"
    "  N notes linking to the renamed note (default 200, 1..5000), R renames (default 3, 1..50);\n"
    "  --trace-gaps prints each UI gap above MS during a rename to stderr: its start on the\n"
    "  monotonic clock and its length (to match with \"perf record -k CLOCK_MONOTONIC\")\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "rename_links_bench: %s\n", qPrintable(message));
    return code;
}

struct Options {
    QString vault;
    QString passwordFile;
    int linking = 200;
    int rounds = 3;
    int traceGapsMs = 0;
};

// The wiki targets a stored document's spans name, lower-cased.
QSet<QString> targetsOf(const json::Object& document) {
    return KnowledgeService::extractOutgoingLinksFromPrimaryJson(document);
}

struct Made {
    QString targetId;
    QString title;
    QStringList linking;
};

// The target note and the notes linking to it, written through the session.
Made makeNotes(VaultSession& session, int linking) {
    Made made;
    made.title = QStringLiteral("Rename target ") + uuidV4().left(8);
    notes::CreateRequest target;
    target.title = made.title;
    target.markdown = QStringLiteral("# %1\n\nThe note the bench renames.\n").arg(made.title);
    made.targetId = waitForTask(session.notes().create(std::move(target))).noteId;
    for (int i = 0; i < linking; ++i) {
        notes::CreateRequest source;
        source.title = QStringLiteral("Linking note %1 of %2").arg(i + 1).arg(made.title);
        source.markdown = QStringLiteral("Linking note %1.\n\nSee [[%2]] and [[%2#intro|its intro]].\n\nA closing line.\n")
                              .arg(i + 1)
                              .arg(made.title);
        made.linking << waitForTask(session.notes().create(std::move(source))).noteId;
    }
    // The links must be spans of the stored documents, or the bench measures nothing.
    notes::ReadRequest first{made.linking.value(0), std::nullopt};
    const std::optional<json::Object> doc = linking > 0 ? waitForTask(session.notes().read(std::move(first))) : std::nullopt;
    if (linking > 0 && (!doc || !targetsOf(*doc).contains(made.title.toLower())))
        throw StateError(QStringLiteral("the linking notes' documents hold no wiki link"));
    return made;
}

void renameRounds(const Options& o, const QString& password, const Made& made, json::Object& out) {
    PageOnVault page(o.vault, password);
    HomePage& home = page.home();
    std::shared_ptr<VaultSession> session = home.windowVault().session();
    // The linking notes are found from the link index, which the list's first scan builds.
    if (!spinUntil([&] { return tabs::linkingNoteIds(*session, made.targetId, made.title).size() == made.linking.size(); },
                   600000))
        throw StateError(QStringLiteral("the link index never listed the linking notes"));
    // A vault opened for the first time since its notes were written builds its derived index
    // from every note: the rounds time renames in a vault that has settled.
    QElapsedTimer settling;
    settling.start();
    if (!spinUntil([&] { return session->derived().isInitialized() && !session->derived().isRebuilding(); }, 600000))
        throw StateError(QStringLiteral("the derived index never finished building"));
    out["settled_ms"] = double(settling.nsecsElapsed()) / 1e6;
    spinUntil([] { return false; }, 500);

    QString updated;
    const int listener = SignalService::instance().addListener([&](const SignalState& s) {
        if (s.type == SignalType::saved && s.message && s.message->startsWith(QLatin1String("Updated "))) updated = *s.message;
    });
    std::vector<double> renameMs;
    std::vector<double> gapMs;
    std::vector<double> counted;
    std::vector<double> relinkMs;
    std::vector<double> relinkGapMs;
    GapMeter gaps(o.traceGapsMs);
    int listChanges = 0;
    const int listListener = home.noteListEngine().addListener([&] { ++listChanges; });
    std::vector<double> listChangesPerRound;
    int derivedEvents = 0;
    int catalogChanges = 0;
    std::vector<double> derivedPerRound;
    std::vector<double> catalogPerRound;
    QObject::connect(&session->derived().updates(), &DerivedIndexEvents::updates, [&](const DerivedIndexEvent&) { ++derivedEvents; });
    const int catalogListener = home.noteListEngine().catalog()->addListener([&] { ++catalogChanges; });
    QString title = made.title;
    for (int r = 0; r < o.rounds; ++r) {
        const explorer::Entry entry = home.noteListEngine().find(made.targetId);
        if (!entry) throw StateError(QStringLiteral("the target note is not listed"));
        const QString next = made.title + QStringLiteral(" renamed %1").arg(r + 1);
        updated.clear();
        listChanges = 0;
        derivedEvents = 0;
        catalogChanges = 0;
        gaps.start();
        QElapsedTimer t;
        t.start();
        auto renaming = home.noteListPanel()->body()->renameNote(entry, next);
        const bool renamed = waitForTask(std::move(renaming));
        renameMs.push_back(double(t.nsecsElapsed()) / 1e6);
        gapMs.push_back(gaps.stopMs());
        for (const GapMeter::Gap& g : gaps.takeTraced())
            std::fprintf(stderr, "gap round %d start %.3f ms length %.1f ms\n", r + 1, g.startMs, g.lengthMs);
        listChangesPerRound.push_back(listChanges);
        derivedPerRound.push_back(derivedEvents);
        catalogPerRound.push_back(catalogChanges);
        if (!renamed) throw StateError(QStringLiteral("the rename was refused"));
        // Listeners hear the signal after the event loop's next turn.
        spinUntil([&] { return !updated.isEmpty(); }, 5000);
        const int n = updated.section(QLatin1Char(' '), 1, 1).toInt();
        counted.push_back(n);
        if (n != made.linking.size()) throw StateError(QStringLiteral("the rename said: ") + updated);
        for (const QString& id : made.linking) {
            notes::ReadRequest read{id, std::nullopt};
            const std::optional<json::Object> doc = waitForTask(session->notes().read(std::move(read)));
            const QSet<QString> targets = doc ? targetsOf(*doc) : QSet<QString>();
            if (!targets.contains(next.toLower()) || !targets.contains(next.toLower() + QStringLiteral("#intro")) ||
                targets.contains(title.toLower()))
                throw StateError(QStringLiteral("note %1 still links the old title").arg(id));
        }
        title = next;
        // The link index, rebuilt from every note after the rename, catches up with the new title.
        gaps.start();
        t.restart();
        if (!spinUntil([&] { return tabs::linkingNoteIds(*session, made.targetId, title).size() == made.linking.size(); },
                       600000))
            throw StateError(QStringLiteral("the link index never learnt the new title"));
        relinkMs.push_back(double(t.nsecsElapsed()) / 1e6);
        relinkGapMs.push_back(gaps.stopMs());
        gaps.takeTraced();
        spinUntil([] { return false; }, 300);
    }
    SignalService::instance().removeListener(listener);
    home.noteListEngine().removeListener(listListener);
    out["list_refreshes_during_rename"] = array(listChangesPerRound);
    out["derived_events_during_rename"] = array(derivedPerRound);
    out["catalog_changes_during_rename"] = array(catalogPerRound);
    home.noteListEngine().catalog()->removeListener(catalogListener);
    out["rename_ms"] = array(renameMs);
    out["rename_median_ms"] = median(renameMs);
    out["largest_ui_gap_ms"] = array(gapMs);
    out["largest_ui_gap_median_ms"] = median(gapMs);
    out["notes_counted"] = array(counted);
    out["link_index_after_ms"] = array(relinkMs);
    out["link_index_largest_ui_gap_ms"] = array(relinkGapMs);
    page.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    S::load(QLocale(QLocale::English));
    const QStringList args = qapp.arguments().mid(1);
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size()) return fail(kExitBadInput, a + QStringLiteral(" needs a value"));
        const QString value = args[++i];
        std::optional<int> n;
        if (a == QLatin1String("--vault")) {
            o.vault = value;
        } else if (a == QLatin1String("--password-file")) {
            o.passwordFile = value;
        } else if (a == QLatin1String("--linking")) {
            if (!(n = intInRange(value, 1, 5000))) return fail(kExitBadInput, QStringLiteral("--linking takes 1..5000"));
            o.linking = *n;
        } else if (a == QLatin1String("--rounds")) {
            if (!(n = intInRange(value, 1, 50))) return fail(kExitBadInput, QStringLiteral("--rounds takes 1..50"));
            o.rounds = *n;
        } else if (a == QLatin1String("--trace-gaps")) {
            if (!(n = intInRange(value, 1, 10000))) return fail(kExitBadInput, QStringLiteral("--trace-gaps takes 1..10000"));
            o.traceGapsMs = *n;
        } else {
            return fail(kExitBadInput, QStringLiteral("unknown argument ") + a);
        }
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitBadInput;
    }
    NamedVault named = openNamedVault(o.vault, o.passwordFile, "rename_links_bench");
    if (!named.session) return named.exitCode;
    std::shared_ptr<VaultSession>& session = named.session;
    int code = 0;
    try {
        json::Object out;
        out["notes"] = qint64(waitForTask(session->store().list()).size());
        out["linking"] = o.linking;
        const Made made = makeNotes(*session, o.linking);
        waitForTask(session->close());
        session.reset();
        renameRounds(o, named.password, made, out);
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
