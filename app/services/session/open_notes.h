#pragma once

// The notes open on the vault session (tabs, the single pane, note windows), one record per
// note: the one NoteEntry every holder of the note shares, whether an edit of it is not on
// disk yet ("dirty"), the error of its last failed write, whether it went away, and its newest
// document as written. Holders acquire a note and release it; the record goes with the last.
//
// It follows the session's "note changed" event: another writer's change of the note's index
// record (title, aliases, pin, hiding, tags, kind, reminders, note password) is taken into the
// shared entry where the holders did not change the field themselves, so a holder's next save
// cannot put old values back; a write that carried the last edit makes the note clean; trash
// and deletion mark it gone. Views read the dirty flag here and redraw when told.
//
// Everything runs on the UI thread.

#include "models/note_id.h"
#include "models/note_model.h"
#include "services/notes/note_change.h"
#include "services/store/index_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace skerrow {

class VaultSession;

class OpenNotes {
public:
    using MakeEntry = std::function<std::shared_ptr<NoteEntry>()>;
    using Listener = std::function<void(const NoteId& id)>;

    // A holder's claim on an open note; released when it goes (or by release()). It may outlive
    // the model (a view that goes after the vault closed): it then releases nothing.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        explicit operator bool() const { return entry_ != nullptr; }
        const NoteId& id() const { return id_; }
        const std::shared_ptr<NoteEntry>& entry() const { return entry_; }
        void release();
        // Whether other holders have the note open too.
        bool shared() const;

    private:
        friend class OpenNotes;
        Hold(std::weak_ptr<OpenNotes*> model, NoteId id, std::shared_ptr<NoteEntry> entry)
            : model_(std::move(model)), id_(std::move(id)), entry_(std::move(entry)) {}
        std::weak_ptr<OpenNotes*> model_;
        NoteId id_;
        std::shared_ptr<NoteEntry> entry_;
    };

    explicit OpenNotes(VaultSession& session);
    ~OpenNotes();
    OpenNotes(const OpenNotes&) = delete;
    OpenNotes& operator=(const OpenNotes&) = delete;

    // Follows the session's "note changed" event and the note service's write outcomes.
    void start();
    // Stops following; every note is let go (holds still alive release nothing).
    void stop();

    // The note's shared entry: the one already open, else the one make builds (make may give
    // null: nothing is opened, null returned). Each acquire wants one release.
    std::shared_ptr<NoteEntry> acquire(const NoteId& id, const MakeEntry& make);
    void release(const NoteId& id);
    // acquire as a claim that releases itself.
    Hold hold(const NoteId& id, const MakeEntry& make);

    bool isOpen(const NoteId& id) const { return notes_.contains(id); }
    // The open note's entry, or null.
    std::shared_ptr<NoteEntry> entry(const NoteId& id) const;
    // Whether an edit of the open note is not on disk yet: an edit since the write that landed
    // last, a save pending or being written, a failed write, or metadata of the entry that the
    // note's record does not hold.
    bool isDirty(const NoteId& id) const;
    // The reason the note's last write failed, until a write of it lands.
    std::optional<QString> lastError(const NoteId& id) const;
    // Moved to the trash or deleted since it was opened.
    bool isGone(const NoteId& id) const;
    // The newest primary document written of the note while it was open (null before one).
    std::shared_ptr<const json::Object> newestDocument(const NoteId& id) const;
    // The open notes that are dirty, in the order they were opened.
    QList<NoteId> unsavedNotes() const;
    QStringList unsavedTitles() const;
    int holders(const NoteId& id) const;

    // An edit of the note was handed to its write queue (the catalogue's save).
    void markDirty(const NoteId& id);
    // The holders' own metadata is on its way into the note's record: when the record is heard
    // to hold it, that is no other writer's change (a field the holders changed back meanwhile
    // stays theirs).
    void recordWillHold(const NoteId& id, const NoteMeta& meta);

    // Told the note whose dirty flag, error, gone flag or entry fields changed.
    int subscribe(Listener listener);
    void unsubscribe(int id);

private:
    // The index-held fields of a note as its record last had them.
    struct IndexFields {
        QString title;
        QStringList aliases;
        bool pinned = false;
        bool hidden = false;
        QStringList tags;
        QString kind;
        bool hasNp = false;
        std::optional<qint64> dueDateMs;
        std::optional<qint64> reminderMinutesBefore;
        std::optional<qint64> remindAtMs;
        std::optional<qint64> remindFiredMs;
        bool operator==(const IndexFields&) const = default;
    };
    struct Note {
        std::shared_ptr<NoteEntry> entry;
        int holders = 0;
        quint64 order = 0;
        // Whether the holders were last told of an unsaved edit (isDirty itself is judged from
        // the write queue, the last error and the record), so that each change is told once.
        bool toldDirty = false;
        bool gone = false;
        std::optional<QString> error;
        std::shared_ptr<const json::Object> document;
        IndexFields known;  // the record's fields as last taken in
        NoteEntry::ListenerId listener = 0;
    };

    void noteChanged(const NoteChange& change);
    void writeEnded(const QString& noteId, const std::optional<QString>& error);
    // Takes the record's fields another writer changed into the entry.
    bool followRecord(Note& note, const NoteId& id);
    // Clean once nothing of the note waits for a write and its record holds its metadata.
    void settle(const NoteId& id);
    bool unwritten(const Note& note, const NoteId& id) const;
    void tell(const NoteId& id);
    static IndexFields fieldsOf(const NoteMeta& meta, const TagNames& names);
    static IndexFields fieldsOf(const IndexRecord& record);

    VaultSession& session_;
    QHash<NoteId, Note> notes_;
    quint64 nextOrder_ = 1;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    int changeSubscription_ = 0;
    std::shared_ptr<OpenNotes*> self_ = std::make_shared<OpenNotes*>(this);
};

}  // namespace skerrow
