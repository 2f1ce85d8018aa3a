#include "services/main_window_calls.h"

#include "config/s.h"
#include "models/note_id.h"
#include "services/process/signal_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("IPC");

const json::Object& argsOf(const json::Value& args) {
    static const json::Object empty;
    return args.is_object() ? args.get_object() : empty;
}

QString textArg(const json::Object& args, std::string_view key) { return json::optString(args, key).value_or(QString()); }

// The note id another window sends, checked by the safe-id rule before it names anything.
QString noteIdArg(const json::Object& args) { return NoteId(textArg(args, "note_id")).toString(); }

notes::ReadRequest readRequest(const json::Object& args) {
    return notes::ReadRequest{noteIdArg(args), json::optString(args, "np_password")};
}

// The store's refusals of a note whose password is missing or wrong.
bool needsNotePassword(const std::exception& e) {
    const ErrorCode code = errorCode(e);
    return code == ErrorCode::notePasswordRequired || code == ErrorCode::wrongNotePassword;
}

[[noreturn]] void throwNotePasswordMissing() {
    throw StateError(ErrorCode::notePasswordRequired, QStringLiteral("笔记需要二次密码，但主窗口未缓存密码。\n"
                                    "请在主窗口打开此笔记并输入二次密码后，再尝试在独立窗口打开。"));
}

bool secondaryLockRequired(const json::Object* holder) {
    if (!holder) return false;
    const json::Object* lock = json::optObject(*holder, "secondary_lock");
    return lock && json::isTrue(*lock, "required");
}

// A value on one line: a line break in a title would start a key of its own ("has_np: ...").
QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QChar(0x0085) || c == QLatin1Char('\v') || c == QLatin1Char('\f'))
            c = QLatin1Char(' ');
    return text;
}

QString orEmpty(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return {};
    return oneLine(it->value().is_string() ? json::toQString(it->value().get_string()) : json::write(it->value()));
}

}  // namespace

MainWindowCalls::MainWindowCalls(SessionSource session, Actions actions)
    : session_(std::move(session)), actions_(std::move(actions)) {}

NoteCatalogue& MainWindowCalls::notes() const {
    const std::shared_ptr<VaultSession> session = session_ ? session_() : nullptr;
    if (!session || !session->isCurrent())
        throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
    return session->notes();  // its owner, the window's vault, keeps it while this runs on the UI thread
}

void MainWindowCalls::install(WindowHost& host) {
    host.registerWindow(WindowHost::kMainWindow,
                        [this](QString method, json::Value args, WindowHost::WindowId caller) {
                            return handle(std::move(method), std::move(args), caller);
                        });
}

QString MainWindowCalls::frontMatter(const json::Object& doc, bool recordHasNotePassword) {
    static const json::Object empty;
    const json::Object* metaPtr = json::optObject(doc, "meta");
    const json::Object& meta = metaPtr ? *metaPtr : empty;
    QStringList lines{QStringLiteral("---"), QStringLiteral("title: ") + orEmpty(meta, "title")};
    if (const json::Object* tags = json::optObject(doc, "tags"))
        if (const json::Array* ids = json::optArray(*tags, "tag_ids"); ids && !ids->empty())
            lines << QStringLiteral("tags: ") + json::write(*ids);
    if (meta.contains("kind") && !meta.at("kind").is_null()) lines << QStringLiteral("kind: ") + orEmpty(meta, "kind");
    if (json::isTrue(meta, "pinned")) lines << QStringLiteral("pinned: true");
    if (orEmpty(meta, "status") == QLatin1String("hidden")) lines << QStringLiteral("hidden: true");
    // A note window's saves write its entry back: aliases it was never told of would be dropped.
    if (const json::Array* aliases = json::optArray(meta, "aliases"); aliases && !aliases->empty())
        lines << QStringLiteral("aliases: ") + json::write(*aliases);
    const json::Object* security = json::optObject(doc, "security");
    const bool hasNp = security && security->contains("secondary_lock") ? secondaryLockRequired(security)
                                                                         : secondaryLockRequired(&meta);
    if (hasNp || recordHasNotePassword) lines << QStringLiteral("has_np: true");
    for (const char* key : {"header_preset_id", "subtitle", "title_align"})
        if (meta.contains(key) && !meta.at(key).is_null()) lines << QLatin1String(key) + QStringLiteral(": ") + orEmpty(meta, key);
    if (json::isTrue(meta, "drop_cap_enabled")) lines << QStringLiteral("drop_cap_enabled: true");
    if (const json::Object* style = json::optObject(meta, "style_override"))
        lines << QStringLiteral("style_override: ") + json::write(*style);
    lines << QStringLiteral("---") << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QCoro::Task<json::Value> MainWindowCalls::handle(QString method, json::Value argsValue, WindowHost::WindowId caller) {
    const json::Object args = argsOf(argsValue);
    if (method == QLatin1String("ping")) co_return json::Value("pong");
    if (method == QLatin1String("decrypt_note")) co_return co_await decryptNote(args);
    if (method == QLatin1String("encrypt_note")) co_return json::Value();  // the note reaches the vault through its save chain
    if (method == QLatin1String("primary_json_exists"))
        co_return json::Value(notes().exists(noteIdArg(args)));
    if (method == QLatin1String("read_primary_json")) {
        std::optional<json::Object> doc = co_await notes().read(readRequest(args));
        co_return doc ? json::Value(std::move(*doc)) : json::Value();
    }
    if (method == QLatin1String("write_primary_json")) co_return co_await writePrimaryJson(args);
    if (method == QLatin1String("resolve_note_id")) {
        std::optional<QString> id = co_await notes().resolveTitle(textArg(args, "title"));
        co_return id ? json::Value(json::str(*id)) : json::Value();
    }
    if (method == QLatin1String("open_link")) {
        const QString url = textArg(args, "url");
        if (!url.isEmpty() && actions_.openLink) actions_.openLink(url, caller);
        co_return json::Value();
    }
    if (method == QLatin1String("navigate_to_note")) {
        const QString noteId = textArg(args, "note_id");
        if (!noteId.isEmpty() && actions_.navigateToNote) actions_.navigateToNote(noteId);
        co_return json::Value();
    }
    throw StateError(ErrorCode::invalidArgument, QStringLiteral("Unknown method: ") + method);
}

QCoro::Task<json::Value> MainWindowCalls::decryptNote(json::Object args) {
    NoteCatalogue& notes = this->notes();
    const notes::ReadRequest request = readRequest(args);
    std::optional<json::Object> doc;
    try {
        doc = co_await notes.read(request);
    } catch (const std::exception& e) {
        if (needsNotePassword(e)) throwNotePasswordMissing();
        log::info(kTag, QStringLiteral("readPrimaryJson failed, falling back to readPlain: ") + errorText(e));
    }
    // The store's record knows of a note password even where an older document does not say so.
    if (doc) co_return json::Value(json::str(frontMatter(*doc, notes.hasNotePassword(request.noteId))));
    QString plain;
    try {
        plain = co_await notes.readPlain(request);
    } catch (const std::exception& e) {
        if (needsNotePassword(e)) throwNotePasswordMissing();
        throw;
    }
    co_return json::Value(json::str(plain));
}

QCoro::Task<json::Value> MainWindowCalls::writePrimaryJson(json::Object args) {
    const QString noteId = noteIdArg(args);
    const json::Object* docPtr = json::optObject(args, "primary_json");
    if (!docPtr) throw ArgumentError(QStringLiteral("primary_json: expected an object"));
    SignalService& signal = SignalService::instance();
    signal.emitSignal(SignalType::saving);
    try {
        // The same write path as the main window's own saves: one index record, one search entry.
        notes::WriteDocumentRequest request{noteId, *docPtr};
        co_await notes().writeDocument(std::move(request));
    } catch (const std::exception& e) {
        signal.emitSignal(SignalType::error, localized(QStringLiteral("Save failed"), QStringLiteral("保存失败")));
        throw;
    }
    signal.emitSignal(SignalType::saved);
    co_return json::Value();
}

}  // namespace skerrow
