#pragma once

// The vault's resource registry: one plain JSON file, "resource_registry_v1.json"
// at the vault root, recording for every attachment what it is, which file
// holds it, its size and content hash, and which notes used it. The store
// consults it to skip rewriting unchanged content and to store repeated
// content of a note as a small alias.
//
// Entries are keyed by resource id alone, so when the same id is saved in
// two notes the entry describes the file saved last. Every lookup that answers
// a question about a file therefore compares stored paths: the registry may
// have forgotten a file, but it never vouches for the wrong one.

#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "utils/clock.h"

namespace skerrow {

struct ResourceEntryV1 {
    QString resourceId;
    QString kind = QStringLiteral("asset");
    QString mime = QStringLiteral("application/octet-stream");
    qint64 byteSize = 0;
    qint64 createdAt = 0;
    qint64 lastSeenAt = 0;
    QString storageRelpath;  // relative to the vault folder, "/" separators
    std::optional<QString> sha256;
    std::optional<QString> originalName;
    std::optional<QString> ext;
    std::optional<qint64> width;
    std::optional<qint64> height;
    QStringList noteRefs;  // sorted ascending when changed here

    // Keys in their stored order; optional keys only when set, "note_refs" only when not empty.
    json::Object toJson() const;
    // Absent members take their defaults; items of "note_refs" that are not
    // strings are dropped. A member of the wrong type is a TypeError.
    static ResourceEntryV1 fromJson(const json::Object& o);

    bool operator==(const ResourceEntryV1&) const = default;
};

class ResourceRegistryV1 {
public:
    // Replaces the whole file at path with the text; the store passes its atomic write.
    using Writer = std::function<QCoro::Task<void>(QString path, QString text)>;

    static constexpr qint64 kSaveDebounceMs = 800;
    static inline const QString kFileName = QStringLiteral("resource_registry_v1.json");

    // Not loaded yet; nothing is read or written here.
    ResourceRegistryV1(Writer writer, QString registryFile, QString vaultFolder);
    // A pending debounced save is dropped: call flush() first. A save already
    // handed to the writer runs to its end.
    ~ResourceRegistryV1();
    ResourceRegistryV1(const ResourceRegistryV1&) = delete;
    ResourceRegistryV1& operator=(const ResourceRegistryV1&) = delete;

    const QString& registryFile() const { return registryFile_; }
    const QString& vaultFolder() const { return vaultFolder_; }

    // Reads the file once; later calls do nothing, even after a failure. A
    // missing file leaves the registry empty; an unreadable or malformed one
    // empties it (its next save replaces the file). Never throws.
    void load();
    bool isLoaded() const { return loaded_; }

    // Records a use: "last_seen_at" = now, the note id joins "note_refs".
    // Saves kSaveDebounceMs after the last touch. An unknown resource id
    // changes nothing and schedules nothing.
    void touch(const QString& noteId, const QString& resourceId);

    // Replaces the resource's entry (keeping its place, its "created_at" and
    // its note refs, to which the note id is added) and saves at once. The
    // entry changes before the first wait; a failed write reaches the caller
    // and the entry stays changed in memory. A pending debounced save stays pending.
    QCoro::Task<void> upsertAttachment(qint64 byteSize, QString noteId, QString fileName, QString resourceId,
                                       QString sha256Hex, QString absPath);

    // The first id, ascending, other than resourceId, whose entry has this
    // content hash, lists the note, and whose file exists in the same folder
    // as storagePath (the file about to be written) without being that file.
    // Nothing when the hash is empty or no entry qualifies.
    std::optional<QString> findReusableResourceIdBySha256InNote(const QString& resourceId, const QString& noteId,
                                                                const QString& sha256Hex, const QString& storagePath);

    // Whether the file at absPath already holds this content by the registry's
    // record: same stored path, byte size and hash, and the file exists. The
    // file is not read.
    bool canSkipAttachmentWriteBySha256(qint64 byteSize, const QString& noteId, const QString& resourceId,
                                        const QString& sha256Hex, const QString& absPath);

    // Writes a pending debounced save now and waits until every save handed to
    // the writer before it has finished. The store calls it before it lets go
    // of the registry. A failure of this write reaches the caller and leaves
    // the changes pending for the next flush or touch.
    QCoro::Task<void> flush();
    // Whether touched changes still wait for their save.
    bool hasPendingChanges() const;

    // ---- Lookups (each loads first when needed) ----

    std::optional<ResourceEntryV1> entry(const QString& resourceId);
    // Every resource id, in the registry's order.
    QStringList resourceIds();
    // Ids whose recorded file is absPath, ascending. More than one id, or one
    // other than the name being saved, means that flattened names share the file.
    QStringList resourceIdsStoredAt(const QString& absPath);
    // Ids whose entry has this (non-empty) hash and whose file exists in the
    // same folder as absPath, other than absPath itself; ascending. These are
    // the candidates for aliases of the content stored at absPath.
    QStringList resourceIdsWithSha256InFolderOf(const QString& absPath, const QString& sha256Hex);

    // A note deleted for good: drops the note from every entry's note list and
    // drops the entries whose file lay in the note's folder (noteFolderAbs), so
    // that the plain registry keeps no names of a note that is gone. Saved
    // after the usual debounce.
    void forgetNote(const QString& noteId, const QString& noteFolderAbs);

private:
    struct Inferred {
        std::optional<QString> ext;
        QString kind;
        QString mime;
    };
    static Inferred inferFromName(const QString& name);
    QString toPosixRelpath(const QString& absPath) const;
    QString absoluteFromRelpath(const QString& relpath) const;

    ResourceEntryV1* find(const QString& resourceId);
    void ensureLoaded();
    void put(const QString& resourceId, ResourceEntryV1 entry);
    QString buildText() const;
    QCoro::Task<void> saveNow();
    void onSaveTimer();

    // Shared with saves that are still running, so that they may outlive the registry.
    struct SaveQueue;
    static QCoro::Task<void> writeInTurn(std::shared_ptr<SaveQueue> queue, Writer writer, QString path,
                                         quint64 number);
    static QCoro::Task<void> saveInBackground(std::shared_ptr<SaveQueue> queue, Writer writer, QString path,
                                              quint64 number);

    Writer writer_;
    QString registryFile_;
    QString vaultFolder_;
    std::vector<QString> order_;
    QHash<QString, ResourceEntryV1> entries_;
    bool loaded_ = false;
    std::shared_ptr<SaveQueue> queue_;  // also holds the dirty flag
    Timer saveTimer_;
};

}  // namespace skerrow
