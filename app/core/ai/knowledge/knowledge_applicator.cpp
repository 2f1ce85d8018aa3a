#include "core/ai/knowledge/knowledge_applicator.h"

#include "core/ai/knowledge/knowledge_analysis.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace skerrow::knowledge {

namespace {

const QString kTag = QStringLiteral("KnowledgeApplicator");

// The blocks of a document's body, in the collection's own order (a map's stored order or a
// list's), those that are objects.
std::vector<json::Object*> blocksOf(json::Object& document) {
    std::vector<json::Object*> out;
    auto doc = document.find("doc");
    if (doc == document.end() || !doc->value().is_object()) return out;
    auto blocks = doc->value().get_object().find("blocks");
    if (blocks == doc->value().get_object().end()) return out;
    if (blocks->value().is_object()) {
        for (auto& member : blocks->value().get_object())
            if (member.value().is_object()) out.push_back(&member.value().get_object());
    } else if (blocks->value().is_array()) {
        for (json::Value& v : blocks->value().get_array())
            if (v.is_object()) out.push_back(&v.get_object());
    }
    return out;
}

json::Object& objectAt(json::Object& o, std::string_view key) {
    json::Value& v = o[key];
    if (!v.is_object()) v = json::Object();
    return v.get_object();
}

json::Array& arrayAt(json::Object& o, std::string_view key) {
    json::Value& v = o[key];
    if (!v.is_array()) v = json::Array();
    return v.get_array();
}

QStringList stringsOf(const json::Object& o, std::string_view key) {
    QStringList out;
    if (const json::Array* a = json::optArray(o, key))
        for (const json::Value& v : *a)
            if (v.is_string()) out << json::toQString(v.get_string());
    return out;
}

json::Object organizerAssignment(const QString& tagId) {
    // Static and public: the note's tag list (and so its record and every list) holds only
    // those, so a dynamic private one would vanish from the note at its next save.
    json::Object a;
    a["tag_id"] = json::str(tagId);
    a["kind"] = "static";
    a["source"] = "ai";
    a["visibility"] = "public";
    a["confidence"] = 0.9;
    a["confirmed"] = false;
    a["created_at"] = std::int64_t(Clock::current().nowMs());
    return a;
}

json::Object userAssignment(const QString& tagId) {
    json::Object a;
    a["tag_id"] = json::str(tagId);
    a["kind"] = "static";
    a["source"] = "user";
    a["visibility"] = "public";
    a["confirmed"] = true;
    a["created_at"] = std::int64_t(Clock::current().nowMs());
    return a;
}

bool isStatic(const json::Object& assignment) {
    const std::optional<QString> kind = json::optString(assignment, "kind");
    return !kind || *kind == QStringLiteral("static");
}

const std::map<QString, QString>& archetypeToSemantic() {
    static const std::map<QString, QString> map{
        {QStringLiteral("neutral"), QStringLiteral("neutral")},   {QStringLiteral("topic"), QStringLiteral("primary")},
        {QStringLiteral("project"), QStringLiteral("success")},   {QStringLiteral("reference"), QStringLiteral("secondary")},
        {QStringLiteral("urgent"), QStringLiteral("danger")},     {QStringLiteral("archive"), QStringLiteral("neutral")},
        {QStringLiteral("person"), QStringLiteral("warning")},    {QStringLiteral("place"), QStringLiteral("info")},
    };
    return map;
}

// The tags map of a document with its lists and the ids they mean now.
struct NoteTagState {
    json::Array assignments;
    QStringList ids;
    bool hadIdList = false;
};

}  // namespace

QStringList KnowledgeApplicator::tagIdsOf(const json::Object& document) const {
    QStringList ids;
    const json::Object* tags = json::optObject(document, "tags");
    if (!tags) return ids;
    if (const json::Array* list = json::optArray(*tags, "assignments"))
        for (const json::Value& v : *list) {
            if (!v.is_object() || !isStatic(v.get_object())) continue;
            const std::optional<QString> ref = json::optString(v.get_object(), "tag_id");
            if (!ref || ref->isEmpty()) continue;
            const QString id = vault_->resolveTagId(*ref);
            if (!ids.contains(id)) ids << id;
        }
    return ids;
}

bool KnowledgeApplicator::hasOverlappingSpan(const json::Array& spans, qint64 start, qint64 end) {
    for (const json::Value& v : spans) {
        if (!v.is_object()) continue;
        const qint64 s = json::integerValue(v.get_object().contains("start") ? v.get_object().at("start") : json::Value())
                             .value_or(0);
        const qint64 e = json::integerValue(v.get_object().contains("end") ? v.get_object().at("end") : json::Value())
                             .value_or(0);
        if (s <= end && e >= start) return true;
    }
    return false;
}

std::optional<KnowledgeApplicator::Match> KnowledgeApplicator::findAnchor(const QString& text, const QString& anchor) {
    if (anchor.isEmpty() || text.isEmpty()) return std::nullopt;
    qsizetype at = text.indexOf(anchor);
    if (at >= 0) return Match{at, anchor.size()};
    const QString lowerText = text.toLower();
    const QString lowerAnchor = anchor.toLower();
    at = lowerText.indexOf(lowerAnchor);
    // Lower-casing may change the length: a match is used only where it lies inside the text.
    if (at >= 0 && lowerText.size() == text.size() && lowerAnchor.size() == anchor.size()) return Match{at, anchor.size()};
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString normAnchor = anchor.trimmed();
    normAnchor.replace(spaces, QStringLiteral(" "));
    normAnchor = normAnchor.toLower();
    QString normText = text;
    normText.replace(spaces, QStringLiteral(" "));
    normText = normText.toLower();
    if (normAnchor.isEmpty() || normText.size() != QString(text).replace(spaces, QStringLiteral(" ")).size()) return std::nullopt;
    const qsizetype k = normText.indexOf(normAnchor);
    if (k < 0) return std::nullopt;
    // Walks the text counting a run of white space as one normalised character.
    auto walk = [&text](qsizetype from, qsizetype count) {
        qsizetype i = from;
        while (count > 0 && i < text.size()) {
            if (text[i].isSpace())
                while (i < text.size() && text[i].isSpace()) ++i;
            else
                ++i;
            --count;
        }
        return i;
    };
    const qsizetype start = walk(0, k);
    const qsizetype end = walk(start, normAnchor.size());
    if (end <= start) return std::nullopt;
    return Match{start, end - start};
}

QCoro::Task<std::optional<json::Object>> KnowledgeApplicator::documentToWrite(QString noteId,
                                                                              KnowledgeApplyTransaction& tx) {
    if (batch_) {
        auto held = batch_->notes.find(noteId);
        // A copy: QCoro's return_value moves from an lvalue of another type.
        if (held != batch_->notes.end()) {
            std::optional<json::Object> copy = held->second.document;
            co_return copy;
        }
    }
    const bool settled = co_await vault_->settleOpenNote(noteId);
    if (!settled) {
        log::info(kTag, QStringLiteral("Skipped %1: its unsaved edit could not be saved first").arg(noteId));
        tx.addSkipped(noteId);
        co_return std::nullopt;
    }
    std::optional<json::Object> doc = co_await vault_->readDocument(noteId);
    co_return doc;
}

// ---- the batched write ----

QCoro::Task<void> KnowledgeApplicator::writeNote(QString noteId, json::Object document, std::optional<ChangeRecord> record,
                                                 KnowledgeApplyTransaction* tx) {
    if (!batch_) {
        co_await vault_->writeDocument(noteId, std::move(document));
        if (record && tx) tx->addChange(std::move(*record));
        co_return;
    }
    auto [held, added] = batch_->notes.try_emplace(noteId);
    if (added) batch_->order << noteId;
    held->second.document = std::move(document);
    ++held->second.changes;
    if (record && tx) held->second.records.emplace_back(std::move(*record), tx);
}

QCoro::Task<KnowledgeApplicator::Flushed> KnowledgeApplicator::flushBatch() {
    Flushed out;
    if (!batch_) co_return out;
    Batch batch = std::move(*batch_);
    batch_.emplace();
    std::vector<DocumentWrite> writes;
    for (const QString& id : std::as_const(batch.order)) writes.push_back({id, batch.notes[id].document});
    DocumentWritesResult result;
    try {
        result = co_await vault_->writeDocuments(std::move(writes));
    } catch (const std::exception& e) {
        result.error = errorText(e);
    }
    for (const QString& id : std::as_const(batch.order)) {
        Held& held = batch.notes[id];
        if (result.written.contains(id)) {
            for (auto& [record, tx] : held.records) tx->addChange(std::move(record));
            continue;
        }
        out.lost += held.changes;
        if (result.skipped.contains(id)) {
            log::info(kTag, QStringLiteral("Skipped %1: edited in an open editor meanwhile").arg(id));
            for (auto& [record, tx] : held.records) tx->addSkipped(id);
        }
    }
    out.error = result.error;
    co_return out;
}

QCoro::Task<void> KnowledgeApplicator::finishBatch(bool own, std::exception_ptr failure) {
    if (own) {
        const Flushed flushed = co_await flushBatch();
        batch_.reset();
        if (!failure && flushed.error) failure = std::make_exception_ptr(StateError(*flushed.error));
    }
    if (failure) std::rethrow_exception(failure);
}

// ---- tags ----

QCoro::Task<void> KnowledgeApplicator::applyTagSuggestions(std::vector<TagSuggestion>& suggestions,
                                                           KnowledgeApplyTransaction& tx) {
    const bool own = !batch_;
    if (own) batch_.emplace();
    std::exception_ptr failure;
    try {
        co_await tagPhase(suggestions, tx);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await finishBatch(own, failure);
}

QCoro::Task<void> KnowledgeApplicator::tagPhase(std::vector<TagSuggestion>& suggestions, KnowledgeApplyTransaction& tx) {
    for (TagSuggestion& s : suggestions) {
        if (!s.isApplicable()) continue;
        const QString name = cleanProposedTagName(s.tagName);
        if (name.isEmpty()) continue;
        QString tagId;
        if (s.type == TagSuggestionType::addTag) {
            tagId = vault_->ensureTag(name);
        } else if (vault_->tag(name)) {
            tagId = name;
        } else {
            co_await vault_->createTag(name, name);
            json::Object after;
            after["tagId"] = json::str(name);
            after["name"] = json::str(name);
            tx.addChange(ChangeRecord(ChangeField::tagCreate, json::Object(), std::move(after), std::nullopt, name));
            tagId = name;
        }
        co_await applyTagChange(s.noteId, tagId, tx);
    }
}

QCoro::Task<void> KnowledgeApplicator::applyTagChange(QString noteId, QString tagId, KnowledgeApplyTransaction& tx) {
    std::optional<json::Object> doc = co_await documentToWrite(noteId, tx);
    if (!doc) co_return;
    const QStringList before = tagIdsOf(*doc);
    if (before.contains(tagId)) co_return;
    json::Object& tags = objectAt(*doc, "tags");
    json::Object old;
    old["assignments"] = tags.contains("assignments") && tags.at("assignments").is_array() ? tags.at("assignments") : json::Array();
    old["tag_ids"] = json::strArray(before);
    if (!tags.contains("tag_ids")) old["tag_ids_absent"] = true;
    arrayAt(tags, "assignments").emplace_back(organizerAssignment(tagId));
    const QStringList after = before + QStringList{tagId};
    tags["tag_ids"] = json::strArray(after);
    json::Object now;
    now["assignments"] = tags.at("assignments");
    now["tag_ids"] = json::strArray(after);
    co_await writeNote(noteId, std::move(*doc), ChangeRecord(ChangeField::noteTags, std::move(old), std::move(now), noteId), &tx);
}

QCoro::Task<void> KnowledgeApplicator::applyBatchTags(KnowledgeApplyTransaction& tx, QStringList noteIds,
                                                      QStringList add, QStringList remove) {
    const bool own = !batch_;
    if (own) batch_.emplace();
    std::exception_ptr failure;
    try {
        co_await batchTagPhase(tx, std::move(noteIds), std::move(add), std::move(remove));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await finishBatch(own, nullptr);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) tx.setError(errorText(failure));
    tx.markApplied();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> KnowledgeApplicator::batchTagPhase(KnowledgeApplyTransaction& tx, QStringList noteIds,
                                                     QStringList add, QStringList remove) {
    QStringList added;
    for (const QString& n : add)
        if (!n.trimmed().isEmpty() && !added.contains(n.trimmed())) added << n.trimmed();
    for (const QString& noteId : noteIds) {
        std::optional<json::Object> doc = co_await documentToWrite(noteId, tx);
        if (!doc) continue;
        const QStringList before = tagIdsOf(*doc);
        QStringList keep;
        for (const QString& id : before)
            if (!remove.contains(vault_->tagName(id))) keep << id;
        QStringList names;
        for (const QString& id : keep) names << vault_->tagName(id);
        QStringList toAdd;
        for (const QString& n : added)
            if (!names.contains(n)) toAdd << vault_->ensureTag(n);
        if (keep == before && toAdd.isEmpty()) continue;
        json::Object& tags = objectAt(*doc, "tags");
        json::Object old;
        old["assignments"] = tags.contains("assignments") && tags.at("assignments").is_array() ? tags.at("assignments") : json::Array();
        old["tag_ids"] = json::strArray(before);
        if (!tags.contains("tag_ids")) old["tag_ids_absent"] = true;
        json::Array assignments;
        for (const json::Value& v : arrayAt(tags, "assignments")) {
            if (v.is_object() && isStatic(v.get_object())) {
                const QString id = vault_->resolveTagId(json::optString(v.get_object(), "tag_id").value_or(QString()));
                if (!keep.contains(id)) continue;
            }
            assignments.push_back(v);
        }
        for (const QString& id : toAdd) assignments.emplace_back(userAssignment(id));
        const QStringList after = keep + toAdd;
        tags["assignments"] = assignments;
        tags["tag_ids"] = json::strArray(after);
        json::Object now;
        now["assignments"] = std::move(assignments);
        now["tag_ids"] = json::strArray(after);
        co_await writeNote(noteId, std::move(*doc), ChangeRecord(ChangeField::noteTags, std::move(old), std::move(now), noteId), &tx);
    }
}

// ---- titles ----

QCoro::Task<void> KnowledgeApplicator::applyTitleSuggestions(std::vector<TitleSuggestion>& suggestions,
                                                             KnowledgeApplyTransaction& tx) {
    const bool own = !batch_;
    if (own) batch_.emplace();
    std::exception_ptr failure;
    try {
        co_await titlePhase(suggestions, tx);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await finishBatch(own, failure);
}

QCoro::Task<void> KnowledgeApplicator::titlePhase(std::vector<TitleSuggestion>& suggestions, KnowledgeApplyTransaction& tx) {
    int accepted = 0;
    for (const TitleSuggestion& s : suggestions)
        if (s.isApplicable()) ++accepted;
    log::info(kTag, QStringLiteral("applyTitleSuggestions: %1 total, %2 accepted").arg(suggestions.size()).arg(accepted));
    for (TitleSuggestion& s : suggestions) {
        if (!s.isApplicable()) continue;
        const QString title = cleanProposedTitle(s.suggestedTitle);
        if (title.isEmpty()) continue;
        log::info(kTag, QStringLiteral("Title: \"%1\" -> \"%2\"").arg(s.currentTitle, title));
        co_await applyTitleChange(s.noteId, title, tx);
    }
}

QCoro::Task<void> KnowledgeApplicator::applyTitleChange(QString noteId, QString title, KnowledgeApplyTransaction& tx) {
    std::optional<json::Object> doc = co_await documentToWrite(noteId, tx);
    if (!doc) co_return;
    json::Object& meta = objectAt(*doc, "meta");
    // The title before is the stored one (the record), whatever a list entry held; a document
    // this run holds unwritten has it in its meta.
    const bool held = batch_ && batch_->notes.count(noteId);
    const QString storedMeta = json::optString(meta, "title").value_or(QString());
    const QString before = held ? storedMeta : vault_->storedTitle(noteId).value_or(storedMeta);
    if (before == title) co_return;
    meta["title"] = json::str(title);
    std::vector<json::Object*> blocks = blocksOf(*doc);
    if (!blocks.empty() && json::optString(*blocks.front(), "type") == QStringLiteral("heading"))
        objectAt(*blocks.front(), "content")["text"] = json::str(title);
    json::Object old;
    old["title"] = json::str(before);
    json::Object now;
    now["title"] = json::str(title);
    co_await writeNote(noteId, std::move(*doc), ChangeRecord(ChangeField::noteTitle, std::move(old), std::move(now), noteId), &tx);
}

// ---- wiki links ----

QCoro::Task<void> KnowledgeApplicator::applyWikiLinkSuggestions(std::vector<WikiLinkSuggestion>& suggestions,
                                                                KnowledgeApplyTransaction& tx) {
    const bool own = !batch_;
    if (own) batch_.emplace();
    std::exception_ptr failure;
    try {
        co_await wikiLinkPhase(suggestions, tx);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await finishBatch(own, failure);
}

QCoro::Task<void> KnowledgeApplicator::wikiLinkPhase(std::vector<WikiLinkSuggestion>& suggestions, KnowledgeApplyTransaction& tx) {
    int accepted = 0;
    for (const WikiLinkSuggestion& s : suggestions)
        if (s.isApplicable()) ++accepted;
    log::info(kTag, QStringLiteral("applyWikiLinkSuggestions: %1 total, %2 accepted").arg(suggestions.size()).arg(accepted));
    for (WikiLinkSuggestion& s : suggestions) {
        if (!s.isApplicable()) continue;
        // A target renamed earlier in the run is linked by its new title: the old one names no note.
        if (const std::optional<QString> title = currentTitle(s.targetNoteId); title && !title->isEmpty())
            s.targetTitle = *title;
        log::info(kTag, QStringLiteral("WikiLink: anchor=\"%1\" source=%2 target=\"%3\"")
                            .arg(s.anchorText.value_or(QString()), s.sourceNoteId, s.targetTitle));
        co_await applyWikiLink(s, tx);
        log::info(kTag, QStringLiteral("WikiLink result: status=%1").arg(suggestionStatusName(s.status)));
    }
}

std::optional<QString> KnowledgeApplicator::currentTitle(const QString& noteId) const {
    if (batch_) {
        auto held = batch_->notes.find(noteId);
        if (held != batch_->notes.end())
            if (const json::Object* meta = json::optObject(held->second.document, "meta"))
                if (std::optional<QString> t = json::optString(*meta, "title")) return t;
    }
    return vault_->storedTitle(noteId);
}

QCoro::Task<void> KnowledgeApplicator::applyWikiLink(WikiLinkSuggestion& s, KnowledgeApplyTransaction& tx) {
    if (!s.anchorText || s.anchorText->isEmpty()) {
        log::info(kTag, QStringLiteral("Skipped wikilink: no anchor text"));
        s.status = SuggestionStatus::rejected;
        co_return;
    }
    std::optional<json::Object> doc = co_await documentToWrite(s.sourceNoteId, tx);
    if (!doc) {
        s.status = SuggestionStatus::rejected;
        co_return;
    }
    std::vector<json::Object*> blocks;
    for (json::Object* b : blocksOf(*doc)) {
        const json::Object* content = json::optObject(*b, "content");
        if (!content) continue;
        auto text = content->find("text");
        if (text != content->end() && text->value().is_string() && !text->value().get_string().empty()) blocks.push_back(b);
    }
    json::Object pending;
    // Places the link in the first block where the match lies inside the text and touches no
    // other span (code, bold, another link).
    auto place = [&](const QString& wanted, bool tolerant) -> bool {
        for (json::Object* b : blocks) {
            json::Object& content = objectAt(*b, "content");
            const QString text = json::toQString(content.at("text").get_string());
            std::optional<Match> m;
            if (tolerant) {
                m = findAnchor(text, wanted);
            } else {
                qsizetype at = text.indexOf(wanted);
                if (at < 0 && text.toLower().size() == text.size()) at = text.toLower().indexOf(wanted.toLower());
                if (at >= 0) m = Match{at, wanted.size()};
            }
            if (!m || m->length <= 0 || m->start + m->length > text.size()) continue;
            const qint64 start = m->start;
            const qint64 end = m->start + m->length - 1;
            const bool hadSpans = content.contains("spans") && content.at("spans").is_array();
            json::Array& spans = arrayAt(content, "spans");
            if (hasOverlappingSpan(spans, start, end)) {
                log::info(kTag, QStringLiteral("WikiLink: overlapping span at %1, skipping").arg(start));
                if (!hadSpans) content.erase("spans");
                continue;
            }
            json::Object data;
            data["target"] = json::str(s.targetTitle);
            json::Object span;
            span["kind"] = "wiki";
            span["start"] = start;
            span["end"] = end;
            span["data"] = std::move(data);
            spans.emplace_back(std::move(span));
            json::Object now;
            now["targetNoteId"] = json::str(s.targetNoteId);
            now["targetNoteTitle"] = json::str(s.targetTitle);
            now["anchor"] = json::str(wanted);
            now["blockId"] = json::str(json::optString(*b, "id").value_or(QString()));
            json::Array range;
            range.emplace_back(start);
            range.emplace_back(end);
            now["spanRange"] = std::move(range);
            if (!hadSpans) now["spansCreated"] = true;
            s.anchorText = wanted;
            pending = std::move(now);
            return true;
        }
        return false;
    };
    bool placed = place(*s.anchorText, true);
    if (!placed && !s.targetTitle.isEmpty() && s.targetTitle != *s.anchorText) {
        log::info(kTag, QStringLiteral("Anchor \"%1\" not found; trying the target title").arg(*s.anchorText));
        placed = place(s.targetTitle, false);
    }
    if (!placed) {
        log::info(kTag, QStringLiteral("No anchor match found for wikilink in %1").arg(s.sourceNoteId));
        s.status = SuggestionStatus::rejected;
        co_return;
    }
    json::Object record = std::move(pending);
    co_await writeNote(s.sourceNoteId, std::move(*doc),
                       ChangeRecord(ChangeField::noteWikilink, json::Object(), std::move(record), s.sourceNoteId), &tx);
}

// ---- tag styles ----

QCoro::Task<void> KnowledgeApplicator::applyTagStyleSuggestions(std::vector<TagStyleSuggestion>& suggestions,
                                                                KnowledgeApplyTransaction& tx) {
    for (TagStyleSuggestion& s : suggestions) {
        if (!s.isApplicable()) continue;
        if (!vault_->tag(s.tagId)) continue;
        auto semantic = archetypeToSemantic().find(s.archetype);
        if (semantic == archetypeToSemantic().end()) {
            log::info(kTag, QStringLiteral("Unknown archetype: %1").arg(s.archetype));
            continue;
        }
        json::Object old;
        old["style"] = vault_->style(s.tagId);
        json::Object style;
        style["semantic"] = json::str(semantic->second);
        style["variant"] = "soft";
        co_await vault_->setStyle(s.tagId, std::move(style));
        json::Object now;
        now["style"] = vault_->style(s.tagId);
        now["archetype"] = json::str(s.archetype);
        tx.addChange(ChangeRecord(ChangeField::tagStyle, std::move(old), std::move(now), std::nullopt, s.tagId));
    }
}

QCoro::Task<void> KnowledgeApplicator::applyReport(KnowledgeReport& report, KnowledgeApplyTransaction& tx) {
    // One batched note write for the three note phases.
    batch_.emplace();
    std::exception_ptr failure;
    try {
        co_await tagPhase(report.tagSuggestions, tx);
        co_await titlePhase(report.titleSuggestions, tx);
        co_await wikiLinkPhase(report.wikiLinkSuggestions, tx);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await finishBatch(true, failure);
        co_await applyTagStyleSuggestions(report.tagStyleSuggestions, tx);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Apply stopped: %1").arg(errorText(e)));
        tx.setError(errorText(e));
    }
    if (!tx.changes().empty()) tx.markApplied();
}

// ---- undo ----

QCoro::Task<UndoReport> KnowledgeApplicator::undoTransaction(KnowledgeApplyTransaction& tx) {
    UndoReport report;
    if (!tx.canUndo()) {
        log::info(kTag, QStringLiteral("Cannot undo: timer expired or not applied"));
        report.refused = true;
        co_return report;
    }
    // Closed first: a second undo started while this one runs finds nothing to do.
    tx.cancelTimer();
    // Note documents are put back in one batched write; a title is checked against the stored
    // record, so what is held is written before one is undone.
    batch_.emplace();
    const std::vector<ChangeRecord>& changes = tx.changes();
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        if (it->field == ChangeField::noteTitle) {
            const Flushed flushed = co_await flushBatch();
            report.undone -= flushed.lost;
            report.failed += flushed.lost;
            batch_.reset();
        } else if (!batch_) {
            batch_.emplace();
        }
        try {
            const bool undone = co_await undoChange(*it);
            if (undone)
                ++report.undone;
            else
                ++report.changedSince;
        } catch (const std::exception& e) {
            ++report.failed;
            log::error(kTag, QStringLiteral("Undo failed for ChangeField.%1: %2").arg(changeFieldName(it->field), errorText(e)));
        }
    }
    const Flushed flushed = co_await flushBatch();
    batch_.reset();
    report.undone -= flushed.lost;
    report.failed += flushed.lost;
    if (flushed.error) log::error(kTag, QStringLiteral("Undo's write stopped: %1").arg(*flushed.error));
    log::info(kTag, QStringLiteral("Undo: %1 undone, %2 changed since, %3 failed")
                        .arg(report.undone)
                        .arg(report.changedSince)
                        .arg(report.failed));
    co_return report;
}

QCoro::Task<bool> KnowledgeApplicator::undoChange(const ChangeRecord& r) {
    switch (r.field) {
    case ChangeField::noteTags: {
        if (!r.noteId) co_return false;
        KnowledgeApplyTransaction scratch;
        std::optional<json::Object> doc = co_await documentToWrite(*r.noteId, scratch);
        if (!doc) co_return false;
        if (tagIdsOf(*doc) != stringsOf(r.newValue, "tag_ids")) co_return false;
        json::Object& tags = objectAt(*doc, "tags");
        const json::Array* assignments = json::optArray(r.oldValue, "assignments");
        tags["assignments"] = assignments ? *assignments : json::Array();
        if (json::isTrue(r.oldValue, "tag_ids_absent"))
            tags.erase("tag_ids");
        else
            tags["tag_ids"] = json::strArray(stringsOf(r.oldValue, "tag_ids"));
        co_await writeNote(*r.noteId, std::move(*doc), std::nullopt, nullptr);
        co_return true;
    }
    case ChangeField::noteTitle: {
        if (!r.noteId) co_return false;
        const QString after = json::optString(r.newValue, "title").value_or(QString());
        if (vault_->storedTitle(*r.noteId).value_or(QString()) != after) co_return false;
        KnowledgeApplyTransaction scratch;
        co_await applyTitleChange(*r.noteId, json::optString(r.oldValue, "title").value_or(QString()), scratch);
        scratch.cancelTimer();
        co_return !scratch.changes().empty();
    }
    case ChangeField::noteWikilink: {
        if (!r.noteId) co_return false;
        const std::optional<QString> blockId = json::optString(r.newValue, "blockId");
        const json::Array* range = json::optArray(r.newValue, "spanRange");
        if (!blockId || !range || range->size() != 2) co_return false;
        const std::optional<qint64> start = json::integerValue((*range)[0]);
        const std::optional<qint64> end = json::integerValue((*range)[1]);
        KnowledgeApplyTransaction scratch;
        std::optional<json::Object> doc = co_await documentToWrite(*r.noteId, scratch);
        if (!doc) co_return false;
        bool removed = false;
        for (json::Object* b : blocksOf(*doc)) {
            if (json::optString(*b, "id") != blockId || !json::optObject(*b, "content")) continue;
            json::Object& content = objectAt(*b, "content");
            json::Array kept;
            for (const json::Value& v : arrayAt(content, "spans")) {
                const bool match = v.is_object() && json::optString(v.get_object(), "kind") == QStringLiteral("wiki") &&
                                   json::integerValue(v.get_object().contains("start") ? v.get_object().at("start") : json::Value()) == start &&
                                   json::integerValue(v.get_object().contains("end") ? v.get_object().at("end") : json::Value()) == end;
                if (match)
                    removed = true;
                else
                    kept.push_back(v);
            }
            if (kept.empty() && json::isTrue(r.newValue, "spansCreated"))
                content.erase("spans");
            else
                content["spans"] = std::move(kept);
            break;
        }
        if (!removed) co_return false;
        co_await writeNote(*r.noteId, std::move(*doc), std::nullopt, nullptr);
        co_return true;
    }
    case ChangeField::tagCreate: {
        if (!r.tagId) co_return false;
        const std::optional<KnowledgeTag> t = vault_->tag(*r.tagId);
        const QString name = json::optString(r.newValue, "name").value_or(*r.tagId);
        if (!t || !t->live || t->name != name) co_return false;
        co_await vault_->deleteTag(*r.tagId);
        co_return true;
    }
    case ChangeField::tagDelete: {
        if (!r.tagId) co_return false;
        co_await vault_->createTag(*r.tagId, json::optString(r.oldValue, "name").value_or(*r.tagId), stringsOf(r.oldValue, "parents"));
        if (const json::Object* style = json::optObject(r.oldValue, "style")) co_await vault_->setStyle(*r.tagId, *style);
        co_return true;
    }
    case ChangeField::tagParent: {
        if (!r.tagId) co_return false;
        const std::optional<KnowledgeTag> t = vault_->tag(*r.tagId);
        if (!t) co_return false;
        // Only the parents the apply added, and only while the tag still has them.
        const QStringList before = stringsOf(r.oldValue, "parents");
        bool removed = false;
        for (const QString& parent : stringsOf(r.newValue, "parents")) {
            if (before.contains(parent) || !t->parents.contains(parent)) continue;
            co_await vault_->removeParent(*r.tagId, parent);
            removed = true;
        }
        co_return removed;
    }
    case ChangeField::tagStyle: {
        if (!r.tagId) co_return false;
        const json::Object* old = json::optObject(r.oldValue, "style");
        const json::Object* after = json::optObject(r.newValue, "style");
        if (!old || !after || vault_->style(*r.tagId) != *after) co_return false;
        co_await vault_->setStyle(*r.tagId, *old);
        co_return true;
    }
    }
    co_return false;
}

}  // namespace skerrow::knowledge
