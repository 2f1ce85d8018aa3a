// agent_tool: one agent turn on a vault, against the AI service named, printed as JSON lines.
//   --vault DIR --password-file FILE --ai PROVIDER=URL --message TEXT
//   [--approve all|none|NAME,...] [--rounds N] [--note ID] [--undo]
// Each event of the turn is one JSON line ({"event": ...}); then {"audit": [...]} with the
// executor's entries, and with --undo {"undo": true|false}. The key of the AI service, when it
// needs one, comes from AGENT_TOOL_AI_KEY. Bad input: one error line on stderr, exit 2; a turn
// that ended with an error: {"error": ...} and exit 1.

#include "bench_password.h"
#include "config/s.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/builtin_actions.h"
#include "core/ai/agent/agent_orchestrator.h"
#include "core/ai/ai_service.h"
#include "core/ai/embedding/note_text.h"
#include "core/ai/providers/anthropic_provider.h"
#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "services/notes/file_service.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/tabs/export_hooks.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <vector>

using namespace skerrow;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

const char* kUsage =
    "usage: agent_tool --vault DIR --password-file FILE --ai PROVIDER=URL --message TEXT\n"
    "                  [--approve all|none|NAME,...] [--rounds N] [--note ID] [--undo]\n"
    "  --vault DIR --password-file FILE  an existing vault, its password on FILE's first line\n"
    "  --ai PROVIDER=URL     openai (URL up to /v1), anthropic or ollama; the key, if any, from\n"
    "                        AGENT_TOOL_AI_KEY (openai with a key also answers decoration.generate's\n"
    "                        image requests, its stickers going into this machine's sticker library)\n"
    "  --message TEXT        the user's message of the turn\n"
    "  --approve WHAT        the answer to every approval: all, none (the default), or the action\n"
    "                        names approved, separated by commas\n"
    "  --rounds N            the round limit, 0 to 50 (default 10)\n"
    "  --note ID             that note is the turn's current note (its title and text)\n"
    "  --undo                after the turn, undo the last undoable action\n"
    "Prints each event of the turn as one JSON line, then {\"audit\": [...]} (and {\"undo\": ...}).\n"
    "Exit 0 when the turn ended, 1 when it ended with an error, 2 on bad input.\n";

struct Options {
    QString vault;
    QString passwordFile;
    QString provider;
    QString url;
    QString message;
    QString approve = QStringLiteral("none");
    int rounds = 10;
    QString note;
    bool undo = false;
};

int fail(int code, const QString& problem) {
    std::fprintf(stderr, "agent_tool: %s\n", problem.simplified().toUtf8().constData());
    return code;
}

void printLine(const json::Object& o) {
    const QByteArray line = json::writeUtf8(o) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

std::optional<Options> parse(const QStringList& args, QString& problem) {
    Options o;
    static const QStringList valued{"--vault", "--password-file", "--ai", "--message", "--approve", "--rounds", "--note"};
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--undo")) {
            o.undo = true;
            continue;
        }
        if (!valued.contains(a)) {
            problem = QStringLiteral("unknown option %1 (try --help)").arg(a);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            problem = QStringLiteral("missing value for %1 (try --help)").arg(a);
            return std::nullopt;
        }
        const QString v = args[++i];
        if (a == QLatin1String("--vault")) o.vault = v;
        else if (a == QLatin1String("--password-file")) o.passwordFile = v;
        else if (a == QLatin1String("--message")) o.message = v;
        else if (a == QLatin1String("--approve")) o.approve = v;
        else if (a == QLatin1String("--note")) o.note = v;
        else if (a == QLatin1String("--rounds")) {
            bool ok = false;
            o.rounds = v.toInt(&ok);
            if (!ok || o.rounds < 0 || o.rounds > 50) {
                problem = QStringLiteral("--rounds takes a whole number from 0 to 50, not %1").arg(v);
                return std::nullopt;
            }
        } else {
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            o.provider = v.left(eq);
            o.url = eq < 0 ? QString() : v.mid(eq + 1);
            const QUrl url(o.url);
            if (!QStringList{"openai", "anthropic", "ollama"}.contains(o.provider) || !url.isValid() ||
                (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty()) {
                problem = QStringLiteral("--ai takes openai|anthropic|ollama=http(s)://HOST..., not %1").arg(v);
                return std::nullopt;
            }
        }
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty() || o.provider.isEmpty() || o.message.isEmpty()) {
        problem = QStringLiteral("needs --vault DIR --password-file FILE --ai PROVIDER=URL --message TEXT (try --help)");
        return std::nullopt;
    }
    if (o.approve != QLatin1String("all") && o.approve != QLatin1String("none")) {
        for (const QString& name : o.approve.split(QLatin1Char(',')))
            if (name.trimmed().isEmpty()) {
                problem = QStringLiteral("--approve takes all, none or action names separated by commas");
                return std::nullopt;
            }
    }
    return o;
}

std::shared_ptr<AiProvider> providerFor(const Options& o) {
    const QString key = qEnvironmentVariable("AGENT_TOOL_AI_KEY");
    if (o.provider == QLatin1String("anthropic")) return AnthropicProvider::create(o.url, key, QStringLiteral("stand-in"));
    if (o.provider == QLatin1String("ollama")) return OllamaProvider::create(o.url, QStringLiteral("stand-in"));
    return OpenAiCompatibleProvider::create({o.url, key, QStringLiteral("stand-in")});
}

bool approves(const Options& o, const QString& name) {
    if (o.approve == QLatin1String("all")) return true;
    if (o.approve == QLatin1String("none")) return false;
    for (const QString& n : o.approve.split(QLatin1Char(',')))
        if (n.trimmed() == name) return true;
    return false;
}

// The current note as the pane would give it: id, title, and its text under the title.
QCoro::Task<WorkspaceContext> contextOf(VaultSession& session, QString noteId) {
    WorkspaceContext context;
    if (noteId.isEmpty()) co_return context;
    if (!session.notes().exists(noteId)) throw AppError(ErrorCode::notFound, QStringLiteral("no note ") + noteId);
    context.currentNoteId = noteId;
    // A note under its own password sends nothing of itself, as in the pane.
    if (const std::optional<IndexRecord> r = session.notes().record(noteId); r && r->hasNp) co_return context;
    notes::ReadRequest read;
    read.noteId = noteId;
    const std::optional<json::Object> doc = co_await session.notes().read(read);
    if (!doc) co_return context;
    QString title;
    if (const json::Value* meta = doc->if_contains("meta"); meta && meta->is_object())
        title = json::stringOr(meta->get_object(), "title", QString());
    const QString text = emb::embeddingTextOfDocument(*doc).value_or(QString());
    if (!title.isEmpty()) context.currentNoteTitle = title;
    context.currentNoteContent = title.isEmpty() ? text : QStringLiteral("Title: ") + title + QStringLiteral("\n\n") + text;
    co_return context;
}

// Without an editor the open note's edits go through the catalogue: Markdown at the end of the
// body (where the caret of a note just opened stands), the title into its metadata. They are
// kept in order and written one after the other once the turn ends, as the pane's save would:
// two writes of one note at once would meet its write guard.
using NoteEdit = std::function<QCoro::Task<void>()>;

void editHeadless(WorkspaceContext& context, std::shared_ptr<VaultSession> session,
                  std::shared_ptr<std::vector<NoteEdit>> edits) {
    if (!context.currentNoteId) return;
    const QString noteId = *context.currentNoteId;
    context.callbacks.insertMarkdown = [session, edits, noteId](const QString& md) {
        notes::EditRequest edit;
        edit.noteId = noteId;
        edit.markdown = md;
        edits->push_back([session, edit] { return session->notes().append(edit); });
    };
    context.callbacks.setTitle = [session, edits, noteId](const QString& title) {
        notes::SetMetadataRequest meta;
        meta.noteId = noteId;
        meta.title = title;
        edits->push_back([session, meta] { return session->notes().setMetadata(meta); });
    };
}

// As the pane exports: without a dialog into the user's Downloads folder.
QCoro::Task<std::optional<QString>> exportHeadless(std::shared_ptr<VaultSession> session, QString noteId, QString format) {
    const QString path = co_await tabs::headlessExportNote(session, std::move(noteId), std::move(format), tabs::downloadsFolder());
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<int> turn(Options o, std::shared_ptr<VaultSession> session) {
    auto registry = std::make_shared<ActionRegistry>();
    registry->registerAll(builtinActions());
    auto audit = std::make_shared<AuditLogger>(&AiService::sanitizeError, QDir(o.vault).absolutePath());
    auto executor = std::make_shared<ActionExecutor>(audit, registry);
    // As the pane counts it: a note under its own password that was not entered this run.
    executor->setNoteLockCheck([session](const QString& noteId) {
        const std::optional<IndexRecord> r = session->notes().record(noteId);
        return r && r->hasNp && !session->files().getCachedNpPassword(noteId);
    });
    AgentOrchestrator agent(executor, toolCallingAdapterFor(o.provider));
    auto edits = std::make_shared<std::vector<NoteEdit>>();
    int code = 0;
    try {
        WorkspaceContext context = co_await contextOf(*session, o.note);
        context.vault = std::make_shared<SessionKnowledgeVault>(session);
        context.services = actionServicesFor(session);
        editHeadless(context, session, edits);
        context.callbacks.exportNote = [session](QString noteId, QString format) -> QCoro::Task<std::optional<QString>> {
            return exportHeadless(session, std::move(noteId), std::move(format));
        };
        auto events = agent.runTurn(registry->aiVisibleActions(), std::move(context), {}, o.rounds, o.message);
        auto it = co_await events.begin();
        while (it != events.end()) {
            const AgentEvent event = *it;
            printLine(event.toJson());
            if (event.kind == AgentEventKind::approval) agent.resolvePendingApproval(approves(o, event.call->name));
            co_await ++it;
        }
    } catch (const std::exception& e) {
        printLine(json::Object{{"error", json::str(AiService::sanitizeError(errorText(e)))}});
        code = kExitFailed;
    }
    for (const NoteEdit& edit : *edits) {
        try {
            co_await edit();
        } catch (const std::exception& e) {
            printLine(json::Object{{"error", json::str(QStringLiteral("an edit of the note failed: ") + errorText(e))}});
            code = kExitFailed;
        }
    }
    json::Array entries;
    for (const AuditEntry& e : audit->entries()) entries.push_back(e.toJson());
    printLine(json::Object{{"audit", std::move(entries)}});
    if (o.undo) {
        const bool undone = co_await executor->undoLastAction();
        printLine(json::Object{{"undo", undone}});
    }
    co_return code;
}

int runTool(const QStringList& args) {
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString problem;
    const std::optional<Options> options = parse(args, problem);
    if (!options) return fail(kExitBadInput, problem);
    const std::optional<QString> password = bench::readPasswordFile(options->passwordFile, problem);
    if (!password) return fail(kExitBadInput, problem);
    // Only an existing vault: the store would take an empty folder for a new vault.
    if (!QFileInfo::exists(QDir(options->vault).filePath(QStringLiteral("mk.json"))))
        return fail(kExitBadInput, QStringLiteral("not a vault (no mk.json): ") + options->vault);
    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = options->vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        // The turn may search: the derived index is ready (loaded, or rebuilt) before it runs.
        open.derivedIndex = VaultSession::DerivedIndexStart::awaited;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        return fail(kExitBadInput, QStringLiteral("cannot open the vault: ") + errorText(e));
    }
    if (!options->note.isEmpty() && !session->notes().exists(options->note)) {
        waitForTask(session->close());
        return fail(kExitBadInput, QStringLiteral("no note with the id ") + options->note);
    }
    // An OpenAI-compatible service with a key is also the image service "decoration.generate"
    // asks (its settings, as the program's AI settings would give them).
    const QString key = qEnvironmentVariable("AGENT_TOOL_AI_KEY");
    if (options->provider == QLatin1String("openai") && !key.isEmpty()) {
        AiConfig config;
        config.providerType = AiProviderType::openaiCompatible;
        config.baseUrl = options->url;
        config.apiKey = key;
        config.model = QStringLiteral("stand-in");
        config.enabled = true;
        waitForTask(AiService::instance().init(config));
    }
    AiService::instance().setChatProvider(providerFor(*options));
    const int code = waitForTask(turn(*options, session));
    AiService::instance().setChatProvider(nullptr);
    waitForTask(AiService::instance().init(AiConfig{}));
    waitForTask(session->close());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    try {
        return runTool(app.arguments().mid(1));
    } catch (const std::exception& e) {
        return fail(kExitFailed, errorText(e));
    }
}
