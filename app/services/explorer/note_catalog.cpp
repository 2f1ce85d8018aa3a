#include "services/explorer/note_catalog.h"

#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/pin_order_store.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <algorithm>

namespace skerrow::explorer {

namespace {

const std::array<QString, 10>& dateLabels() {
    static const std::array<QString, 10> labels = {
        QStringLiteral("全部日期"), QStringLiteral("某日"),       QStringLiteral("选择区间"),    QStringLiteral("今天"),
        QStringLiteral("本月"),     QStringLiteral("All Dates"), QStringLiteral("Select Day"), QStringLiteral("Select Range"),
        QStringLiteral("Today"),    QStringLiteral("This Month")};
    return labels;
}

QStringList shownTags(const QStringList& tags) {
    const auto shown = [](const QString& t) { return !t.trimmed().isEmpty() && !isDateFilterLabel(t); };
    // Most records hide none: the entry then shares the record's list instead of a copy.
    if (std::all_of(tags.begin(), tags.end(), shown)) return tags;
    QStringList out;
    out.reserve(tags.size());
    for (const QString& t : tags)
        if (shown(t)) out.push_back(t);
    return out;
}

// The entries (and the session whose catalogue writes) stay alive in the frame while the index
// update waits, whatever a scan does meanwhile.
QCoro::Task<TagRemovalResult> removeTagInNotes(std::shared_ptr<VaultSession> session, EntryList entries,
                                               QString tagId) {
    QList<NoteEntry*> notes;
    for (const Entry& e : entries) notes.push_back(e.get());
    NoteTagRewriter rewriter(session->notes());
    co_return co_await rewriter.removeTagFromNotes(tagId, notes);
}

QCoro::Task<TagRenameInNotesResult> renameTagInNotes(std::shared_ptr<VaultSession> session, EntryList entries,
                                                     QString oldId, QString newId) {
    QList<NoteEntry*> notes;
    for (const Entry& e : entries) notes.push_back(e.get());
    NoteTagRewriter rewriter(session->notes());
    co_return co_await rewriter.renameTagInNotes(oldId, newId, notes);
}

QCoro::Task<TagRemovalResult> noRemoval() { co_return TagRemovalResult{0, 0}; }
QCoro::Task<TagRenameInNotesResult> noRename() { co_return TagRenameInNotesResult{}; }

}  // namespace

void NoteCatalog::installTagRewriter(const std::shared_ptr<VaultSession>& session) {
    if (!session) return;
    std::weak_ptr<NoteCatalog> weak = weak_from_this();
    std::weak_ptr<VaultSession> weakSession = session;
    TagServiceV2& tags = session->tags();
    tags.onRemoveTagFromNotes = [weak, weakSession](QString tagId) -> QCoro::Task<TagRemovalResult> {
        auto self = weak.lock();
        auto s = weakSession.lock();
        if (!self || !s || !s->isOpen()) return noRemoval();
        return removeTagInNotes(std::move(s), self->notes_, std::move(tagId));
    };
    tags.onRenameTagInNotes = [weak, weakSession](QString oldId, QString newId) -> QCoro::Task<TagRenameInNotesResult> {
        auto self = weak.lock();
        auto s = weakSession.lock();
        if (!self || !s || !s->isOpen()) return noRename();
        return renameTagInNotes(std::move(s), self->notes_, std::move(oldId), std::move(newId));
    };
}

bool isDateFilterLabel(const QString& name) {
    // Read for every tag of every shown note: no copy, and most names are ruled out by length.
    const QStringView trimmed = QStringView(name).trimmed();
    if (trimmed.size() < 2 || trimmed.size() > 12) return false;
    return std::any_of(dateLabels().begin(), dateLabels().end(), [&](const QString& l) { return l == trimmed; });
}

Entry entryFromRecord(const IndexRecord& r, const QString& vaultDir) {
    if (!isSafeNoteId(r.id)) return nullptr;
    NoteMetaOptions o;
    o.aliases = r.aliases;
    o.hidden = r.hidden;
    o.enc = true;
    o.alg = QStringLiteral("aes-gcm");
    o.hasNp = r.hasNp;
    o.updatedMs = r.updated;
    o.dueDateMs = r.dueDateMs();
    o.reminderMinutesBefore = r.reminderMinutesBefore();
    o.remindAtMs = r.remindAtMs();
    o.remindFiredMs = r.remindFiredMs();
    // An index record without a creation time stores 0.
    const std::optional<qint64> created = r.created > 0 ? std::optional<qint64>(r.created) : std::nullopt;
    NoteMeta meta(r.title, r.pinned, migrateKind(r.kind), created, shownTags(r.tags), o);
    return std::make_shared<NoteEntry>(NoteId(r.id), vaultDir, std::move(meta), kMaskedBody, r.updated, true);
}

std::shared_ptr<NoteCatalog> NoteCatalog::create(std::shared_ptr<EncryptedRepo> store, QString vaultDir,
                                                 std::shared_ptr<PinOrderStore> pins, Hooks hooks) {
    return std::shared_ptr<NoteCatalog>(
        new NoteCatalog(std::move(store), std::move(vaultDir), std::move(pins), std::move(hooks)));
}

NoteCatalog::NoteCatalog(std::shared_ptr<EncryptedRepo> store, QString vaultDir, std::shared_ptr<PinOrderStore> pins,
                         Hooks hooks)
    : store_(std::move(store)), vaultDir_(std::move(vaultDir)), pins_(std::move(pins)), hooks_(std::move(hooks)) {}

QCoro::Task<void> NoteCatalog::scan() {
    auto self = shared_from_this();
    if (scanning_) {
        // Joins the one scan that runs after the current one.
        rescan_ = true;
        Completion<void> done;
        waiting_.push_back(done);
        co_await done;
        co_return;
    }
    scanning_ = true;
    std::exception_ptr failure;
    do {
        rescan_ = false;
        failure = nullptr;
        try {
            co_await scanOnce();
        } catch (...) {
            failure = std::current_exception();
        }
    } while (rescan_);
    scanning_ = false;
    std::vector<Completion<void>> waiting;
    waiting.swap(waiting_);
    for (Completion<void>& w : waiting) {
        if (failure) w.fail(failure);
        else w.complete();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> NoteCatalog::scanOnce() {
    ++generation_;
    if (hooks_.beforeList) hooks_.beforeList();
    std::shared_ptr<EncryptedRepo> store = store_;
    QList<IndexRecord> records = co_await store->list();
    if (hooks_.pruneOrphans && (!hooks_.syncRunning || !hooks_.syncRunning())) {
        const int pruned = co_await hooks_.pruneOrphans();
        if (pruned > 0) records = co_await store->list();
    }
    EntryList entries;
    entries.reserve(std::size_t(records.size()) + std::size_t(held_.size()));
    QSet<NoteId> listed;
    listed.reserve(records.size());
    int refused = 0;
    for (const IndexRecord& r : records) {
        Entry e = entryFromRecord(r, vaultDir_);
        if (!e) {
            ++refused;
            continue;
        }
        listed.insert(e->noteId());
        entries.push_back(std::move(e));
    }
    if (hooks_.persisting) {
        for (const IndexRecord& r : hooks_.persisting()) {
            if (r.trashed) continue;
            Entry e = entryFromRecord(r, vaultDir_);
            if (!e || listed.contains(e->noteId()) || held_.contains(e->noteId())) continue;
            listed.insert(e->noteId());
            entries.push_back(std::move(e));
        }
    }
    if (refused)
        log::error(QStringLiteral("Scan"), QStringLiteral("%1 index records with an invalid note id are not listed").arg(refused));
    for (auto it = held_.begin(); it != held_.end();) {
        if (listed.contains(it.key())) {
            it = held_.erase(it);
        } else {
            entries.push_back(it.value());
            ++it;
        }
    }
    const std::shared_ptr<PinOrderStore> pins = pins_;
    sortScanOrder(entries, [&](const NoteEntry& e) { return pins ? pins->number(e.noteId()) : std::nullopt; });
    replaceNotes(std::move(entries));
    if (hooks_.prepareReminders) {
        try {
            co_await hooks_.prepareReminders();
        } catch (const std::exception& e) {
            log::error(QStringLiteral("Scan"), QStringLiteral("ReminderStore lazy-init failed: %1").arg(errorText(e)));
        }
    }
    rebuildTagStatistics();
    if (hooks_.rebuildLinks) hooks_.rebuildLinks(notes_);
    if (hooks_.rebuildResolver) hooks_.rebuildResolver(notes_);
    notify();
}

void NoteCatalog::replaceNotes(EntryList notes) {
    notes_ = std::move(notes);
    byIdValid_ = false;
    ++revision_;
}

Entry NoteCatalog::find(const NoteId& id) const {
    if (id.isEmpty()) return nullptr;
    const auto idAt = [this](qsizetype i) {
        const NoteId& id = notes_[std::size_t(i)]->noteId();
        return id.isEmpty() ? nullptr : &id;
    };
    if (!byIdValid_) {
        byId_.build(qsizetype(notes_.size()), idAt);  // the first entry of each id
        byIdValid_ = true;
    }
    const qsizetype i = byId_.find(id, idAt);
    return i >= 0 ? notes_[std::size_t(i)] : nullptr;
}

Entry NoteCatalog::find(const QString& noteId) const {
    const std::optional<NoteId> id = NoteId::tryFrom(noteId);
    return id ? find(*id) : nullptr;
}

void NoteCatalog::hold(Entry entry) {
    const NoteId id = entry->noteId();
    if (id.isEmpty()) return;
    held_.insert(id, entry);
    if (!find(id)) {
        notes_.insert(notes_.begin(), entry);
        byIdValid_ = false;
        ++revision_;
        notify();
    }
}

void NoteCatalog::release(const NoteId& id) { held_.remove(id); }

TagStatistics computeTagStatistics(const EntryList& notes, const QStringList& styledTagIds, const TagNames& names) {
    TagStatistics stats;
    stats.byNote.reserve(notes.size());
    for (const Entry& e : notes) {
        const QStringList tags = shownTags(entryTags(*e, names));
        if (tags.isEmpty()) continue;
        // A note counts once per name; its few names are compared in place, not hashed.
        QStringList mine;
        mine.reserve(tags.size());
        for (const QString& t : tags)
            if (!mine.contains(t)) mine.push_back(t);
        for (const QString& t : mine) ++stats.tagFreq[t];
        stats.byNote.emplace_back(e->id(), std::move(mine));
    }
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(std::size_t(stats.tagFreq.size()) + std::size_t(styledTagIds.size()));
    for (auto it = stats.tagFreq.cbegin(); it != stats.tagFreq.cend(); ++it) keyed.emplace_back(it.key().toLower(), it.key());
    QSet<QString> styledOnly;
    for (const QString& id : styledTagIds)
        if (!stats.tagFreq.contains(id) && !styledOnly.contains(id)) {
            styledOnly.insert(id);
            keyed.emplace_back(id.toLower(), id);
        }
    std::sort(keyed.begin(), keyed.end());
    stats.allTags.reserve(qsizetype(keyed.size()));
    for (auto& [lower, name] : keyed) stats.allTags.push_back(std::move(name));
    return stats;
}

void NoteCatalog::rebuildTagStatistics() {
    const ServiceTagNames ids;
    const std::shared_ptr<const TagNames> names = hooks_.tagNames ? hooks_.tagNames() : nullptr;
    TagStatistics stats =
        computeTagStatistics(notes_, hooks_.styledTagIds ? hooks_.styledTagIds() : QStringList(), names ? *names : ids);
    allTags_ = std::move(stats.allTags);
    tagFreq_ = std::move(stats.tagFreq);
    if (hooks_.tagsRebuilt) hooks_.tagsRebuilt(stats.byNote);
}

void NoteCatalog::updateTagsIncremental(const QStringList& names) {
    for (const QString& n : names) {
        if (!allTags_.contains(n)) allTags_.push_back(n);
        ++tagFreq_[n];
    }
}

void NoteCatalog::resort() {
    const std::shared_ptr<PinOrderStore> pins = pins_;
    sortScanOrder(notes_, [&](const NoteEntry& e) { return pins ? pins->number(e.noteId()) : std::nullopt; });
    byIdValid_ = false;  // it holds positions
    touch();
}

void NoteCatalog::touch() {
    ++revision_;
    notify();
}

int NoteCatalog::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void NoteCatalog::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void NoteCatalog::notify() {
    const auto copy = listeners_;
    for (const auto& [id, l] : copy) l();
}

}  // namespace skerrow::explorer
