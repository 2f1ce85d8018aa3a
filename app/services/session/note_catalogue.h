#pragma once

// The one door for note operations on the open vault: every caller (window calls, commands,
// later the Agent API, the AI tools and sync) asks here, with typed requests, and gets typed
// results. Each operation holds the note's write queue where it writes, takes note passwords
// by one rule, and ends in a committed write that the session announces as a "note changed"
// event, so the change hash, the read cache, the derived index and history checkpoints see
// every write the same way whichever door it came through.
//
// Note passwords: a request's own password wins; else the one entered for the note in this
// session (the file service's cache); else none, and reading a locked note fails.

#include "core/ai/agent_api/markdown_to_blocks.h"
#include "core/derived/search_index_builder.h"
#include "services/notes/note_api_operations.h"
#include "services/notes/note_service.h"
#include "services/store/enc_store.h"
#include "services/store/vault_housekeeping.h"
#include "utils/json.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagNames;
class VaultSession;

namespace notes {

struct CreateRequest {
    std::optional<QString> title;
    std::optional<QString> markdown;  // the body; an empty note without it
    QStringList tagNames;
    ApiCreateOptions options;  // its dialect is this request's
    // The program's own Markdown reads as the editor reads it (underline, formula fences,
    // details blocks, embeds); a door for outside clients sets the agent dialect.
    markdown::Dialect dialect = markdown::Dialect::editor;
};
struct CreateResult {
    QString noteId;
    json::Object summary;  // id, title, tags, created and updated times, as outside clients see them
};

struct ReadRequest {
    QString noteId;
    std::optional<QString> notePassword;
};

// A whole primary note document as another window's editor built it.
struct WriteDocumentRequest {
    QString noteId;
    json::Object document;
};
// What a batched write of whole documents did: the notes whose files landed, in order, and the
// error that ended the run (the note it stopped at, if any).
struct WriteDocumentsResult {
    QStringList written;
    std::optional<QString> failedNoteId;
    std::optional<QString> error;
};

// Markdown added before or after the body, or put in its place.
struct EditRequest {
    QString noteId;
    QString markdown;
    MarkdownToBlocks::WikiResolver resolveWikiLink;
};

struct SetMetadataRequest {
    QString noteId;
    std::optional<QString> title;
    std::optional<bool> pinned;
    std::optional<bool> hidden;
    std::optional<QStringList> aliases;
    // The note's "ai_topic" map (a topic role the user chose).
    std::optional<json::Object> aiTopic;
    std::optional<QString> notePassword;
};

struct TagRequest {
    QString noteId;
    QStringList tagNames;  // the note's tags afterwards, in order
    std::optional<QString> notePassword;
};

// Index-record changes of one or more notes, saved in one index write.
struct RecordChange {
    QString noteId;
    std::function<void(IndexRecord&)> change;
};
struct RecordsRequest {
    std::vector<RecordChange> changes;
    // Tags, pins, hiding, reminders and renames from the list are no edit of the note's text:
    // its "updated_at" stays.
    bool keepUpdatedTime = false;
};

struct NotePasswordRequest {
    QString noteId;
    QString password;
    std::optional<QString> hint;
    // Required when the note already has a note password.
    std::optional<QString> currentPassword;
};

// A document or Markdown file brought in as a new note: its primary document is written with
// its record, so it opens with its text and search finds it at once.
struct ImportDocumentRequest {
    QString title;
    QStringList tagNames;
    QString kind = QStringLiteral("note");
    // The block document body ("doc" of the primary document: root and blocks).
    json::Object body;
    // Header fields a Markdown file's front matter gives; empty ones are left out.
    std::optional<QString> subtitle;
    std::optional<QString> authorLine;
    std::optional<QString> abstractText;
    QStringList aliases;
    // Stored with the note in the same unit (name, bytes); one that fails is left out.
    std::vector<std::pair<QString, QByteArray>> attachments;
};

// A save of the editor: the body it built and the entry (metadata) it goes with.
struct SaveRequest {
    QString noteId;
    std::shared_ptr<const json::Object> body;  // never null
    std::shared_ptr<NoteEntry> entry;
    PaneContext pane;
    // afterPause: written after the debounce; withNextFlush: documents too large to write at
    // every pause, written at the longest wait or by a flush.
    enum class When { afterPause, withNextFlush } when = When::afterPause;
};

struct SearchRequest {
    QString query;
    int limit = 50;
};

}  // namespace notes

class NoteCatalogue {
public:
    explicit NoteCatalogue(VaultSession& session);
    // The names of the vault's tags, for its notes' tag lists.
    TagNames& tagNames() const;

    QCoro::Task<notes::CreateResult> create(notes::CreateRequest request);
    // create in two steps, for a note shown before it is written: made in memory now (nothing
    // on disk), then written; a failed write may be tried again with a copy of the same one.
    PreparedNote prepareCreate(notes::CreateRequest request);
    QCoro::Task<notes::CreateResult> persistCreated(PreparedNote prepared);
    // The primary document, or nothing for a note without one (older notes); fails for a locked
    // note without its password.
    QCoro::Task<std::optional<json::Object>> read(notes::ReadRequest request);
    // The text of an older note without a primary document.
    QCoro::Task<QString> readPlain(notes::ReadRequest request);
    bool exists(const QString& noteId) const;
    // Writes the document through the note service's write path (hash, cache, index record
    // mirror, event). False when it was unchanged.
    QCoro::Task<bool> writeDocument(notes::WriteDocumentRequest request);
    // Many whole documents in one run: each file written in its note's write order, then one
    // index save takes every record, and each note is announced "written". The first failed
    // write ends the run; the records of the notes written before it are still saved.
    QCoro::Task<notes::WriteDocumentsResult> writeDocuments(std::vector<notes::WriteDocumentRequest> requests);
    // A legacy note's first primary document, sealed already (NoteService::writeMigratedDocument).
    QCoro::Task<bool> migrate(QString noteId, std::shared_ptr<const json::Object> document, QString sealed);
    QCoro::Task<void> append(notes::EditRequest request);
    QCoro::Task<void> prepend(notes::EditRequest request);
    QCoro::Task<void> replace(notes::EditRequest request);
    QCoro::Task<void> setMetadata(notes::SetMetadataRequest request);
    QCoro::Task<void> tag(notes::TagRequest request);
    QCoro::Task<void> trash(QString noteId);
    QCoro::Task<void> restore(QString noteId);
    QCoro::Task<void> deleteForever(QString noteId);
    std::vector<SearchResult> search(const notes::SearchRequest& request) const;

    // ---- the editor's door ----

    // The primary document read as the editor opens it: absent, read, unreadable (set aside)
    // or failed; the note password by the rule above.
    QCoro::Task<StoredNoteRead> readChecked(notes::ReadRequest request);
    // The text of an older note without a primary document, read the same way.
    QCoro::Task<StoredNoteRead> readLegacyChecked(notes::ReadRequest request);
    // Queues the save on the note's write queue (debounce, minimum gap, hash skip, retries);
    // the write publishes "written".
    void save(notes::SaveRequest request);
    // Whether a save of the note waits or is being written.
    bool isBusy(const NoteId& id) const;
    // Writes the note's waiting save now (the minimum gap ignored); its error reaches the caller
    // and the save stays queued. Nothing when none waits.
    QCoro::Task<void> flush(NoteId id);
    // flush after the flushes of the note in flight have ended.
    QCoro::Task<void> settle(NoteId id);
    // The entry's metadata into its index record ("metadata"), its update time stamped when the
    // metadata changed since it was last written; false (nothing written) for a masked entry.
    QCoro::Task<bool> saveEntryMetadata(std::shared_ptr<NoteEntry> entry);
    // The editor's draft beside the note (never the note itself: no event).
    QCoro::Task<void> saveDraft(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt);

    // ---- writes beside the document; each publishes its "note changed" kind ----

    // One index save for every change; "metadata" for each note changed.
    QCoro::Task<void> updateRecords(notes::RecordsRequest request);
    // "password" once the note's keys are rewrapped.
    QCoro::Task<void> setNotePassword(notes::NotePasswordRequest request);
    QCoro::Task<void> clearNotePassword(QString noteId, std::optional<QString> currentPassword);
    // The note's creation day (its time of day kept); "metadata".
    QCoro::Task<void> setCreatedDate(QString noteId, QDate day);
    // "imported" with the document written.
    QCoro::Task<notes::CreateResult> importDocument(notes::ImportDocumentRequest request);
    // A package's notes in one unit (EncryptedRepo::importNotes); "imported" for each once the
    // batch is recorded. The new ids in order; nothing when cancelled.
    QCoro::Task<std::optional<QStringList>> importPackage(std::vector<ImportedNote> batch,
                                                          std::function<bool()> cancelled = {});
    // Deletes every trashed note for good; "purged" for each. The number deleted.
    QCoro::Task<int> emptyTrash();
    // The trash purge at every opening (housekeeping::purgeOldTrash); "purged" for each note.
    QCoro::Task<housekeeping::PurgeReport> purgeOldTrash(qint64 nowMs, qint64 maxAgeMs = housekeeping::kTrashMaxAgeMs);
    // Records whose note file is gone are dropped; "deleted" for each. The number dropped.
    QCoro::Task<int> pruneOrphanedRecords();
    // A peer's records become the index; "metadata" for each record that changed.
    QCoro::Task<void> mergeRecordsFromSync(json::Array items);
    // Sync replaced these notes' files (a download or a merge): the note service forgets what it
    // cached of them, and "synced" is told for each note open in an editor or with a save on its
    // way, so that editors take the stored document in rather than write theirs over it.
    void followSyncedNotes(const QStringList& noteIds);
    // The id of the note whose title or alias is the text (case and outer spaces ignored).
    QCoro::Task<std::optional<QString>> resolveTitle(QString text);
    // The names a wiki link may use: the titles of the notes not in the trash, in index order,
    // then their aliases that are no title.
    QStringList knownTitles() const;
    // The headings the derived index holds for the note with that title (case ignored);
    // nothing while the index is not ready or no note has the title.
    std::optional<QStringList> headingsOf(const QString& title) const;

    // The note password rule above.
    std::optional<QString> notePasswordFor(const QString& noteId, const std::optional<QString>& given) const;
    // Whether the note is locked by a note password in the index.
    bool hasNotePassword(const QString& noteId) const;

private:
    // Reads the document, lets change alter its meta, and writes it back through writeDocument.
    QCoro::Task<void> rewriteMeta(QString noteId, std::optional<QString> notePassword,
                                  std::function<void(NoteMeta&)> change);

    VaultSession& session_;

public:
    // ---- the editor's reads beside the document and its note-password session ----

    // The note's index record, as stored now.
    std::optional<IndexRecord> record(const QString& noteId) const;
    // The file that holds the note (its primary document, else its older text file, in the
    // notes folder or the trash), for its size, times and place on disk; empty when none.
    QString storedFile(const NoteId& id) const;
    // A primary document that read but cannot be opened: set aside as one that does not decrypt.
    StoredNoteRead setAsideUnreadable(const QString& noteId, const QString& reason);
    // Raises when the password does not open the note's own key (the file itself is not read).
    QCoro::Task<void> checkNotePassword(QString noteId, QString password);
    std::optional<QString> notePasswordHint(const QString& noteId) const;
    // The password entered for the note in this session (notePasswordFor's second source).
    void rememberNotePassword(const QString& noteId, const QString& password);
    void forgetNotePassword(const QString& noteId);
};

}  // namespace skerrow
