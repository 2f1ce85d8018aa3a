#include "services/session/knowledge_service.h"

#include "core/derived/derived_index.h"
#include "core/editor/blocks/block_kinds.h"
#include "models/canvas_data.h"
#include "models/document/document_body.h"
#include "models/primary_note_document.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/event_turn.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Knowledge");
// Reads of one rebuild in flight at once: enough to keep the workers busy, few enough that a
// large vault does not hold thousands of decrypted documents together.
constexpr std::size_t kReadsInFlight = 16;

const json::Object& objectOrThrow(const json::Value& v, const char* what) {
    if (!v.is_object()) throw TypeError(QStringLiteral("%1 is not a map").arg(QLatin1String(what)));
    return v.get_object();
}

QString textOrThrow(const json::Value& v, const char* what) {
    if (!v.is_string()) throw TypeError(QStringLiteral("%1 is not a text").arg(QLatin1String(what)));
    return json::toQString(v.get_string());
}

// A link target as the index files it and the lookups ask for it.
QString linkKey(const QString& target) { return target.trimmed().toLower(); }

void addCanvasKeys(const json::Object& canvasJson, QSet<QString>& keys) {
    const CanvasData canvas = CanvasData::tryFromJson(canvasJson);
    QHash<QString, const CanvasNode*> byId;
    for (const CanvasNode& n : canvas.nodes) {
        byId.insert(n.id, &n);
        if (n.type == QLatin1String("note_ref") && n.targetTitle && !n.targetTitle->trimmed().isEmpty())
            keys.insert(linkKey(*n.targetTitle));
    }
    auto titled = [&](const QString& id) -> const CanvasNode* {
        const CanvasNode* n = byId.value(id);
        return n && n->type == QLatin1String("note_ref") && n->targetTitle ? n : nullptr;
    };
    for (const CanvasEdge& e : canvas.edges) {
        const CanvasNode* from = titled(e.fromNode);
        const CanvasNode* to = titled(e.toNode);
        if (!from || !to) continue;
        keys.insert(linkKey(*from->targetTitle));
        keys.insert(linkKey(*to->targetTitle));
    }
}

struct NoteLinks {
    QString noteId;
    QSet<QString> keys;
    bool skipped = false;
};

QCoro::Task<QSet<QString>> legacyKeys(const KnowledgeService::Sources& s, QString noteId,
                                      std::optional<QString> password) {
    const QString text = co_await s.readPlain(std::move(noteId), std::move(password));
    co_return KnowledgeService::extractOutgoingLinks(text);
}

// The keys of a note read sealed: decrypted and walked on a worker. A document that is not
// there or does not read leaves the legacy text, and that failing, no keys.
QCoro::Task<QSet<QString>> sealedKeys(std::shared_ptr<const KnowledgeService::Sources> s, QString noteId) {
    using Sealed = KnowledgeService::Sources::Sealed;
    std::optional<Sealed> primary;
    try {
        primary = co_await s->sealedPrimary(noteId);
    } catch (const std::exception&) {
        primary.reset();
    }
    if (primary) {
        try {
            auto walk = [sealed = std::move(*primary)] {
                const json::Object doc = json::parseObject(crypto::decryptTextWithDek(sealed.dek, sealed.text));
                checkPrimaryDocumentAccepted(doc);
                return KnowledgeService::extractOutgoingLinksFromPrimaryJson(doc);
            };
            QSet<QString> keys = co_await runInWorker(std::move(walk));
            co_return keys;
        } catch (const std::exception&) {
            // read as legacy text below
        }
    }
    try {
        Sealed legacy = co_await s->sealedLegacy(noteId);
        auto scan = [sealed = std::move(legacy)] {
            return KnowledgeService::extractOutgoingLinks(crypto::decryptTextWithDek(sealed.dek, sealed.text));
        };
        QSet<QString> keys = co_await runInWorker(std::move(scan));
        co_return keys;
    } catch (const std::exception&) {
        co_return QSet<QString>();
    }
}

// One note's link keys; a note locked by a password not entered is skipped.
QCoro::Task<NoteLinks> fetchLinks(std::shared_ptr<const KnowledgeService::Sources> s, QString noteId) {
    NoteLinks out{noteId, {}, false};
    std::optional<QString> password;
    try {
        if (s->cachedNotePassword) password = s->cachedNotePassword(noteId);
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        if (!text.contains(QLatin1String("No such file")) && !text.contains(QLatin1String("FileSystemException")))
            log::info(kTag, QStringLiteral("Reading note %1 failed: %2").arg(noteId, text));
        co_return out;
    }
    bool locked = false;
    try {
        locked = s->hasNotePassword && s->hasNotePassword(noteId);
    } catch (const std::exception&) {
        locked = false;
    }
    if (locked && !password) {
        out.skipped = true;
        co_return out;
    }
    if (!locked && s->sealedPrimary && s->sealedLegacy) {
        out.keys = co_await sealedKeys(s, noteId);
        co_return out;
    }
    bool fallBack = false;
    try {
        const std::optional<json::Object> doc = co_await s->readPrimaryJson(noteId, password);
        if (doc)
            out.keys = KnowledgeService::extractOutgoingLinksFromPrimaryJson(*doc);
        else
            out.keys = co_await legacyKeys(*s, noteId, password);
    } catch (const std::exception&) {
        fallBack = true;
    }
    if (fallBack) {
        try {
            out.keys = co_await legacyKeys(*s, noteId, password);
        } catch (const std::exception&) {
            out.keys.clear();
        }
    }
    co_return out;
}

using ReadProgress = std::function<void(int done, int total)>;

// The links of these notes, in their order, a few reads in flight at once. The next read starts
// in this turn only while the turn has time left, so the caller (the list's scan) goes on and
// the list shows before the links are in.
QCoro::Task<std::vector<NoteLinks>> fetchAllLinks(std::shared_ptr<const KnowledgeService::Sources> s, QStringList ids,
                                                  ReadProgress onProgress = {}) {
    std::vector<NoteLinks> results;
    results.reserve(std::size_t(ids.size()));
    const int total = int(ids.size());
    for (qsizetype start = 0; start < ids.size(); start += qsizetype(kReadsInFlight)) {
        const qsizetype end = std::min(ids.size(), start + qsizetype(kReadsInFlight));
        std::vector<QCoro::Task<NoteLinks>> batch;
        batch.reserve(std::size_t(end - start));
        for (qsizetype i = start; i < end; ++i) {
            co_await YieldIfTurnSpent{};
            batch.push_back(fetchLinks(s, ids[i]));
        }
        for (auto& t : batch) {
            results.push_back(co_await std::move(t));
            if (onProgress) onProgress(int(results.size()), total);
        }
    }
    co_return results;
}

// What the derived index knows, or nothing when it cannot tell (then every note is read).
QCoro::Task<std::optional<KnowledgeService::KnownLinks>> knownLinksOf(const KnowledgeService::Sources& s) {
    if (!s.knownLinks) co_return std::nullopt;
    try {
        std::optional<KnowledgeService::KnownLinks> known = co_await s.knownLinks();
        co_return known;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Taking the links from the derived index"), e);
    }
    co_return std::nullopt;
}

}  // namespace

QSet<QString> KnowledgeService::extractOutgoingLinks(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\[\\[([^\\]\\n]+?)\\]\\]"));
    QSet<QString> keys;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString inner = it.next().captured(1);
        const qsizetype bar = inner.indexOf(QLatin1Char('|'));
        const QString target = (bar < 0 ? inner : inner.left(bar)).trimmed().toLower();
        if (!target.isEmpty()) keys.insert(target);
    }
    return keys;
}

QSet<QString> KnowledgeService::extractOutgoingLinksFromPrimaryJson(const json::Object& document) {
    QSet<QString> keys;
    const auto docIt = document.find("doc");
    if (docIt == document.end()) return keys;
    const json::Object& doc = objectOrThrow(docIt->value(), "doc");
    // Stored documents keep their blocks in a map by id; older ones in a list.
    for (const json::Object* blockPtr : doc::inRootOrderOrListed(doc)) {
        const json::Object& block = *blockPtr;
        const auto contentIt = block.find("content");
        if (contentIt == block.end()) continue;
        const json::Object& content = objectOrThrow(contentIt->value(), "content");
        const auto spansIt = content.find("spans");
        if (spansIt != content.end()) {
            if (!spansIt->value().is_array()) throw TypeError(QStringLiteral("spans is not a list"));
            for (const json::Value& sv : spansIt->value().get_array()) {
                if (!sv.is_object()) continue;
                const json::Object& span = sv.get_object();
                const auto kindIt = span.find("kind");
                const auto typeIt = span.find("type");
                const json::Value* kind = kindIt != span.end()   ? &kindIt->value()
                                          : typeIt != span.end() ? &typeIt->value()
                                                                 : nullptr;
                if (!kind || !kind->is_string()) continue;
                const QString k = json::toQString(kind->get_string());
                if (k != QLatin1String("wiki") && k != QLatin1String("wikilink")) continue;
                const auto dataIt = span.find("data");
                if (dataIt == span.end()) continue;
                const json::Object& data = objectOrThrow(dataIt->value(), "data");
                const auto targetIt = data.find("target");
                if (targetIt == data.end()) continue;
                // Trimmed as the lookups trim: "[[Alpha ]]" is a link to "Alpha".
                const QString target = textOrThrow(targetIt->value(), "target").trimmed();
                if (!target.isEmpty()) keys.insert(target.toLower());
            }
            continue;
        }
        const auto typeIt = block.find("type");
        if (typeIt != block.end()) textOrThrow(typeIt->value(), "type");
        if (const json::Object* board = rich::CanvasMeta::dataOf(block)) addCanvasKeys(*board, keys);
    }
    return keys;
}

QCoro::Task<void> KnowledgeService::rebuildIndex(Sources sources) {
    // A rebuild that outlives its session's close runs on into a service that is still there.
    const std::shared_ptr<KnowledgeService> keep = weak_from_this().lock();
    if (stopped_) co_return;
    if (running_) {
        // The newest sources run once the current rebuild ends; every caller waits for that.
        next_ = std::move(sources);
        Completion<void> done;
        waiting_.push_back(done);
        co_await done;
        co_return;
    }
    running_ = true;
    std::optional<Sources> current = std::move(sources);
    while (current && !stopped_) {
        Sources run = std::move(*current);
        current.reset();
        std::vector<Completion<void>> waiters;
        waiters.swap(waiting_);
        try {
            co_await rebuildOnce(std::move(run));
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Rebuilding the link index"), e);
        }
        if (next_) {
            current = std::move(next_);
            next_.reset();
            // Callers that came during this run wait for the next one.
            for (Completion<void>& w : waiters) waiting_.push_back(w);
            continue;
        }
        for (Completion<void>& w : waiters) w.complete();
    }
    running_ = false;
    // Reading every note's links left its buffers freed across the workers.
    releaseFreedMemorySoon();
    std::vector<Completion<void>> rest;
    rest.swap(waiting_);
    for (Completion<void>& w : rest) w.complete();
}

QCoro::Task<void> KnowledgeService::rebuildOnce(Sources sources) {
    auto shared = std::make_shared<const Sources>(std::move(sources));

    // The derived index has read the notes already: only what it cannot speak for is read again.
    const std::optional<KnownLinks> known = co_await knownLinksOf(*shared);
    QStringList ids;
    ids.reserve(qsizetype(shared->notes.size()));
    for (const auto& note : shared->notes)
        if (!known || !known->contains(note.first)) ids << note.first;
    const std::weak_ptr<KnowledgeService> weak = weak_from_this();
    ReadProgress onProgress = [weak](int done, int total) {
        if (const auto self = weak.lock()) self->reportProgress(done, total);
    };
    std::vector<NoteLinks> results;
    try {
        auto reading = fetchAllLinks(shared, std::move(ids), std::move(onProgress));
        results = co_await std::move(reading);
    } catch (...) {
        endProgress();
        throw;
    }
    endProgress();

    if (stopped_) co_return;  // read for a vault that has closed since
    OrderedMap<QSet<QString>> backlinks;
    std::size_t next = 0;
    for (const auto& note : shared->notes) {
        if (known) {
            if (const auto it = known->constFind(note.first); it != known->cend()) {
                for (const QString& key : *it) backlinks[key].insert(note.first);
                continue;
            }
        }
        const NoteLinks& r = results[next++];
        if (r.skipped) continue;
        for (const QString& key : r.keys) backlinks[key].insert(r.noteId);
    }
    backlinks_ = std::move(backlinks);
    notifyListeners();
}

KnowledgeService::KnownLinks KnowledgeService::linksFromDerivedIndex(const DerivedIndex& index,
                                                                     const std::vector<NoteStamp>& notes) {
    QHash<QString, const NoteStamp*> byId;
    byId.reserve(qsizetype(notes.size()));
    for (const NoteStamp& n : notes) byId.insert(n.id, &n);
    // Every link, filed under the note that makes it, keyed as the note's text names it: a
    // resolved target by its note's title, an unresolved one by the text it stands for.
    KnownLinks declared;
    for (const auto& [target, entries] : index.backlinks) {
        const NoteStamp* note = byId.value(target);
        const QString key = linkKey(note ? note->title : target);
        for (const BacklinkIndexEntry& e : entries) declared[e.noteId].insert(key);
    }
    KnownLinks known;
    known.reserve(qsizetype(notes.size()));
    for (const NoteStamp& n : notes) {
        const SearchIndexEntry* entry = index.search.find(n.id);
        if (!entry || entry->updatedAt() < n.updatedMs) continue;
        const auto links = declared.constFind(n.id);
        // A legacy note's links are in its text; the derived index files none of them.
        if (links == declared.cend()) {
            if (entry->textHoldsLinkOpen()) continue;
            known.insert(n.id, {});
        } else {
            known.insert(n.id, *links);
        }
    }
    return known;
}

void KnowledgeService::reportProgress(int done, int total) {
    const Progress now{std::max(0, done), std::max(0, total)};
    // A hundredth of the way at a time: a rebuild reports every note.
    const bool tell = !progress_ || progress_->total != now.total || now.done >= now.total ||
                      (qint64(now.done) * 100 / std::max(1, now.total)) !=
                          (qint64(progress_->done) * 100 / std::max(1, progress_->total));
    progress_ = now;
    if (!tell) return;
    const auto copy = progressListeners_;
    for (const auto& [id, l] : copy) l();
}

void KnowledgeService::endProgress() {
    if (!progress_) return;
    progress_.reset();
    const auto copy = progressListeners_;
    for (const auto& [id, l] : copy) l();
}

int KnowledgeService::addProgressListener(Listener listener) {
    progressListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void KnowledgeService::removeProgressListener(int id) {
    std::erase_if(progressListeners_, [id](const auto& l) { return l.first == id; });
}

QCoro::Task<void> KnowledgeService::updateNotes(Sources sources, QSet<QString> noteIds) {
    const std::shared_ptr<KnowledgeService> keep = weak_from_this().lock();
    if (stopped_) co_return;
    if (running_) {
        auto rebuilding = rebuildIndex(std::move(sources));
        co_await std::move(rebuilding);
        co_return;
    }
    running_ = true;
    try {
        auto updating = updateOnce(std::move(sources), std::move(noteIds));
        co_await std::move(updating);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Updating the link index"), e);
    }
    running_ = false;
    if (!next_ || stopped_) co_return;
    // A rebuild asked for meanwhile waits for its run: it comes now, with the newest sources.
    Sources pending = std::move(*next_);
    next_.reset();
    auto rebuilding = rebuildIndex(std::move(pending));
    co_await std::move(rebuilding);
}

QCoro::Task<void> KnowledgeService::updateOnce(Sources sources, QSet<QString> noteIds) {
    auto shared = std::make_shared<const Sources>(std::move(sources));
    QStringList ids = noteIds.values();
    std::sort(ids.begin(), ids.end());
    auto reading = fetchAllLinks(shared, std::move(ids));
    const std::vector<NoteLinks> results = co_await std::move(reading);
    if (stopped_) co_return;
    // What the notes linked before goes; what they link now comes in, as a rebuild would file it.
    for (auto& entry : backlinks_) {
        QSet<QString>& notes = entry.second;
        for (auto it = notes.begin(); it != notes.end();) it = noteIds.contains(*it) ? notes.erase(it) : std::next(it);
    }
    backlinks_.removeIf([](const QString&, const QSet<QString>& notes) { return notes.isEmpty(); });
    for (const NoteLinks& r : results) {
        if (r.skipped) continue;
        for (const QString& key : r.keys) backlinks_[key].insert(r.noteId);
    }
    notifyListeners();
}

void KnowledgeService::stop() {
    if (stopped_) return;
    stopped_ = true;
    next_.reset();
    backlinks_ = {};
    endProgress();
    notifyListeners();
}

QSet<QString> KnowledgeService::getBacklinksFor(const QString& title) const {
    return backlinks_.value(title.trimmed().toLower());
}


int KnowledgeService::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void KnowledgeService::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void KnowledgeService::notifyListeners() {
    const auto copy = listeners_;
    for (const auto& [id, l] : copy) l();
}

}  // namespace skerrow
