#include "services/session/open_notes.h"

#include "core/tags/tag_names.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/event_turn.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <algorithm>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("OpenNotes");
}  // namespace

OpenNotes::Hold::Hold(Hold&& other) noexcept
    : model_(std::move(other.model_)), id_(std::move(other.id_)), entry_(std::move(other.entry_)) {
    other.entry_.reset();
}

OpenNotes::Hold& OpenNotes::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        model_ = std::move(other.model_);
        id_ = std::move(other.id_);
        entry_ = std::move(other.entry_);
        other.entry_.reset();
    }
    return *this;
}

void OpenNotes::Hold::release() {
    if (!entry_) return;
    entry_.reset();
    if (auto model = model_.lock()) (*model)->release(id_);
    model_.reset();
}

bool OpenNotes::Hold::shared() const {
    const auto model = model_.lock();
    return entry_ && model && (*model)->holders(id_) > 1;
}

OpenNotes::OpenNotes(VaultSession& session) : session_(session) {}

OpenNotes::~OpenNotes() {
    // The session may be going too (its listeners gone first): only what is this model's own.
    for (auto it = notes_.begin(); it != notes_.end(); ++it)
        if (it->entry && it->listener) it->entry->removeListener(it->listener);
}

void OpenNotes::start() {
    if (changeSubscription_) return;
    std::weak_ptr<OpenNotes*> weak = self_;
    changeSubscription_ = session_.subscribeNoteChanged([weak](const NoteChange& change) {
        if (auto self = weak.lock()) (*self)->noteChanged(change);
    });
    session_.noteService().setWriteOutcomeSink([weak](const QString& noteId, const std::optional<QString>& error) {
        if (auto self = weak.lock()) (*self)->writeEnded(noteId, error);
    });
}

void OpenNotes::stop() {
    if (changeSubscription_) {
        session_.unsubscribeNoteChanged(std::exchange(changeSubscription_, 0));
        session_.noteService().setWriteOutcomeSink({});
    }
    for (auto it = notes_.begin(); it != notes_.end(); ++it)
        if (it->entry && it->listener) it->entry->removeListener(it->listener);
    notes_.clear();
    // Holds still alive release nothing from here on.
    self_ = std::make_shared<OpenNotes*>(this);
}

OpenNotes::IndexFields OpenNotes::fieldsOf(const IndexRecord& record) {
    IndexFields k;
    k.title = record.title;
    k.aliases = record.aliases;
    k.pinned = record.pinned;
    k.hidden = record.hidden;
    k.tags = record.tags;
    k.kind = noteKindName(migrateKind(record.kind));
    k.hasNp = record.hasNp;
    k.dueDateMs = record.dueDateMs();
    k.reminderMinutesBefore = record.reminderMinutesBefore();
    k.remindAtMs = record.remindAtMs();
    k.remindFiredMs = record.remindFiredMs();
    return k;
}

OpenNotes::IndexFields OpenNotes::fieldsOf(const NoteMeta& meta, const TagNames& names) {
    IndexFields f;
    f.title = meta.title;
    f.aliases = meta.aliases;
    f.pinned = meta.pinned;
    f.hidden = meta.hidden;
    f.tags = meta.tags(names);
    f.kind = noteKindName(meta.kind);
    f.hasNp = meta.hasNp;
    f.dueDateMs = meta.dueDateMs;
    f.reminderMinutesBefore = meta.reminderMinutesBefore;
    f.remindAtMs = meta.remindAtMs;
    f.remindFiredMs = meta.remindFiredMs;
    return f;
}

std::shared_ptr<NoteEntry> OpenNotes::acquire(const NoteId& id, const MakeEntry& make) {
    if (id.isEmpty()) return nullptr;
    if (auto it = notes_.find(id); it != notes_.end()) {
        ++it->holders;
        return it->entry;
    }
    std::shared_ptr<NoteEntry> entry = make ? make() : nullptr;
    if (!entry) return nullptr;
    Note note;
    note.entry = entry;
    note.holders = 1;
    note.order = nextOrder_++;
    note.known = fieldsOf(entry->meta, session_.tagNames());
    // What the record holds now is what the entry's unchanged fields follow.
    try {
        if (const std::optional<IndexRecord> record = session_.store().findRecord(id.toString()))
            note.known = fieldsOf(*record);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading the record of a note opened"), e);
    }
    // A metadata edit through the entry's setters makes the note dirty at once.
    std::weak_ptr<OpenNotes*> weak = self_;
    std::weak_ptr<NoteEntry> weakEntry = entry;
    note.listener = entry->addListener([weak, weakEntry, id] {
        auto self = weak.lock();
        auto e = weakEntry.lock();
        if (!self || !e || !e->dirty) return;
        auto it = (*self)->notes_.find(id);
        if (it == (*self)->notes_.end() || it->toldDirty) return;
        it->toldDirty = true;
        (*self)->tell(id);
    });
    notes_.insert(id, std::move(note));
    return entry;
}

void OpenNotes::release(const NoteId& id) {
    auto it = notes_.find(id);
    if (it == notes_.end()) return;
    if (--it->holders > 0) return;
    if (it->entry && it->listener) it->entry->removeListener(it->listener);
    notes_.erase(it);
}

OpenNotes::Hold OpenNotes::hold(const NoteId& id, const MakeEntry& make) {
    std::shared_ptr<NoteEntry> entry = acquire(id, make);
    if (!entry) return Hold();
    return Hold(self_, id, std::move(entry));
}

std::shared_ptr<NoteEntry> OpenNotes::entry(const NoteId& id) const {
    const auto it = notes_.constFind(id);
    return it == notes_.constEnd() ? nullptr : it->entry;
}

int OpenNotes::holders(const NoteId& id) const {
    const auto it = notes_.constFind(id);
    return it == notes_.constEnd() ? 0 : it->holders;
}

bool OpenNotes::unwritten(const Note& note, const NoteId& id) const {
    const NoteService& service = session_.noteService();
    if (service.hasPendingPrimaryJson(id.toString()) || service.isNoteBusy(id.toString())) return true;
    return note.entry && service.hasUnwrittenChanges(*note.entry);
}

bool OpenNotes::isDirty(const NoteId& id) const {
    const auto it = notes_.constFind(id);
    if (it == notes_.constEnd() || it->gone) return false;
    // Judged by what the note service and the record hold, not only by what was told here: a
    // save may reach the service another way, and a write found unchanged tells no event.
    return it->error.has_value() || unwritten(*it, id);
}

std::optional<QString> OpenNotes::lastError(const NoteId& id) const {
    const auto it = notes_.constFind(id);
    return it == notes_.constEnd() ? std::nullopt : it->error;
}

bool OpenNotes::isGone(const NoteId& id) const {
    const auto it = notes_.constFind(id);
    return it != notes_.constEnd() && it->gone;
}

std::shared_ptr<const json::Object> OpenNotes::newestDocument(const NoteId& id) const {
    const auto it = notes_.constFind(id);
    return it == notes_.constEnd() ? nullptr : it->document;
}

QList<NoteId> OpenNotes::unsavedNotes() const {
    std::vector<std::pair<quint64, NoteId>> out;
    for (auto it = notes_.constBegin(); it != notes_.constEnd(); ++it)
        if (isDirty(it.key())) out.emplace_back(it->order, it.key());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<NoteId> ids;
    for (auto& [order, id] : out) ids << id;
    return ids;
}

QStringList OpenNotes::unsavedTitles() const {
    QStringList titles;
    for (const NoteId& id : unsavedNotes()) titles << notes_.value(id).entry->title();
    return titles;
}

void OpenNotes::recordWillHold(const NoteId& id, const NoteMeta& meta) {
    auto it = notes_.find(id);
    if (it != notes_.end()) it->known = fieldsOf(meta, session_.tagNames());
}

void OpenNotes::markDirty(const NoteId& id) {
    auto it = notes_.find(id);
    if (it == notes_.end() || it->toldDirty) return;
    it->toldDirty = true;
    tell(id);
}

int OpenNotes::subscribe(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void OpenNotes::unsubscribe(int id) { listeners_.erase(id); }

void OpenNotes::tell(const NoteId& id) {
    // A listener may unsubscribe (or subscribe) while told.
    std::vector<Listener> told;
    for (const auto& [key, listener] : listeners_) told.push_back(listener);
    for (const Listener& listener : told) listener(id);
}

bool OpenNotes::followRecord(Note& note, const NoteId& id) {
    std::optional<IndexRecord> record;
    try {
        record = session_.store().findRecord(id.toString());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading the record of an open note"), e);
    }
    if (!record || !note.entry) return false;
    const IndexFields now = fieldsOf(*record);
    // A field the holders changed themselves (it differs from what the record last had) keeps
    // their value; the others take the record's. Setting the fields directly: the record holds
    // them, so they make nothing dirty.
    NoteMeta& meta = note.entry->meta;
    const IndexFields mine = fieldsOf(meta, session_.tagNames());
    const IndexFields& known = note.known;
    bool changed = false;
    auto follow = [&changed](auto& field, const auto& was, const auto& held, const auto& stored) {
        if (held == was && !(held == stored)) {
            field = stored;
            changed = true;
        }
    };
    follow(meta.title, known.title, mine.title, now.title);
    follow(meta.aliases, known.aliases, mine.aliases, now.aliases);
    follow(meta.pinned, known.pinned, mine.pinned, now.pinned);
    follow(meta.hidden, known.hidden, mine.hidden, now.hidden);
    follow(meta.hasNp, known.hasNp, mine.hasNp, now.hasNp);
    follow(meta.dueDateMs, known.dueDateMs, mine.dueDateMs, now.dueDateMs);
    follow(meta.reminderMinutesBefore, known.reminderMinutesBefore, mine.reminderMinutesBefore, now.reminderMinutesBefore);
    follow(meta.remindAtMs, known.remindAtMs, mine.remindAtMs, now.remindAtMs);
    follow(meta.remindFiredMs, known.remindFiredMs, mine.remindFiredMs, now.remindFiredMs);
    if (mine.kind == known.kind && mine.kind != now.kind) {
        meta.kind = migrateKind(now.kind);
        changed = true;
    }
    if (mine.tags == known.tags && mine.tags != now.tags) {
        const bool dirty = note.entry->dirty;
        meta.setTags(now.tags, session_.tagNames());
        note.entry->dirty = dirty;
        changed = true;
    }
    note.known = now;
    return changed;
}

void OpenNotes::noteChanged(const NoteChange& change) {
    const std::optional<NoteId> id = NoteId::tryFrom(change.noteId);
    if (!id) return;
    auto it = notes_.find(*id);
    if (it == notes_.end()) return;
    switch (change.kind) {
    case NoteChangeKind::trashed:
    case NoteChangeKind::deleted:
    case NoteChangeKind::purged:
        if (!it->gone) {
            it->gone = true;
            tell(*id);
        }
        return;
    case NoteChangeKind::restored: it->gone = false; break;
    case NoteChangeKind::written:
    case NoteChangeKind::created:
    case NoteChangeKind::imported:
    case NoteChangeKind::synced:
        if (change.document) it->document = change.document;
        break;
    case NoteChangeKind::metadata:
    case NoteChangeKind::password: break;
    }
    const bool followed = followRecord(*it, *id);
    if (followed && it->entry) it->entry->notifyListeners();
    if (change.kind == NoteChangeKind::metadata || change.kind == NoteChangeKind::password) {
        settle(*id);
    } else {
        // The write that published this is still counted as running until it returns.
        std::weak_ptr<OpenNotes*> weak = self_;
        const NoteId later = *id;
        if (QCoreApplication::instance())
            inALaterTurn([weak, later] {
                if (auto self = weak.lock()) (*self)->settle(later);
            });
    }
    if (followed) tell(*id);
}

void OpenNotes::writeEnded(const QString& noteId, const std::optional<QString>& error) {
    const std::optional<NoteId> id = NoteId::tryFrom(noteId);
    if (!id) return;
    auto it = notes_.find(*id);
    if (it == notes_.end()) return;
    if (error) {
        it->toldDirty = true;
        it->error = error;
        tell(*id);
        return;
    }
    settle(*id);
}

void OpenNotes::settle(const NoteId& id) {
    auto it = notes_.find(id);
    if (it == notes_.end() || unwritten(*it, id)) return;
    const bool was = it->toldDirty || it->error || (it->entry && it->entry->dirty);
    it->toldDirty = false;
    it->error.reset();
    if (it->entry && !it->entry->masked) it->entry->dirty = false;
    if (was) tell(id);
}

}  // namespace skerrow
