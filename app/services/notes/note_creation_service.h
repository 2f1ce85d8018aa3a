#pragma once

// Creating notes in two steps: createInMemory makes a complete new note (id,
// data key, index record, metadata, entry) without touching the disk, so that
// it can be shown and opened at once; persistToStorage then writes its primary
// document and enters its record in the index. Persists still running are
// tracked, so that flushes of the whole vault can wait for them.

#include "models/note_model.h"
#include "services/notes/note_change.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/completion.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct NoteCreationResult {
    std::shared_ptr<NoteEntry> entry;
    IndexRecord record;    // not yet in the index
    crypto::SecretKey dek;  // the note's data key, memory only
};

// Blocks in the primary document's shape: block id -> block, and the top-level ids in order.
struct InitialDoc {
    json::Object blocks;
    QStringList root;
    // Blocks read as the editor reads Markdown: the document says, as the editor's own do,
    // that an inline formula is a span and a "$" in a text is a dollar.
    bool inlineMathSpans = false;
};

struct PersistOptions {
    bool deferIndexSave = false;
    QString initialContent;              // one block per line, when no initialDoc is given
    std::optional<InitialDoc> initialDoc;
    std::optional<json::Object> metaOverrides;  // keys put into the document's "meta"
};

class NoteCreationService {
public:
    // Notes are written through the store the vault session hands in; one built without it
    // reports that no vault is open when it writes.
    explicit NoteCreationService(std::weak_ptr<EncryptedRepo> store = {}) : store_(std::move(store)) {}

    NoteCreationResult createInMemory(const QString& kindText, const crypto::SecretKey& masterKey,
                                      const QStringList& tagIds, const QString& title, const QString& vaultPath);
    // Writes "<id>.json.enc" and puts the record at the head of the index (saved unless
    // deferred). On failure an error signal is shown and the failure passed on.
    QCoro::Task<void> persistToStorage(NoteCreationResult result, PersistOptions options = {});
    // Completes when every persist that was running at the call has ended; fails with the
    // first failure among them, after all have ended.
    QCoro::Task<void> awaitInflightPersists();
    // Where persisted notes are reported (the vault session).
    void setChangeSink(NoteChangeSink sink) { changes_ = std::move(sink); }
    int inflightCount() const { return int(inflight_.size()); }
    // Whether a persist of that note runs now, and its end (its failure passed on); at once
    // when none runs. A write of a new note waits for it, so that it never comes first.
    bool isPersisting(const QString& noteId) const;
    QCoro::Task<void> awaitPersistOf(QString noteId);
    // A persist that failed is kept (the note is shown but not on disk) until one of it ends
    // well: the retry writes the same note again, with its key; nothing when none failed.
    bool hasFailedPersist(const QString& noteId) const { return failed_.contains(noteId); }
    QCoro::Task<void> retryPersist(QString noteId);
    // The records of the notes being persisted now, oldest first (not in the index yet).
    QList<IndexRecord> persistingRecords() const;

    // One block per line of the text (headings, lists, tasks, quotes, paragraphs).
    static InitialDoc linesToBlocks(const QString& content);
    // One empty paragraph.
    static InitialDoc emptyDocument();
    // The new note's document: format, meta as given, doc from the blocks, and the
    // fixed sections; one static user assignment per tag id.
    static json::Object buildDocument(const QString& noteId, json::Object meta, const InitialDoc& doc,
                                      const QStringList& tagIds, qint64 createdMs);
    // The title of a note made without one: local "yyyy-MM-dd HH:mm" of the current clock.
    static QString defaultTitle();

private:
    QCoro::Task<void> doPersist(NoteCreationResult result, PersistOptions options);
    std::weak_ptr<EncryptedRepo> store_;
    NoteChangeSink changes_;

    std::map<quint64, Completion<void>> inflight_;
    std::map<quint64, IndexRecord> persisting_;
    struct Failed {
        NoteCreationResult result;
        PersistOptions options;
    };
    QHash<QString, Failed> failed_;
    quint64 nextPersist_ = 1;
};

}  // namespace skerrow
