#pragma once

// Operations that change one note as a whole, without widgets: the title a new note takes
// from its content, duplicating a note (document, attachments and note password), and moving
// a note's created date to another day. The home page's menus and commands call these and
// answer the user; tools and tests call them directly.

#include "services/notes/note_api_operations.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::tabs {

// The title of a note made from Markdown: its first heading within the first 15 lines, else
// its first line that is neither punctuation nor an assistant's opening phrase, marks removed;
// at most 60 characters. None when no line gives one.
SKERROW_APP_API std::optional<QString> titleFromContent(const QString& content);

struct NewNote {
    QString noteId;
    QString title;
};
// The new note of Ctrl+N and the other new-note entries, made in memory only (nothing is
// written): from Markdown (empty: an empty note) with the title its content gives, else the
// default date title, carrying the tags. Fails with "FileService not initialized" without an
// open vault and "Vault not unlocked" while it is locked. Written by NoteCatalogue::persistCreated.
SKERROW_APP_API PreparedNote prepareNewNote(VaultSession& session, const QString& content, const QStringList& tagNames = {});
// The same note made and written at once.
SKERROW_APP_API QCoro::Task<NewNote> createNoteFromContent(std::shared_ptr<VaultSession> session, QString content,
                                                          QStringList tagNames = {});

// The copy's title: the source's ("Untitled" when empty) with " - Copy".
SKERROW_APP_API QString duplicateTitle(const QString& sourceTitle);

// The source document as the copy stores it: every block a new id (root follows, ids it does
// not know stay), meta's title, times and pin set, "derived" emptied. The source is not changed.
SKERROW_APP_API json::Object duplicateDocument(const json::Object& source, const QString& title, qint64 nowMs);

struct DuplicateResult {
    QString noteId;
    QString title;
    int attachments = 0;  // copied under the new note
};

// Duplicates the note: a new note of the same kind and tags holding the copied document and a
// copy of every attachment. A note with a note password gives a copy under the same password
// and hint, set before any content is written; without the password at hand (not typed in
// this session) the copy is refused. Fails with "File not found" when the source has no
// document. The new note may remain when a step after its creation fails.
SKERROW_APP_API QCoro::Task<DuplicateResult> duplicateNote(std::shared_ptr<VaultSession> session, QString sourceId);

// The created time moved to the day, keeping its time of day (of the clamped start when the
// note has none), within 1970-01-01 .. 2100-01-01 less one millisecond.
SKERROW_APP_API qint64 createdOnDay(std::optional<qint64> createdMs, QDate day);
// The day a created-date picker starts on: the created date, else the earlier of the file's
// change and modification times, clamped into 1970-01-01 .. 2100-01-01.
SKERROW_APP_API QDate createdPickerStart(std::optional<qint64> createdMs, const QString& filePath);
// Stores the new created day in the note's index record; the new created time.
SKERROW_APP_API QCoro::Task<qint64> changeCreatedAt(std::shared_ptr<VaultSession> session, QString noteId, QDate day);

}  // namespace skerrow::tabs
