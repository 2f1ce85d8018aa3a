// The agent's built-in actions on a real vault, run through the executor as the chat runs them:
// "search_notes" (bound 50 ms on 10,000 notes), "list_tags" (bound 20 ms over 5,000 tags), and
// "decoration.add" and its undo (bound 30 ms each, the note's encryption and write included).
//   agent_actions_benchmark --vault DIR --password-file FILE [--query WORD] [benchmark flags]
// The vault is one vault_bench --make-notes made (10,000 notes, 5,000 tags for the bounds); it is
// opened with its derived index; the decoration rows add a sticker to its first note and undo it,
// so the note ends as it began. Bad input: one line on stderr, exit 2.

#include "bench_password.h"
#include "config/s.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/builtin_actions.h"
#include "ui/editor_pane/pane_ai.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

using namespace skerrow;

namespace {

constexpr int kExitBadInput = 2;

const char* kUsage =
    "usage: agent_actions_benchmark --vault DIR --password-file FILE [--query WORD] [benchmark flags]\n"
    "  --vault DIR --password-file FILE  a vault made by vault_bench --make-notes, its password on\n"
    "                                    FILE's first line (opened; the decoration rows write its first note and undo it)\n"
    "  --query WORD                      the search_notes query (default \"note\")\n"
    "Runs search_notes, list_tags and decoration.add with its undo through the action executor\n"
    "(the add and undo write the vault's first note, which ends as it began); other flags go to the benchmark\n"
    "library (--benchmark_filter=...). Exit 2 on bad input.\n";

struct Bench {
    std::shared_ptr<VaultSession> session;
    std::shared_ptr<ActionExecutor> executor;
    WorkspaceContext context;
    QString query = QStringLiteral("note");
    QString noteId;  // the note the decoration rows write
};

Bench& rig() {
    static Bench b;
    return b;
}

int badInput(const QString& problem) {
    std::fprintf(stderr, "agent_actions_benchmark: %s\n", problem.simplified().toUtf8().constData());
    return kExitBadInput;
}

ActionResult runAction(const char* name, json::Object params) {
    Bench& b = rig();
    return waitForTask(b.executor->execute(QString::fromLatin1(name), std::move(params), b.context));
}

void BM_SearchNotes(benchmark::State& state) {
    const json::Object params{{"query", json::str(rig().query)}, {"limit", 10}};
    std::int64_t found = 0;
    for (auto _ : state) {
        const ActionResult r = runAction("search_notes", params);
        if (!r.success) {
            state.SkipWithError(r.message.toStdString().c_str());
            break;
        }
        found = r.data->at("count").as_int64();
    }
    state.counters["hits"] = double(found);
    // Every generated note's title says "Note": the notes the index searched.
    state.counters["indexed"] = double(rig().session->derived().searchNotes(QStringLiteral("note"), 1000000).size());
}
BENCHMARK(BM_SearchNotes)->Unit(benchmark::kMillisecond);

void BM_ListTags(benchmark::State& state) {
    std::int64_t tags = 0;
    for (auto _ : state) {
        const ActionResult r = runAction("list_tags", {});
        tags = r.data->at("count").as_int64();
    }
    state.counters["tags"] = double(tags);
}
BENCHMARK(BM_ListTags)->Unit(benchmark::kMillisecond);

json::Object stickerOnFirstNote() {
    return json::Object{{"noteId", json::str(rig().noteId)},
                        {"kind", "sticker"},
                        {"resourceId", "sticker-star"},
                        {"anchor", json::Object{{"rel", "free"}, {"dx", 40}, {"dy", 60}}}};
}

bool undoOnce(benchmark::State& state) {
    if (waitForTask(rig().executor->undoLastAction())) return true;
    state.SkipWithError("the undo did nothing");
    return false;
}

// The add timed; its undo runs outside the timing, so the note does not grow.
void BM_DecorationAdd(benchmark::State& state) {
    for (auto _ : state) {
        const ActionResult r = runAction("decoration.add", stickerOnFirstNote());
        state.PauseTiming();
        const bool ok = r.success && undoOnce(state);
        if (!r.success) state.SkipWithError(r.message.toStdString().c_str());
        state.ResumeTiming();
        if (!ok) break;
    }
}
BENCHMARK(BM_DecorationAdd)->Unit(benchmark::kMillisecond);

void BM_DecorationUndo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const ActionResult r = runAction("decoration.add", stickerOnFirstNote());
        state.ResumeTiming();
        if (!r.success) {
            state.SkipWithError(r.message.toStdString().c_str());
            break;
        }
        if (!undoOnce(state)) break;
    }
}
BENCHMARK(BM_DecorationUndo)->Unit(benchmark::kMillisecond);

int start(QStringList args) {
    QString vault, passwordFile;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a.startsWith(QLatin1String("--benchmark_"))) continue;
        if (a != QLatin1String("--vault") && a != QLatin1String("--password-file") && a != QLatin1String("--query"))
            return badInput(QStringLiteral("unknown option %1 (try --help)").arg(a));
        if (i + 1 >= args.size()) return badInput(QStringLiteral("missing value for %1 (try --help)").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--vault")) vault = v;
        else if (a == QLatin1String("--password-file")) passwordFile = v;
        else if (v.trimmed().isEmpty()) return badInput(QStringLiteral("--query takes a word"));
        else rig().query = v;
    }
    if (vault.isEmpty() || passwordFile.isEmpty()) return badInput(QStringLiteral("needs --vault DIR --password-file FILE (try --help)"));
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(passwordFile, problem);
    if (!password) return badInput(problem);
    if (!QFileInfo::exists(QDir(vault).filePath(QStringLiteral("mk.json"))))
        return badInput(QStringLiteral("not a vault (no mk.json): ") + vault);
    try {
        VaultSession::Options open;
        open.vaultPath = vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        rig().session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        return badInput(QStringLiteral("cannot open the vault: ") + errorText(e));
    }
    // The index loads (and may rebuild) in the background: searches wait for it, not for a time.
    while (!rig().session->derived().isInitialized() || rig().session->derived().isRebuilding()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    auto registry = std::make_shared<ActionRegistry>();
    registry->registerAll(builtinActions());
    rig().executor = std::make_shared<ActionExecutor>(std::make_shared<AuditLogger>(), registry);
    rig().context.vault = actionVaultFor(rig().session);
    for (const IndexRecord& r : rig().session->store().records())
        if (!r.trashed && !r.hasNp) {
            rig().noteId = r.id;
            break;
        }
    if (rig().noteId.isEmpty()) return badInput(QStringLiteral("the vault holds no note to decorate: ") + vault);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    const int early = start(app.arguments().mid(1));
    if (early >= 0) return early;
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--vault") || a == QLatin1String("--password-file") || a == QLatin1String("--query")) ++i;
        else if (!a.startsWith(QLatin1String("--benchmark_"))) return badInput(QStringLiteral("unknown option ") + a);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    waitForTask(rig().session->close());
    return 0;
}
