#pragma once

// The notes of the open vault as the note list knows them: one masked entry per
// index record (nothing is decrypted), in scan order, with the tag statistics
// and the note resolver rebuilt from them.
//
// Scans never overlap: a scan asked for while one runs joins one more scan
// after it, and everyone waiting is told when the last one ends, so an older
// listing can never replace a newer one. Entries the catalog holds (a note
// still being written, or open in an editor) stay listed until the index has
// them.

#include "services/explorer/filter_pipeline.h"
#include "services/store/index_record.h"
#include "utils/completion.h"
#include "utils/position_index.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {
class EncryptedRepo;
class VaultSession;
}

namespace skerrow::explorer {

class PinOrderStore;

// The tag names never shown or counted as tags: the date filter's labels.
bool isDateFilterLabel(const QString& name);

struct TagStatistics {
    QStringList allTags;                       // sorted by their lower-case forms
    QHash<QString, int> tagFreq;               // notes carrying each name
    // Note id -> its names once each, in list order (notes with tags only).
    std::vector<std::pair<QString, QStringList>> byNote;
};
// The statistics of a list, its notes' tags named by names; styled tags are listed without a count.
TagStatistics computeTagStatistics(const EntryList& notes, const QStringList& styledTagIds, const TagNames& names);

// The list entry of an index record: the vault's note of its id, masked, body "(Encrypted)";
// null for an id the note id rule refuses.
Entry entryFromRecord(const IndexRecord& record, const QString& vaultDir);

class NoteCatalog : public std::enable_shared_from_this<NoteCatalog> {
public:
    struct Hooks {
        // Whether a sync service runs for the vault (then orphans are not pruned).
        std::function<bool()> syncRunning;
        // Drops the records whose note file is gone, through the session's note door so that
        // each drop is announced; the number dropped. Nothing is pruned without it.
        std::function<QCoro::Task<int>()> pruneOrphans;
        // Before listing: the note service's read cache is cleared, editors flush.
        std::function<void()> beforeList;
        // Tag ids with a registered style (listed even when no note carries them).
        std::function<QStringList()> styledTagIds;
        // The statistics read the tags by these names, asked at each rebuild and held while it
        // runs (none, or null: ids stand for themselves).
        std::function<std::shared_ptr<const TagNames>()> tagNames;
        // Note id -> tag names, after each rebuild of the statistics (tag inference).
        std::function<void(const std::vector<std::pair<QString, QStringList>>&)> tagsRebuilt;
        // Records of notes still being written: listed until the index has them.
        std::function<QList<IndexRecord>()> persisting;
        // Rebuilds the session's resolver from the new list (none is rebuilt without it).
        std::function<void(const EntryList&)> rebuildResolver;
        // After the list is replaced: the reminder store is bound when it is not ready. A
        // failure is logged and the scan goes on.
        std::function<QCoro::Task<void>()> prepareReminders;
        // After the tag statistics: the wiki-link index is rebuilt from the new list, not awaited.
        std::function<void(const EntryList&)> rebuildLinks;
    };
    using Listener = std::function<void()>;

    static std::shared_ptr<NoteCatalog> create(std::shared_ptr<EncryptedRepo> store, QString vaultDir,
                                               std::shared_ptr<PinOrderStore> pins, Hooks hooks = {});

    // Rebuilds the list from the index (see above). Raises what listing raises.
    QCoro::Task<void> scan();
    quint64 scanGeneration() const { return generation_; }
    bool scanning() const { return scanning_; }

    const EntryList& notes() const { return notes_; }
    // Grows with every change of the list (memo key of the filters).
    quint64 revision() const { return revision_; }
    Entry find(const NoteId& id) const;
    // The same for an id as text (nothing for one the rule refuses).
    Entry find(const QString& noteId) const;

    // An entry listed now and kept by every scan until the index lists its id or it is released.
    void hold(Entry entry);
    void release(const NoteId& id);

    // Sorted case-insensitively; styled tags with no note have no count.
    const QStringList& allTags() const { return allTags_; }
    const QHash<QString, int>& tagFreq() const { return tagFreq_; }
    void rebuildTagStatistics();
    // The tags of one new note, appended unsorted until the next rebuild.
    void updateTagsIncremental(const QStringList& names);

    // Scan order again (after a pin changed).
    void resort();
    // The list changed in place (an entry's metadata); bumps the revision and tells listeners.
    void touch();

    // Tag removal and rename in the notes (index records through the session's note door, then
    // the entries) become the session's tag service's callbacks; they act on the list as it is
    // when they are called, and change nothing once the session is closed.
    void installTagRewriter(const std::shared_ptr<VaultSession>& session);

    int addListener(Listener listener);
    void removeListener(int id);

private:
    NoteCatalog(std::shared_ptr<EncryptedRepo> store, QString vaultDir, std::shared_ptr<PinOrderStore> pins,
                Hooks hooks);
    QCoro::Task<void> scanOnce();
    void replaceNotes(EntryList notes);
    void notify();

    std::shared_ptr<EncryptedRepo> store_;
    QString vaultDir_;
    std::shared_ptr<PinOrderStore> pins_;
    Hooks hooks_;

    EntryList notes_;
    quint64 revision_ = 0;
    // The listed entries by id, built again after the entries listed change: a lookup is no
    // walk of the list.
    mutable PositionIndex byId_;  // of notes_
    mutable bool byIdValid_ = false;
    quint64 generation_ = 0;
    bool scanning_ = false;
    bool rescan_ = false;
    std::vector<Completion<void>> waiting_;
    QHash<NoteId, Entry> held_;

    QStringList allTags_;
    QHash<QString, int> tagFreq_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace skerrow::explorer
