#include "services/tabs/wiki_link_upkeep.h"

#include "core/derived/derived_service.h"
#include "core/editor/blocks/block_kind.h"
#include "models/document/document_body.h"
#include "services/notes/note_service.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/event_turn.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <vector>

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("WikiLink");

}  // namespace

QString rewritePlainWikiLinks(const QString& text, const QString& oldTitle, const QString& newTitle) {
    if (oldTitle.isEmpty()) return text;
    const QRegularExpression pattern(QStringLiteral("\\[\\[") + QRegularExpression::escape(oldTitle) +
                                         QStringLiteral("(#[^\\]|]*)?(\\|.*?)?\\]\\]"),
                                     QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QStringLiteral("[[") + newTitle + m.captured(1) + m.captured(2) + QStringLiteral("]]");
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

bool rewriteDocumentWikiTargets(json::Object& document, const QString& oldTitle, const QString& newTitle) {
    json::Value* doc = document.if_contains("doc");
    if (!doc || !doc->is_object()) return false;
    const QString old = oldTitle.toLower();
    bool changed = false;
    for (json::Object* block : doc::inRootOrderToChange(doc->as_object())) {
        json::Value* content = block->if_contains("content");
        if (!content || !content->is_object()) continue;
        json::Value* spans = content->as_object().if_contains("spans");
        if (!spans || !spans->is_array()) continue;
        for (json::Value& span : spans->as_array()) {
            if (!span.is_object() || json::optString(span.as_object(), "kind") != std::optional<QString>(QStringLiteral("wiki")))
                continue;
            json::Value* data = span.as_object().if_contains("data");
            if (!data || !data->is_object()) continue;
            json::Value* target = data->as_object().if_contains("target");
            if (!target || !target->is_string()) continue;
            const QString written = json::toQString(target->as_string());
            const QString lower = written.toLower();
            if (lower == old) {
                *target = json::str(newTitle);
                changed = true;
            } else if (lower.startsWith(old + QLatin1Char('#'))) {
                *target = json::str(newTitle + written.mid(oldTitle.size()));
                changed = true;
            }
        }
    }
    return changed;
}

QSet<QString> linkingNoteIds(VaultSession& session, const QString& noteId, const QString& oldTitle) {
    QSet<QString> ids;
    if (session.derived().isInitialized())
        for (const BacklinkIndexEntry& e : session.derived().getBacklinksTo(noteId))
            if (e.noteId != noteId) ids.insert(e.noteId);
    // Both sources: a derived index still taking notes in lacks some of the links the
    // knowledge service has read, and a note left out would keep the old title.
    ids.unite(session.knowledge().getBacklinksFor(oldTitle));
    ids.remove(noteId);
    return ids;
}

namespace {

// Notes rewritten at once: their file and index writes overlap (the index saves that meet
// join into one); each note's own steps stay in order.
constexpr std::size_t kNotesInFlight = 64;

// One linking note's links rewritten: true when its document or its text changed. A failure
// is logged and answers false.
QCoro::Task<bool> updateOne(std::shared_ptr<VaultSession> session, QString id, QString oldTitle, QString newTitle,
                            std::shared_ptr<NoteEntry> entry) {
    try {
        if (!entry) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found in memory"));
        bool changed = false;
        bool written = false;
        // The vault may close (lock) at every wait: its services go with it, and a note not
        // written by then keeps its old links, whole.
        if (!session->isOpen()) co_return false;
        // The editor's pending save of the note goes first, so its links are rewritten too.
        if (const std::optional<NoteId> noteId = NoteId::tryFrom(id)) {
            auto flushing = session->notes().flush(*noteId);
            co_await std::move(flushing);
        }
        if (!session->isOpen()) co_return false;
        auto reading = session->noteService().tryReadPrimaryJson(id);
        std::optional<json::Object> doc = co_await std::move(reading);
        if (!session->isOpen()) co_return false;
        if (doc) {
            try {
                // The read is a copy of its own: rewritten in place.
                if (rewriteDocumentWikiTargets(*doc, oldTitle, newTitle)) {
                    if (json::Value* meta = doc->if_contains("meta"); meta && meta->is_object())
                        meta->as_object()["updated_at"] = Clock::current().nowMs();
                    notes::WriteDocumentRequest write{id, std::move(*doc)};
                    co_await session->notes().writeDocument(std::move(write));
                    changed = true;
                    written = true;
                    log::info(kTag, QStringLiteral("Updated Primary JSON wiki spans for note ") + id);
                }
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("Failed to update Primary JSON for %1: %2").arg(id, errorText(e)));
            }
        }
        if (!entry->meta.enc && !entry->masked) {
            const QString text = rewritePlainWikiLinks(entry->text, oldTitle, newTitle);
            if (text != entry->text) {
                entry->setBody(text);
                changed = true;
            }
        }
        // A written document reaches the derived index with its write.
        if (!written && session->isOpen() && session->derived().isInitialized()) session->derived().updateNoteDebounced(id);
        co_return changed;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to update note %1: %2").arg(id, errorText(e)));
    }
    co_return false;
}

}  // namespace

QCoro::Task<int> updateWikiLinks(std::shared_ptr<VaultSession> session, QSet<QString> linking, QString oldTitle,
                                 QString newTitle, std::function<std::shared_ptr<NoteEntry>(const QString&)> entryOf,
                                 QSet<QString> rewrittenInEditors) {
    if (!session || !session->isOpen()) throw StateError(QStringLiteral("FileService not initialized"));
    if (oldTitle.isEmpty() || newTitle.isEmpty() || oldTitle == newTitle) co_return 0;
    QStringList ids = linking.values();
    std::sort(ids.begin(), ids.end());
    // Notes whose open editor rewrote their links change with the editor's save: upkeep may
    // find them written already, and they count all the same.
    QSet<QString> changed = rewrittenInEditors;
    std::deque<std::pair<QString, QCoro::Task<bool>>> inFlight;
    for (const QString& id : std::as_const(ids)) {
        if (inFlight.size() >= kNotesInFlight) {
            const bool rewritten = co_await std::move(inFlight.front().second);
            if (rewritten) changed.insert(inFlight.front().first);
            inFlight.pop_front();
        }
        // A note's read, rewrite and sealing run on the UI thread up to its file write: the next
        // note starts in this turn of the event loop only while the turn has time left (the
        // writes' own continuations count against the same time).
        co_await YieldIfTurnSpent{};
        if (!session->isOpen()) break;
        std::shared_ptr<NoteEntry> entry = entryOf ? entryOf(id) : nullptr;
        inFlight.emplace_back(id, updateOne(session, id, oldTitle, newTitle, std::move(entry)));
    }
    for (std::pair<QString, QCoro::Task<bool>>& note : inFlight) {
        const bool rewritten = co_await std::move(note.second);
        if (rewritten) changed.insert(note.first);
    }
    co_return int(changed.size());
}

}  // namespace skerrow::tabs
