#pragma once

// The note list of one window, composed: the catalog of the open vault, the
// query and its searches, the pin order, the file sizes of the size sort and
// the navigation state. The home page draws what this holds and sends every
// user action here; one listener hears every change (the notes, the query,
// the semantic hits, the navigation). Nothing here is a widget.

#include "config/app_settings.h"
#include "models/note_id.h"
#include "services/explorer/file_size_cache.h"
#include "services/explorer/list_query.h"
#include "services/explorer/navigation_state.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/pin_order_store.h"
#include "services/explorer/search_controller.h"
#include "services/session/knowledge_service.h"

#include <QDateTime>
#include <QMetaObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::explorer {

// What a scan opens when it ends, of the list as it is then: nothing while a note is shown
// that the list still holds; else the last opened note when it has neither a note password nor
// the hidden flag; else the first note of the list (nothing for an empty list).
Entry restoreTarget(const EntryList& notes, const std::optional<NoteId>& current,
                    const std::optional<QString>& lastOpenedId);

// The wiki-link index's view of the open vault: these notes read through the store with the
// note passwords entered this session, and what the derived index knows of them.
KnowledgeService::Sources vaultLinkSources(const std::shared_ptr<VaultSession>& session,
                                           std::vector<KnowledgeService::NoteStamp> notes);

class NoteListEngine {
public:
    struct Hooks {
        // Before every listing: the open editors start writing what they hold.
        std::function<void()> flushEditors;
        // Whether a sync service runs for the vault (then orphans are not pruned).
        std::function<bool()> syncRunning;
        // The entry an open editor holds for the note, when the session's open notes do not
        // have it; a pin toggled here reaches it, so that the editor's next save keeps the flag.
        std::function<Entry(const QString& noteId)> openEntry;
    };
    using Listener = std::function<void()>;

    NoteListEngine();
    ~NoteListEngine();
    NoteListEngine(const NoteListEngine&) = delete;
    NoteListEngine& operator=(const NoteListEngine&) = delete;

    // Binds the list to an open vault: its pin order is read, the tag service's rewrites and
    // the derived index's search are installed. Nothing is listed until scan().
    void attach(std::shared_ptr<VaultSession> session, Hooks hooks = {});
    // Forgets the vault and empties the list (the query and the navigation stay).
    void detach();
    bool attached() const { return bool(catalog_); }
    std::shared_ptr<VaultSession> session() const { return session_; }

    // Rebuilds the list from the index; does nothing while detached. Raises what listing raises.
    QCoro::Task<void> scan();

    // The entry an open editor holds for the note, when one does: the session's open note,
    // else the hook's.
    Entry openEntry(const NoteId& id) const;
    Entry openEntry(const QString& noteId) const;
    // Empty while detached.
    const EntryList& notes() const;
    NoteCatalog* catalog() const { return catalog_.get(); }
    Entry find(const NoteId& id) const;
    Entry find(const QString& noteId) const;
    // The wiki-link index read again from the listed notes (after links were rewritten);
    // nothing while detached. Never raises.
    QCoro::Task<void> rebuildLinkIndex();
    // The same for these notes alone (a rename rewrote their links). Never raises.
    QCoro::Task<void> relinkNotes(QSet<QString> noteIds);
    ListQuery& query() { return query_; }
    // The names of the attached vault's tags (the rows' tags, the query's matches); ids stand
    // for themselves while detached.
    const TagNames& tagNames() const { return query_.tagNames(); }
    SearchController& search() { return search_; }
    PinOrderStore& pins() { return *pins_; }
    FileSizeCache& sizes() { return sizes_; }
    NavState& nav() { return nav_; }
    const NavState& nav() const { return nav_; }

    // The filtered list (query and base filters, or the merged semantic result).
    const EntryList& filtered();
    // The list in the order the titles list and the card grid show it.
    EntryList shown(const QDateTime& now);
    // The same, shared with the query's memo.
    std::shared_ptr<const EntryList> sharedShown(const QDateTime& now);
    // Before a size sort: the sizes not known yet are read on a worker.
    QCoro::Task<void> prepareSizeSort();

    // Flips the note's pinned flag in the list, the open editor's entry and the note (document
    // and index), numbers a new pin at the end of the pinned group and forgets the number of
    // an unpinned one, then sorts the list again. The new flag; nothing for a note not listed.
    QCoro::Task<std::optional<bool>> togglePin(NoteId id);
    // An open note's pin, hidden flag, tags, kind or note password changed in its one shared
    // entry (the session's open notes): the list shows them at once. With pinToggled the note is
    // numbered at the end of the pinned group or forgets its number (the order saved, also for
    // an unpin that had none) and the list is sorted again. Completes when the order is saved;
    // false when the note is not open or the list does not hold it.
    QCoro::Task<bool> followEditor(NoteId id, bool pinToggled);

    // A topic found for some notes becomes their tag: each listed note lacking it gets it at
    // the end of its tags, in its index record (updated time kept) and in the open editor's
    // entry, before the list is read again. The number of notes changed.
    QCoro::Task<int> applyDiscoveredTopic(QString tag, QStringList noteIds);

    // Navigation: false when already there; a change is saved and announced.
    bool switchToDimension(NavDimension dimension);
    bool switchToListMode(ListMode mode);
    // The tags dimension's sub-view (not saved); false when already shown.
    bool switchTagSubView(TagSubView view);
    // Shows a tag in the tags dimension's hierarchy: the tag filter is emptied, every other
    // tag-graph node closes and the tag and its effective ancestors open. A list mode that
    // would hide the hierarchy (calendar, date tree, agenda) gives way to the tags dimension's
    // own mode, the least change that brings the tree into view; the list is not scrolled.
    void navigateToTagInHierarchy(const QString& tagId);
    // Reads "navPrefs" once per window start. The settings' last toolbox tab, when restored,
    // goes to setToolboxLastTab.
    RestoreResult loadNavPrefs(const AppSettings& settings, const QString& today);
    void saveNavPrefs();
    // The navigation state was changed in place (an activity tap): the listeners are told.
    void navigationChanged() { changed(); }

    // Settings the query and the semantic search read (weights, precision, limits).
    void applySettings(const AppSettings& settings);
    // Starts or clears a semantic search for the search text; returns once it is settled.
    QCoro::Task<void> executeSemanticSearch();

    // The preview text of a reference ("Title", "Title#Heading", "Title#^block") over the open
    // vault's notes, as editors show it; nothing while detached or when nothing matches.
    QCoro::Task<std::optional<QString>> previewReference(QString reference);

    // Told after every change of what the list shows or where the sidebar stands.
    int addListener(Listener listener);
    void removeListener(int id);

    // The indexing the search bar shows while the vault's derived index rebuilds or its link
    // index fills: (notes reached, notes to go through); nothing when none runs or detached.
    std::optional<std::pair<int, int>> indexing() const;
    // Told when it starts, moves on and ends (and when the vault is attached or detached).
    int addIndexingListener(Listener listener);
    void removeIndexingListener(int id);

private:
    void changed();
    void indexingChanged();

    std::shared_ptr<VaultSession> session_;
    Hooks hooks_;
    std::shared_ptr<PinOrderStore> pins_;
    std::shared_ptr<NoteCatalog> catalog_;
    ListQuery query_;
    SearchController search_;
    FileSizeCache sizes_;
    NavState nav_;
    // One navPrefs write at a time; asks meanwhile make one more with the latest state, so an
    // older record never lands after a newer one.
    bool navSaving_ = false;
    bool navSavePending_ = false;
    SemanticSettings semantic_;
    int catalogListener_ = 0;
    int noteChangeListener_ = 0;
    QMetaObject::Connection derivedUpdates_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    int progressListener_ = 0;
    std::vector<std::pair<int, Listener>> indexingListeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::explorer
