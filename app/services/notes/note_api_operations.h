#pragma once

// Note operations of outside clients (the Agent API and the action executor):
// creating notes from Markdown one at a time or in batches, and prepending,
// appending, replacing and trashing existing notes. Edits go through the
// note service's write queue of the note and are refused while an editor save
// of that note is pending or running, so that neither overwrites the other.
// A note the program itself makes from Markdown is created here too, its text read
// in the editor's dialect (ApiCreateOptions::dialect).

#include "core/ai/agent_api/markdown_to_blocks.h"
#include "services/notes/note_creation_service.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NoteService;
class TagServiceV2;
struct ApiCreateOptions;

// A note made in memory from an outside client's request (id, key, record, entry with its
// body), with what its write takes and the answer it gives once written.
struct PreparedNote {
    NoteCreationResult created;
    PersistOptions persist;
    json::Object result;
};

// A note's task fields as the editor keeps them (see NoteApiOperations::applyTaskFields).
struct NoteTaskFields {
    std::optional<qint64> dueDateMs;
    std::optional<QString> status, priority;
};

class NoteApiOperations {
public:
    enum class Edit { prepend, append, replace };

    explicit NoteApiOperations(NoteService& notes) : notes_(notes) {}

    QCoro::Task<json::Object> createNote(std::optional<QString> content, std::optional<QStringList> tagNames,
                                         std::optional<QString> title, ApiCreateOptions options);
    // createNote in its two steps: everything but the disk, then the write (which may be
    // started again with a copy of the same preparation after it failed).
    PreparedNote prepareNote(std::optional<QString> content, std::optional<QStringList> tagNames,
                             std::optional<QString> title, ApiCreateOptions options);
    QCoro::Task<json::Object> persistPrepared(PreparedNote prepared);
    QCoro::Task<json::Object> createNoteBatch(json::Array items, MarkdownToBlocks::WikiResolver resolveWikiLink);
    QCoro::Task<void> editContent(Edit edit, QString content, QString noteId,
                                  MarkdownToBlocks::WikiResolver resolveWikiLink);
    QCoro::Task<void> deleteNote(QString noteId);

    // Cleaned tag names through the tag service, in order, duplicates kept.
    static QStringList tagIdsFor(TagServiceV2& tags, const QStringList& names);
    // Where the editor reads and saves them: status and priority in the index record, the due
    // date in the record and in the document's "due_date_ms". Absent fields stay as they are.
    static void applyTaskFields(IndexRecord& record, json::Object& meta, const NoteTaskFields& fields);

private:
    void refuseWhileEdited(const QString& noteId) const;

    NoteService& notes_;
};

}  // namespace skerrow
