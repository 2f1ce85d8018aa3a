#pragma once

// The small picture of a note's first page for the card grid, per vault session: a memory
// LRU of 80 pictures, one encrypted copy per note as the vault blob "thumbnails/<id>"
// ({"schema": 21, "updated_ms", "png_b64"}, a per-device cache that sync leaves out), and a
// new drawing through ThumbnailGenerator when neither is valid for the note's updated time.
//
// A note with its own password never gets a picture: every call for one, and the note
// password being set, removes its blob and memory entry, so its first page is never left
// readable under the vault key alone.
//
// Everything runs on the UI thread; one load-or-generate per note at a time, concurrent
// callers share its result. Dies with its session.

#include "models/note_model.h"
#include "services/notes/note_change.h"
#include "services/thumbnails/thumbnail_generator.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;
class FileService;
class InkStrokeStore;
class TagServiceV2;

// What the service reads of a note's entry.
struct ThumbnailRequest {
    QString noteId;
    bool hasNp = false;
    qint64 updatedMs = 0;  // 0 when the note has none
    NoteKind kind = NoteKind::note;
    std::optional<NoteStyleOverride> styleOverride;
    static ThumbnailRequest of(const NoteEntry& entry);
};

class NoteThumbnailService {
public:
    static constexpr int kMemoryCapacity = 80;
    static constexpr int kSchema = 21;

    // The session's parts it reads; the session outlives it.
    struct Parts {
        EncryptedRepo& store;
        FileService& files;
        InkStrokeStore& ink;
        TagServiceV2& tags;
        // The session's "note changed" event.
        std::function<int(std::function<void(const NoteChange&)>)> subscribe;
        std::function<void(int)> unsubscribe;
    };
    explicit NoteThumbnailService(Parts parts);
    ~NoteThumbnailService();
    NoteThumbnailService(const NoteThumbnailService&) = delete;
    NoteThumbnailService& operator=(const NoteThumbnailService&) = delete;

    // The PNG (600 x 800) of the note's first page, or none. StateError "Vault not unlocked"
    // without an unlocked vault; a failed read of the primary document is passed on too.
    QCoro::Task<std::optional<QByteArray>> getThumbnail(ThumbnailRequest request);
    // Removes the note's memory entry and blob (a note password was set, or the note is gone).
    void forget(const QString& noteId);

    static QString blobKey(const QString& noteId) { return QStringLiteral("thumbnails/") + noteId; }
    bool inMemory(const QString& noteId) const { return memory_.contains(noteId); }
    int memorySize() const { return int(memory_.size()); }
    // Counted for tests and the benchmark.
    int diskReads() const { return diskReads_; }
    int generations() const { return generations_; }

private:
    struct MemEntry {
        qint64 updatedMs = 0;
        QByteArray png;
        std::list<QString>::iterator lru;
    };
    struct InFlight;

    QCoro::Task<std::optional<QByteArray>> loadOrGenerate(ThumbnailRequest request);
    std::optional<QByteArray> readDiskCache(const QString& noteId, qint64 updatedMs);
    QCoro::Task<void> writeDiskCache(QString noteId, qint64 updatedMs, QByteArray png);
    void writeMemCache(const QString& noteId, qint64 updatedMs, const QByteArray& png);
    QCoro::Task<std::optional<QByteArray>> generate(ThumbnailRequest request);
    QCoro::Task<thumbnail::ThumbnailSources> gather(QString noteId, json::Object primary, thumbnail::EffectiveStyle style);
    QCoro::Task<thumbnail::EffectiveStyle> effectiveStyle(ThumbnailRequest request);

    Parts parts_;
    int noteChangedSub_ = -1;
    QHash<QString, MemEntry> memory_;
    std::list<QString> lru_;  // least recently used first
    QHash<QString, std::shared_ptr<InFlight>> inFlight_;
    int diskReads_ = 0;
    int generations_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
