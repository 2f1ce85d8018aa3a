// The agent's built-in actions on a real vault, run through the executor as the chat runs them:
// "search_notes" (bound 50 ms on 10,000 notes), "list_tags" (bound 20 ms over 5,000 tags),
// "decoration.add" and its undo (bound 30 ms each, the note's encryption and write included), and
// the tag actions: "add_tag_to_note", "remove_tag_from_note" and "set_tag_style" (each a write, held
// to the same 30 ms) and "audit_tag_system" (its prompt over every tag and the usage counts).
//   agent_actions_benchmark --vault DIR --password-file FILE [--query WORD] [--tags N]
//                           [--tagged-notes M] [benchmark flags]
// The vault is one vault_bench made (10,000 notes); it is opened with its derived index. A vault
// with fewer than N live tags (default 300) first gets them, as a user's: words, each also with a
// few qualified children ("travel-ideas" under "travel"), and its first M notes (default 1,000)
// carry 3 to 6 of them each, written through the note catalogue once (later runs find them). The
// decoration and tag rows write the vault's first note and take their change back outside the
// timing, so the note ends as it began; the styled tag gets its former style back. The tag
// review's AI answers in the process at once: its row times the action's own work, not a
// service's. Bad input: one line on stderr, exit 2.

#include "bench_password.h"
#include "config/s.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/builtin_actions.h"
#include "ui/editor_pane/pane_ai.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_inference.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/knowledge_vault_session.h"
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
    "usage: agent_actions_benchmark --vault DIR --password-file FILE [--query WORD] [--tags N]\n"
    "                               [--tagged-notes M] [benchmark flags]\n"
    "  --vault DIR --password-file FILE  a vault made by vault_bench, its password on FILE's first line\n"
    "                                    (opened; the decoration and tag rows write its first note and\n"
    "                                    take the change back)\n"
    "  --query WORD                      the search_notes query (default \"note\")\n"
    "  --tags N                          a vault with fewer live tags first gets N (default 300, 3 to 5000)\n"
    "  --tagged-notes M                  ... carried by its first M notes, 3 to 6 each (default 1000)\n"
    "Runs search_notes, list_tags, decoration.add with its undo, add_tag_to_note, remove_tag_from_note,\n"
    "set_tag_style and audit_tag_system (its AI answered in the process) through the action executor;\n"
    "other flags go to the benchmark library (--benchmark_filter=...). Exit 2 on bad input.\n";

struct Bench {
    std::shared_ptr<VaultSession> session;
    std::shared_ptr<ActionExecutor> executor;
    WorkspaceContext context;
    QString query = QStringLiteral("note");
    QString noteId;  // the note the decoration and tag rows write
    int tags = 300;
    int taggedNotes = 1000;
    QString styledTag;       // the name set_tag_style restyles
    WorkspaceContext audit;  // the context whose AI answers at once
    qsizetype auditPrompt = 0;
};

Bench& rig() {
    static Bench b;
    return b;
}

bool isOwnOption(const QString& a) {
    static const QStringList own{"--vault", "--password-file", "--query", "--tags", "--tagged-notes"};
    return own.contains(a);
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

ActionResult mustRun(benchmark::State& state, const char* name, json::Object params) {
    ActionResult r = runAction(name, std::move(params));
    if (!r.success) state.SkipWithError((std::string(name) + ": " + r.message.toStdString()).c_str());
    return r;
}

json::Object tagOnFirstNote() {
    return json::Object{{"noteId", json::str(rig().noteId)}, {"tag", "bench-harbour"}};
}

// The add timed; the tag's removal runs outside the timing, so the note ends as it began.
void BM_AddTag(benchmark::State& state) {
    for (auto _ : state) {
        const bool added = mustRun(state, "add_tag_to_note", tagOnFirstNote()).success;
        state.PauseTiming();
        const bool removed = added && mustRun(state, "remove_tag_from_note", tagOnFirstNote()).success;
        state.ResumeTiming();
        if (!removed) break;
    }
    state.counters["tags"] = double(rig().context.vault->liveTags().size());
}
BENCHMARK(BM_AddTag)->Unit(benchmark::kMillisecond);

void BM_RemoveTag(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const bool added = mustRun(state, "add_tag_to_note", tagOnFirstNote()).success;
        state.ResumeTiming();
        if (!added || !mustRun(state, "remove_tag_from_note", tagOnFirstNote()).success) break;
    }
}
BENCHMARK(BM_RemoveTag)->Unit(benchmark::kMillisecond);

// Each call changes the look (two colours in turn); its undo, outside the timing, puts the
// former style back.
void BM_SetTagStyle(benchmark::State& state) {
    bool second = false;
    for (auto _ : state) {
        json::Object params{{"tag", json::str(rig().styledTag)}, {"semantic", second ? "success" : "info"}, {"icon", "star"}};
        second = !second;
        const bool styled = mustRun(state, "set_tag_style", std::move(params)).success;
        state.PauseTiming();
        const bool undone = styled && undoOnce(state);
        state.ResumeTiming();
        if (!undone) break;
    }
}
BENCHMARK(BM_SetTagStyle)->Unit(benchmark::kMillisecond);

void BM_AuditTagSystem(benchmark::State& state) {
    Bench& b = rig();
    std::int64_t tags = 0;
    for (auto _ : state) {
        const ActionResult r = waitForTask(b.executor->execute(QStringLiteral("audit_tag_system"), {}, b.audit));
        if (!r.success) {
            state.SkipWithError(r.message.toStdString().c_str());
            break;
        }
        tags = r.data->at("tagCount").as_int64();
    }
    state.counters["tags"] = double(tags);
    state.counters["prompt_chars"] = double(b.auditPrompt);
}
BENCHMARK(BM_AuditTagSystem)->Unit(benchmark::kMillisecond);

// A user's tags: words, each also with qualified children under it.
QStringList tagNames(int count) {
    static const QStringList words{
        "travel", "work", "reading", "recipes", "health", "finance", "family", "garden", "music", "film",
        "ideas", "projects", "meetings", "journal", "learning", "code", "design", "writing", "photos", "sport",
        "home", "car", "pets", "friends", "events", "shopping", "books", "research", "history", "science",
        "language", "art", "games", "podcasts", "courses", "taxes", "insurance", "school", "kids", "holidays",
        "harbour", "boats", "weather", "maps", "hiking", "cooking", "wine", "coffee", "tea", "running"};
    static const QStringList qualifiers{"ideas", "notes", "archive", "2024", "2025", "draft", "todo"};
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QString& word = words[i % words.size()];
        const int round = i / int(words.size());
        if (round == 0) out << word;
        else if (round <= qualifiers.size()) out << word + QLatin1Char('-') + qualifiers[round - 1];
        else out << word + QLatin1Char('-') + QString::number(round);
    }
    return out;
}

// Gives the vault its tags once: the tag graph (children under their word) and the first notes'
// assignments, each note written once through the catalogue; then the usage counts as the note
// list builds them.
void tagTheVault() {
    Bench& b = rig();
    const QStringList names = tagNames(b.tags);
    TagServiceV2& service = b.session->tags();
    if (b.context.vault->liveTags().size() < std::size_t(b.tags)) {
        std::fprintf(stderr, "agent_actions_benchmark: giving the vault %d tags on %d notes (once)\n", b.tags, b.taggedNotes);
        QStringList ids;
        for (const QString& name : names) ids << service.ensureTagSync(name);
        for (int i = 0; i < names.size(); ++i)
            if (const qsizetype dash = names[i].indexOf(QLatin1Char('-')); dash > 0)
                waitForTask(service.addParent(ids[i], service.ensureTagSync(names[i].left(dash))));
        QStringList notes;
        for (const IndexRecord& r : b.session->store().records())
            if (!r.trashed && !r.hasNp && notes.size() < b.taggedNotes) notes << r.id;
        for (qsizetype k = 0; k < notes.size(); ++k) {
            QStringList carried;
            for (int j = 0; j < 3 + int(k % 4); ++j) carried << ids[int((k * 7 + j * 13) % ids.size())];
            const AiVault::TagEdit edit = [&carried](json::Array& assignments) {
                for (const json::Value& a : assignments)
                    if (a.is_object()) carried.removeAll(json::stringOr(a.as_object(), "tag_id", QString()));
                for (const QString& id : carried)
                    assignments.push_back(json::Object{{"tag_id", json::str(id)}, {"kind", "static"}, {"source", "user"},
                                                       {"confirmed", true}, {"created_at", std::int64_t(0)}});
                return !carried.isEmpty();
            };
            waitForTask(b.context.vault->editNoteTags(notes[k], edit));
            if ((k + 1) % 200 == 0) std::fprintf(stderr, "agent_actions_benchmark: %lld notes tagged\n", (long long)(k + 1));
        }
    }
    NoteTagSets sets;
    for (const IndexRecord& r : b.session->store().records())
        if (!r.trashed && !r.tags.isEmpty()) sets.emplace_back(r.id, r.tags);
    service.inferHierarchyFromNotes(sets);
    b.styledTag = names.value(0);
    std::fprintf(stderr, "agent_actions_benchmark: %lld live tags, %zu tagged notes\n",
                 (long long)b.context.vault->liveTags().size(), sets.size());
}

// The tag review's context: the vault's port whose AI answers in the process at once.
WorkspaceContext auditContext() {
    auto services = std::make_shared<ActionServices>(*rig().context.services);
    services->aiConfigured = [] { return true; };
    services->aiComplete = [](ActionAiRequest request) -> QCoro::Task<QString> {
        rig().auditPrompt = request.userPrompt.size();
        co_return QStringLiteral("Merge travel-draft into travel.");
    };
    WorkspaceContext c = rig().context;
    c.services = services;
    return c;
}

int start(QStringList args) {
    QString vault, passwordFile;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a.startsWith(QLatin1String("--benchmark_"))) continue;
        if (!isOwnOption(a)) return badInput(QStringLiteral("unknown option %1 (try --help)").arg(a));
        if (i + 1 >= args.size()) return badInput(QStringLiteral("missing value for %1 (try --help)").arg(a));
        const QString v = args[++i];
        bool whole = false;
        const int n = v.toInt(&whole);
        if (a == QLatin1String("--vault")) vault = v;
        else if (a == QLatin1String("--password-file")) passwordFile = v;
        else if (a == QLatin1String("--tags") && (!whole || n < 3 || n > 5000)) return badInput(QStringLiteral("--tags takes 3 to 5000"));
        else if (a == QLatin1String("--tags")) rig().tags = n;
        else if (a == QLatin1String("--tagged-notes") && (!whole || n < 1)) return badInput(QStringLiteral("--tagged-notes takes a count of 1 or more"));
        else if (a == QLatin1String("--tagged-notes")) rig().taggedNotes = n;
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
    rig().context.vault = std::make_shared<SessionKnowledgeVault>(rig().session);
    rig().context.services = actionServicesFor(rig().session);
    for (const IndexRecord& r : rig().session->store().records())
        if (!r.trashed && !r.hasNp) {
            rig().noteId = r.id;
            break;
        }
    if (rig().noteId.isEmpty()) return badInput(QStringLiteral("the vault holds no note to decorate: ") + vault);
    try {
        tagTheVault();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "agent_actions_benchmark: cannot tag the vault: %s\n", errorText(e).toUtf8().constData());
        return 1;
    }
    rig().audit = auditContext();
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
        if (isOwnOption(a)) ++i;
        else if (!a.startsWith(QLatin1String("--benchmark_"))) return badInput(QStringLiteral("unknown option ") + a);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    waitForTask(rig().session->close());
    return 0;
}
