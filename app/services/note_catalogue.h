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
#include "services/note_api_operations.h"
#include "services/note_service.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

namespace notes {

struct CreateRequest {
    std::optional<QString> title;
    std::optional<QString> markdown;  // the body; an empty note without it
    QStringList tagNames;
    ApiCreateOptions options;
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
    std::optional<QString> notePassword;
};

struct TagRequest {
    QString noteId;
    QStringList tagNames;  // the note's tags afterwards, in order
    std::optional<QString> notePassword;
};

struct SearchRequest {
    QString query;
    int limit = 50;
};

}  // namespace notes

class NoteCatalogue {
public:
    explicit NoteCatalogue(VaultSession& session);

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
    QCoro::Task<void> append(notes::EditRequest request);
    QCoro::Task<void> prepend(notes::EditRequest request);
    QCoro::Task<void> replace(notes::EditRequest request);
    QCoro::Task<void> setMetadata(notes::SetMetadataRequest request);
    QCoro::Task<void> tag(notes::TagRequest request);
    QCoro::Task<void> trash(QString noteId);
    QCoro::Task<void> restore(QString noteId);
    QCoro::Task<void> deleteForever(QString noteId);
    std::vector<SearchResult> search(const notes::SearchRequest& request) const;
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
};

}  // namespace skerrow
