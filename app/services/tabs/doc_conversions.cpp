#include "services/tabs/doc_conversions.h"

#include "services/file_service.h"
#include "services/note_catalogue.h"
#include "services/note_resolver.h"
#include "services/vault_session.h"
#include "utils/log.h"

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("DocConversions");
constexpr qsizetype kTextLimit = 600;

std::optional<QString> textMember(const json::Object& o, const char* key) {
    const json::Value* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return json::toQString(v->as_string());
}

}  // namespace

QString removeFrontMatter(const QString& text) {
    if (!text.startsWith(QLatin1String("---"))) return text;
    const qsizetype i = text.indexOf(QLatin1String("\n---"), 3);
    if (i <= 0) return text;
    return text.mid(i + 5).trimmed();
}

QString extractTextFromPrimaryJson(const json::Object& document, const QString& headingAnchor) {
    const json::Value* doc = document.if_contains("doc");
    if (!doc || !doc->is_object()) return {};
    const json::Value* blocks = doc->as_object().if_contains("blocks");
    if (!blocks) return {};
    std::vector<const json::Object*> ordered;
    if (blocks->is_object()) {
        for (const auto& member : blocks->as_object())
            if (member.value().is_object()) ordered.push_back(&member.value().as_object());
    } else if (blocks->is_array()) {
        for (const json::Value& b : blocks->as_array())
            if (b.is_object()) ordered.push_back(&b.as_object());
    }
    const QString anchor = headingAnchor.toLower();
    bool started = anchor.isEmpty();
    QString out;
    bool first = true;
    for (const json::Object* block : ordered) {
        const json::Value* content = block->if_contains("content");
        if (!content || !content->is_object()) continue;
        std::optional<QString> text = textMember(content->as_object(), "text");
        if (!text) text = textMember(content->as_object(), "code");
        if (!started) {
            if (textMember(*block, "type") != std::optional<QString>(QStringLiteral("heading")) || !text ||
                text->toLower().trimmed() != anchor)
                continue;
            started = true;
        }
        if (!text || text->isEmpty()) continue;
        if (!first) out += QLatin1Char('\n');
        out += *text;
        first = false;
        if (out.size() > kTextLimit) break;
    }
    return out;
}

QCoro::Task<std::optional<EmbeddedNote>> embeddedNoteOf(std::shared_ptr<VaultSession> session, QString target) {
    if (!session || !session->isOpen()) co_return std::nullopt;
    if (const qsizetype hash = target.indexOf(QLatin1Char('#')); hash > 0) target = target.left(hash).trimmed();
    NoteResolver& resolver = NoteResolver::instance();
    const std::optional<QString> id = resolver.resolveToId(target);
    const std::shared_ptr<NoteEntry> entry = id ? resolver.entry(*id) : nullptr;
    if (!id || !entry) co_return std::nullopt;
    EmbeddedNote out;
    out.title = entry->title();
    NoteCatalogue& notes = session->notes();
    QString text;
    if (!notes.hasNotePassword(*id)) {
        try {
            notes::ReadRequest read{*id, std::nullopt};
            const std::optional<json::Object> doc = co_await notes.read(std::move(read));
            if (doc) text = extractTextFromPrimaryJson(*doc);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("reading an embedded note"), e);
        }
        if (text.isEmpty() && !entry->masked) text = entry->text;
        if (text.isEmpty()) {
            try {
                notes::ReadRequest read{*id, std::nullopt};
                text = co_await notes.readPlain(std::move(read));
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("reading an embedded note's text"), e);
                text.clear();
            }
        }
    } else if (const std::optional<QString> password = session->files().getCachedNpPassword(*id)) {
        try {
            notes::ReadRequest read{*id, password};
            const std::optional<json::Object> doc = co_await notes.read(std::move(read));
            if (doc) text = extractTextFromPrimaryJson(*doc);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("reading a locked embedded note"), e);
            text.clear();
            out.isLocked = true;
        }
    } else {
        out.isLocked = true;
    }
    out.content = removeFrontMatter(text);
    co_return out;
}

}  // namespace skerrow::tabs
