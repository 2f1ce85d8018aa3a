// chat_tool: the chat engine of a note, driven from the command line until the chat panel
// shows it. A real controller is bound to one note of a vault (its title and text as the pane
// gives them: nothing of a note under its own password) and asks the AI service named.
//   --vault DIR --password-file FILE --note ID --ai URL
//   (--ask TEXT | --all-notes TEXT | --action ID) [--selection TEXT] [--lang en|zh] [--stop-after N]
// Prints every message of the conversation as one JSON line once the answer has ended. The
// key of the AI service, when it needs one, comes from CHAT_TOOL_AI_KEY. Bad input: one error
// line on stderr, exit 2; an answer that ended with an error: exit 1.

#include "bench_password.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"
#include "core/ai/embedding/note_text.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <cstdio>

using namespace skerrow;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

const char* kUsage =
    "usage: chat_tool --vault DIR --password-file FILE --note ID --ai URL\n"
    "                 (--ask TEXT | --all-notes TEXT | --action ID) [--selection TEXT]\n"
    "                 [--lang en|zh] [--stop-after N]\n"
    "  --vault DIR --password-file FILE  an existing vault, its password on FILE's first line\n"
    "  --note ID             the note the chat is about (its current-note chip is on)\n"
    "  --ai URL              an OpenAI-compatible service, URL up to /v1; the key, if any, from\n"
    "                        CHAT_TOOL_AI_KEY\n"
    "  --ask TEXT            a question about the note\n"
    "  --all-notes TEXT      a question over all notes of the vault (the All Notes chip)\n"
    "  --action ID           a quick action: summarize, rewrite, translate, continueWriting,\n"
    "                        explain, extractKeyPoints, extractActionItems, suggestTitle, ...\n"
    "  --selection TEXT      the text selected in the editor\n"
    "  --lang en|zh          the language of the chat's own texts (default en)\n"
    "  --stop-after N        press Stop once the answer holds N characters or more\n"
    "Prints each message as one JSON line ({\"id\", \"role\", \"type\", \"content\", ...}).\n"
    "Exit 0 when the answer ended, 1 when it ended with an error, 2 on bad input.\n";

struct Options {
    QString vault;
    QString passwordFile;
    QString note;
    QString url;
    QString ask;
    QString allNotes;
    QString action;
    QString selection;
    QString lang = QStringLiteral("en");
    int stopAfter = -1;
};

int fail(int code, const QString& problem) {
    std::fprintf(stderr, "chat_tool: %s\n", problem.simplified().toUtf8().constData());
    return code;
}

void printLine(const json::Object& o) {
    const QByteArray line = json::writeUtf8(o) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

std::optional<Options> parse(const QStringList& args, QString& problem) {
    Options o;
    static const QStringList valued{"--vault", "--password-file", "--note",      "--ai",   "--ask",
                                    "--all-notes", "--action",    "--selection", "--lang", "--stop-after"};
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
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
        else if (a == QLatin1String("--note")) o.note = v;
        else if (a == QLatin1String("--ai")) o.url = v;
        else if (a == QLatin1String("--ask")) o.ask = v;
        else if (a == QLatin1String("--all-notes")) o.allNotes = v;
        else if (a == QLatin1String("--action")) o.action = v;
        else if (a == QLatin1String("--selection")) o.selection = v;
        else if (a == QLatin1String("--lang")) o.lang = v;
        else {
            bool ok = false;
            o.stopAfter = v.toInt(&ok);
            if (!ok || o.stopAfter < 0) {
                problem = QStringLiteral("--stop-after takes a whole number of characters, not %1").arg(v);
                return std::nullopt;
            }
        }
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty() || o.note.isEmpty() || o.url.isEmpty()) {
        problem = QStringLiteral("needs --vault DIR --password-file FILE --note ID --ai URL (try --help)");
        return std::nullopt;
    }
    const int asks = int(!o.ask.isEmpty()) + int(!o.allNotes.isEmpty()) + int(!o.action.isEmpty());
    if (asks != 1) {
        problem = QStringLiteral("needs exactly one of --ask TEXT, --all-notes TEXT or --action ID");
        return std::nullopt;
    }
    const QUrl url(o.url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        problem = QStringLiteral("--ai takes an http(s)://HOST... URL, not %1").arg(o.url);
        return std::nullopt;
    }
    if (o.lang != QLatin1String("en") && o.lang != QLatin1String("zh")) {
        problem = QStringLiteral("--lang takes en or zh, not %1").arg(o.lang);
        return std::nullopt;
    }
    return o;
}

// A note's title and text from its primary document; nothing of one under its own password.
struct NoteText {
    QString title;
    QString text;
    bool ownPassword = false;
};

QCoro::Task<NoteText> readNote(std::shared_ptr<VaultSession> session, QString noteId) {
    NoteText out;
    const std::optional<IndexRecord> r = session->notes().record(noteId);
    if (r) out.title = r->title;
    if (r && r->hasNp) {
        out.ownPassword = true;
        co_return out;
    }
    notes::ReadRequest read;
    read.noteId = noteId;
    const std::optional<json::Object> doc = co_await session->notes().read(read);
    if (!doc) co_return out;
    if (const json::Value* meta = doc->if_contains("meta"); meta && meta->is_object())
        out.title = json::stringOr(meta->get_object(), "title", out.title);
    out.text = emb::embeddingTextOfDocument(*doc).value_or(QString());
    co_return out;
}

// Turns the event loop until done holds (the answer's own end, or Stop).
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done()) QThread::msleep(1);
    }
}

int runChat(const Options& o, std::shared_ptr<VaultSession> session) {
    const NoteText note = waitForTask(readNote(session, o.note));
    AiChatController chat{AiService::instance()};
    AiChatHooks& h = chat.hooks;
    h.getNoteId = [id = o.note] { return id; };
    h.getNoteTitle = [note] { return note.ownPassword ? QString() : note.title; };
    h.getNoteContent = [note] { return note.text; };
    h.getSelectedText = [s = o.selection] { return s; };
    h.getHasSelection = [s = o.selection] { return !s.isEmpty(); };
    // The vault as the window's chat reads it: through the AI side's door.
    chat.vault = std::make_shared<SessionKnowledgeVault>(session);
    chat.toggleChip(ContextChipType::currentNote);
    bool stopped = false;
    if (o.stopAfter >= 0)
        QObject::connect(&chat, &AiChatController::changed, &chat, [&] {
            if (stopped || !chat.isStreaming() || chat.messages().isEmpty()) return;
            if (chat.messages().back().content.size() >= o.stopAfter) {
                stopped = true;
                chat.stopStreaming();
            }
        });
    if (!o.ask.isEmpty()) {
        waitForTask(chat.sendMessage(o.ask));
    } else if (!o.allNotes.isEmpty()) {
        chat.toggleChip(ContextChipType::allNotes);
        waitForTask(chat.sendWithRag(o.allNotes));
    } else {
        std::optional<QString> selection;
        if (!o.selection.isEmpty()) selection = o.selection;
        waitForTask(chat.sendQuickAction(o.action, selection));
    }
    spinUntil([&] { return !chat.isStreaming(); });
    bool failed = false;
    for (const ChatMessage& m : chat.messages()) {
        printLine(m.toJson());
        failed = failed || m.hasError;
    }
    if (stopped) printLine(json::Object{{"stopped", true}});
    return failed ? kExitFailed : 0;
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
    S::load(QLocale(options->lang == QLatin1String("zh") ? QLocale::Chinese : QLocale::English));
    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = options->vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        // The all-notes question reads the notes' texts from the derived index, as in the window.
        open.derivedIndex = options->allNotes.isEmpty() ? VaultSession::DerivedIndexStart::off
                                                        : VaultSession::DerivedIndexStart::awaited;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        return fail(kExitBadInput, QStringLiteral("cannot open the vault: ") + errorText(e));
    }
    if (!session->notes().exists(options->note)) {
        waitForTask(session->close());
        return fail(kExitBadInput, QStringLiteral("no note with the id ") + options->note);
    }
    AiService::instance().setChatProvider(OpenAiCompatibleProvider::create(
        {options->url, qEnvironmentVariable("CHAT_TOOL_AI_KEY"), QStringLiteral("stand-in")}));
    int code = kExitFailed;
    try {
        code = runChat(*options, session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chat_tool: %s\n", AiService::sanitizeError(errorText(e)).toUtf8().constData());
    }
    AiService::instance().setChatProvider(nullptr);
    waitForTask(session->close());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return runTool(app.arguments().mid(1));
    } catch (const std::exception& e) {
        return fail(kExitFailed, errorText(e));
    }
}
