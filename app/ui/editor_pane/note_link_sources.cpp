#include "ui/editor_pane/note_link_sources.h"

#include "core/derived/index_document.h"
#include "services/note_catalogue.h"
#include "services/tabs/doc_conversions.h"
#include "services/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

namespace skerrow::rich {

namespace {

const QString kTag = QStringLiteral("NoteLinks");

QString blockText(const json::Object& block) {
    const auto* content = block.if_contains("content");
    if (!content || !content->is_object()) return {};
    const auto* text = content->as_object().if_contains("text");
    if (!text || !text->is_string()) return {};
    return QString::fromUtf8(text->as_string().data(), qsizetype(text->as_string().size()));
}

QString stringMember(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size())) : QString();
}

std::optional<int> headingLevel(const json::Object& block, const QString& type) {
    if (type.startsWith(QLatin1String("header"))) {
        bool ok = false;
        const int level = type.mid(6).toInt(&ok);
        if (ok && level >= 1 && level <= 6) return level;
    }
    const auto* attrs = block.if_contains("attrs");
    if (attrs && attrs->is_object())
        for (std::string_view key : {"level", "qvHeadingLevel"})
            if (const auto* l = attrs->as_object().if_contains(key); l && l->is_int64() && type != QLatin1String("paragraph"))
                if (l->as_int64() >= 1 && l->as_int64() <= 6) return int(l->as_int64());
    if (type == QLatin1String("heading")) return 1;
    return std::nullopt;
}

}  // namespace

QStringList answerWikiLinkQuery(const QStringList& knownTitles,
                                const std::function<std::optional<QStringList>(const QString&)>& headingsOf,
                                const QString& query) {
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash < 0) {
        QStringList out;
        for (const QString& t : knownTitles)
            if (t.contains(query, Qt::CaseInsensitive)) out << t;
        return out;
    }
    const QString title = query.left(hash).trimmed();
    const QString part = query.mid(hash + 1).trimmed().toLower();
    for (const QString& t : knownTitles) {
        if (t.compare(title, Qt::CaseInsensitive) != 0) continue;
        const std::optional<QStringList> headings = headingsOf ? headingsOf(t) : std::nullopt;
        if (!headings) return {};
        QStringList out;
        for (const QString& h : *headings)
            if (h.toLower().contains(part)) out << t + QLatin1Char('#') + h;
        return out;
    }
    return {};
}

std::vector<json::Object> blockRecordsOf(const json::Object& primaryDocument) {
    std::vector<json::Object> out;
    try {
        for (const json::Object* block : indexdoc::blocks(primaryDocument)) {
            const QString id = stringMember(*block, "id");
            if (id.isEmpty()) continue;
            const QString type = stringMember(*block, "type");
            const QString text = blockText(*block).remove(QChar(0x200B)).simplified();
            QString kind = type;
            if (const auto level = headingLevel(*block, type)) kind = QStringLiteral("heading%1").arg(*level);
            else if (type.contains(QLatin1String("code"), Qt::CaseInsensitive)) kind = QStringLiteral("code");
            else if (type.contains(QLatin1String("list"), Qt::CaseInsensitive) || type == QLatin1String("task"))
                kind = QStringLiteral("list");
            if (text.isEmpty() && !kind.startsWith(QLatin1String("heading"))) continue;
            out.push_back(json::Object{{"id", json::str(id)}, {"preview", json::str(text.left(120))}, {"kind", json::str(kind)}});
        }
    } catch (const AppError& e) {
        log::swallowed(kTag, QStringLiteral("listing a note's blocks"), e);
    }
    return out;
}

void installNoteLinkSources(RichDocEditorConfig& config, std::weak_ptr<VaultSession> session) {
    config.onQueryWikiLinks = [session](const QString& query) -> QStringList {
        const auto s = session.lock();
        if (!s || !s->isOpen()) return {};
        const NoteCatalogue& notes = s->notes();
        return answerWikiLinkQuery(notes.knownTitles(), [&](const QString& t) { return notes.headingsOf(t); }, query);
    };
    config.onResolveNoteIdByTitle = [session](QString title) -> QCoro::Task<std::optional<QString>> {
        const auto s = session.lock();
        if (!s || !s->isOpen()) co_return std::nullopt;
        co_return co_await s->notes().resolveTitle(title);
    };
    config.onGetEmbedContent = [session](QString target) -> QCoro::Task<std::optional<EmbedContent>> {
        auto embedding = tabs::embeddedNoteOf(session.lock(), std::move(target));
        const std::optional<tabs::EmbeddedNote> note = co_await std::move(embedding);
        if (!note) co_return std::nullopt;
        co_return EmbedContent{note->title, note->content, note->isLocked};
    };
    config.onFetchNoteBlocks = [session](QString title) -> QCoro::Task<std::optional<std::vector<json::Object>>> {
        const auto s = session.lock();
        if (!s || !s->isOpen()) co_return std::nullopt;
        const std::optional<QString> id = co_await s->notes().resolveTitle(title);
        if (!id) co_return std::vector<json::Object>{};
        std::optional<json::Object> doc;
        try {
            notes::ReadRequest request{*id, std::nullopt};
            doc = co_await s->notes().read(request);
        } catch (const AppError& e) {
            // A locked note without its password lists no blocks.
            log::swallowed(kTag, QStringLiteral("reading a linked note"), e);
        }
        co_return doc ? blockRecordsOf(*doc) : std::vector<json::Object>{};
    };
}

}  // namespace skerrow::rich
