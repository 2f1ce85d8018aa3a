#pragma once

// Loads ink drawings from their note attachments and saves them back,
// debounced, while the user draws. Each ink canvas block owns one attachment
// ("res_ink_" and a UUID) holding the ink entity blob; every edit hands the
// whole drawing to schedule(), which writes it 800 ms after the last change, at
// once when a save has waited 5 s, or at once for a drawing of 50 strokes or
// more when a save is already waiting.
//
// Saves of one attachment are written one at a time and the newest snapshot
// always wins. A failed save is kept and retried with a growing pause; the
// failure listener hears of it after repeated failures. flush(), flushNote()
// and flushAll() write what is waiting at once: the canvas calls flush() when
// it closes, the note view flushNote() when the note closes, and the vault's
// lock path flushAll() before the keys are dropped. When the process quits,
// waiting saves of the shared store are written before the event loop ends.

#include "models/ink_canvas/ink_entity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct InkLoadResultLoaded {
    QList<InkStroke> strokes;   // the blob's strokes, in stored order
    QList<InkEntity> entities;  // every other entity, in stored order
};
// The note has a note password and none is cached for this session.
struct InkLoadResultLocked {};
struct InkLoadResultError {
    QString error;  // the failure's text, as the canvas shows it
};
using InkLoadResult = std::variant<InkLoadResultLoaded, InkLoadResultLocked, InkLoadResultError>;

// A save that keeps failing; reported to the failure listener.
struct InkSaveFailure {
    QString noteId;
    QString blobId;
    QString error;
    int attempts = 0;    // consecutive failed writes of this attachment
    bool retrying = true;  // false when the drawing cannot be encoded at all
    // A short text for the user, in the current language.
    QString userMessage() const;
};

class InkStrokeStore {
public:
    using ReadFn = std::function<QCoro::Task<QByteArray>(QString noteId, QString name, std::optional<QString> npPassword)>;
    using WriteFn = std::function<QCoro::Task<void>(QString noteId, QString name, QByteArray bytes)>;
    using HasNotePasswordFn = std::function<QCoro::Task<bool>(QString noteId)>;
    using NotePasswordFn = std::function<std::optional<QString>(const QString& noteId)>;
    using IdGenerator = std::function<QString()>;
    using FailureListener = std::function<void(const InkSaveFailure&)>;

    struct Options {
        ReadFn read;
        WriteFn write;
        HasNotePasswordFn hasNotePassword;
        NotePasswordFn getNotePassword;
        qint64 debounceMs = 800;
        qint64 maxDelayMs = 5000;
        int maxStrokesBeforeFlush = 50;
        IdGenerator idGenerator;
        int failuresBeforeNotice = 3;
        qint64 firstRetryMs = 2000;  // doubles per failure up to maxRetryMs
        qint64 maxRetryMs = 60000;
    };

    // The vault session hands in its store's reads and writes and its note passwords.
    explicit InkStrokeStore(Options options);
    ~InkStrokeStore();
    InkStrokeStore(const InkStrokeStore&) = delete;
    InkStrokeStore& operator=(const InkStrokeStore&) = delete;

    // "res_ink_" followed by a new version-4 UUID (36 lower-case characters).
    static QString newBlobId();
    // "<note id>::<attachment name>".
    static QString keyFor(const QString& noteId, const QString& blobId);

    // The stored drawing; never fails (failures come back as InkLoadResultError). Saves
    // still waiting are not consulted.
    QCoro::Task<InkLoadResult> load(QString noteId, QString blobId);

    // Queues a save of the whole drawing and returns the attachment name to use from now on
    // (a new one when blobId is none). Never fails.
    QString schedule(const QString& noteId, const std::optional<QString>& blobId, QList<InkStroke> strokes,
                     QList<InkEntity> extraEntities = {});

    // Writes the waiting save of one attachment, of one note, or of all, and waits for writes
    // already running. True when nothing of them is left unwritten.
    QCoro::Task<bool> flush(QString noteId, QString blobId);
    QCoro::Task<bool> flushNote(QString noteId);
    QCoro::Task<bool> flushAll();

    // For the quit path only, where no coroutine can wait any more: flushAll() in a nested event
    // loop, given at most timeoutMs. True when everything was written.
    bool flushAllBeforeQuit(int timeoutMs);

    bool hasPending(const QString& noteId, const QString& blobId) const;
    int pendingCount() const;

    void setNotePasswordSource(NotePasswordFn source);
    // Told when one attachment's saves have failed failuresBeforeNotice times in a row, and
    // at once for a drawing that cannot be encoded. The default logs.
    void setFailureListener(FailureListener listener);

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

}  // namespace skerrow
