#include "ui/editor_pane/note_link_sources.h"

#include "services/session/linked_note_reads.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "utils/owned_coroutine.h"

namespace skerrow::rich {

std::vector<json::Object> blockRecords(const std::vector<docconv::NoteBlockInfo>& blocks) {
    std::vector<json::Object> out;
    out.reserve(blocks.size());
    for (const docconv::NoteBlockInfo& b : blocks)
        out.push_back(json::Object{{"id", json::str(b.id)}, {"preview", json::str(b.preview)}, {"type", json::str(b.type)}});
    return out;
}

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

void installNoteLinkSources(RichDocEditorConfig& config, std::weak_ptr<VaultSession> session) {
    config.onQueryWikiLinks = [session](const QString& query) -> QStringList {
        const auto s = session.lock();
        if (!s || !s->isOpen()) return {};
        const NoteCatalogue& notes = s->notes();
        return answerWikiLinkQuery(notes.knownTitles(), [&](const QString& t) { return notes.headingsOf(t); }, query);
    };
    config.onResolveNoteIdByTitle = ownedCoroutine([session](QString title) -> QCoro::Task<std::optional<QString>> {
        const auto s = session.lock();
        if (!s || !s->isOpen()) co_return std::nullopt;
        co_return co_await s->notes().resolveTitle(title);
    });
    config.onGetEmbedContent = ownedCoroutine([session](QString target) -> QCoro::Task<std::optional<EmbedContent>> {
        auto embedding = skerrow::embeddedNoteOf(session.lock(), std::move(target));
        const std::optional<skerrow::EmbeddedNote> note = co_await std::move(embedding);
        if (!note) co_return std::nullopt;
        co_return EmbedContent{note->title, note->content, note->isLocked};
    });
    config.onFetchNoteBlocks = ownedCoroutine([session](QString title) -> QCoro::Task<std::optional<std::vector<json::Object>>> {
        const auto s = session.lock();
        if (!s || !s->isOpen()) co_return std::nullopt;
        auto fetching = skerrow::fetchNoteBlocks(s, std::move(title));
        const std::vector<docconv::NoteBlockInfo> blocks = co_await std::move(fetching);
        co_return blockRecords(blocks);
    });
}

}  // namespace skerrow::rich
