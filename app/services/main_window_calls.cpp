#include "services/main_window_calls.h"

#include "config/s.h"
#include "services/file_service.h"
#include "services/note_service.h"
#include "services/signal_service.h"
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

// The given note password, else the one cached for the note.
std::optional<QString> notePassword(const json::Object& args, const QString& noteId) {
    if (std::optional<QString> given = json::optString(args, "np_password")) return given;
    return FileService::instance().getCachedNpPassword(noteId);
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

QString orEmpty(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return {};
    return it->value().is_string() ? json::toQString(it->value().get_string()) : json::write(it->value());
}

}  // namespace

MainWindowCalls::MainWindowCalls(Actions actions) : actions_(std::move(actions)) {}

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
    Q_UNUSED(caller);
    const json::Object args = argsOf(argsValue);
    if (method == QLatin1String("ping")) co_return json::Value("pong");
    if (method == QLatin1String("decrypt_note")) co_return co_await decryptNote(args);
    if (method == QLatin1String("encrypt_note")) co_return json::Value();  // the note reaches the vault through its save chain
    if (method == QLatin1String("primary_json_exists"))
        co_return json::Value(FileService::instance().repo().primaryJsonExists(textArg(args, "note_id")));
    if (method == QLatin1String("read_primary_json")) {
        const QString noteId = textArg(args, "note_id");
        std::optional<json::Object> doc =
            co_await FileService::instance().repoShared()->readPrimaryJson(noteId, notePassword(args, noteId));
        co_return doc ? json::Value(std::move(*doc)) : json::Value();
    }
    if (method == QLatin1String("write_primary_json")) co_return co_await writePrimaryJson(args);
    if (method == QLatin1String("resolve_note_id")) co_return co_await resolveNoteId(args);
    if (method == QLatin1String("open_link")) {
        const QString url = textArg(args, "url");
        if (!url.isEmpty() && actions_.openLink) actions_.openLink(url);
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
    const QString noteId = textArg(args, "note_id");
    if (!FileService::instance().hasRepo()) throw StateError(ErrorCode::locked, QStringLiteral("FileService not initialized"));
    std::shared_ptr<EncryptedRepo> repo = FileService::instance().repoShared();
    const std::optional<QString> np = notePassword(args, noteId);
    std::optional<json::Object> doc;
    try {
        doc = co_await repo->readPrimaryJson(noteId, np);
    } catch (const std::exception& e) {
        if (needsNotePassword(e)) throwNotePasswordMissing();
        log::info(kTag, QStringLiteral("readPrimaryJson failed, falling back to readPlain: ") + errorText(e));
    }
    // The store's record knows of a note password even where an older document does not say so.
    if (doc) co_return json::Value(json::str(frontMatter(*doc, repo->hasNotePassword(noteId))));
    QString plain;
    try {
        plain = co_await repo->readPlain(noteId, np);
    } catch (const std::exception& e) {
        if (needsNotePassword(e)) throwNotePasswordMissing();
        throw;
    }
    co_return json::Value(json::str(plain));
}

QCoro::Task<json::Value> MainWindowCalls::writePrimaryJson(json::Object args) {
    const QString noteId = textArg(args, "note_id");
    const json::Object* docPtr = json::optObject(args, "primary_json");
    if (!docPtr) throw ArgumentError(QStringLiteral("primary_json: expected an object"));
    json::Object doc = *docPtr;
    SignalService& signal = SignalService::instance();
    signal.emitSignal(SignalType::saving);
    try {
        const json::Object* meta = json::optObject(doc, "meta");
        const json::Object* tags = json::optObject(doc, "tags");
        QStringList tagIds;
        if (tags) {
            if (const json::Array* list = json::optArray(*tags, "assignments")) {
                for (const json::Value& a : *list)
                    if (a.is_object())
                        if (std::optional<QString> id = json::optString(a.get_object(), "tag_id")) tagIds << *id;
            } else if (const json::Array* ids = json::optArray(*tags, "tag_ids")) {
                tagIds = json::toStringList(*ids, "tag_ids");
            }
        }
        EncryptedRepo::RecordMutator mirror;
        if (meta) {
            mirror = [title = json::optString(*meta, "title"), pinned = json::isTrue(*meta, "pinned"),
                      hidden = orEmpty(*meta, "status") == QLatin1String("hidden"), tagIds,
                      hasTags = tags != nullptr](IndexRecord& r) {
                if (title) r.title = *title;
                r.pinned = pinned;
                r.hidden = hidden;
                if (hasTags) r.tags = tagIds;
            };
        }
        std::shared_ptr<EncryptedRepo> repo = FileService::instance().repoShared();
        AsyncMutex::Guard queue = co_await NoteService::instance().writeQueue(noteId).lock();
        co_await repo->writePrimaryJson(noteId, std::move(doc), std::nullopt, std::move(mirror));
    } catch (const std::exception& e) {
        signal.emitSignal(SignalType::error, localized(QStringLiteral("Save failed"), QStringLiteral("保存失败")));
        throw;
    }
    signal.emitSignal(SignalType::saved);
    co_return json::Value();
}

QCoro::Task<json::Value> MainWindowCalls::resolveNoteId(json::Object args) {
    const QString wanted = textArg(args, "title").trimmed().toLower();
    const QList<IndexRecord> records = co_await FileService::instance().repoShared()->list();
    for (const IndexRecord& r : records) {
        if (r.title.toLower() == wanted) co_return json::Value(json::str(r.id));
        for (const QString& alias : r.aliases)
            if (alias.toLower() == wanted) co_return json::Value(json::str(r.id));
    }
    co_return json::Value();
}

}  // namespace skerrow
