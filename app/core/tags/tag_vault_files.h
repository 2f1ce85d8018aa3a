#pragma once

// The tag documents of one vault folder: "<key>.json" files written whole and
// atomically (writes of one file keep their order), and read without following a
// link: a link planted under a document's name is refused, never read or copied.
// A document that fails to load is copied beside itself as "<key>.json.damaged"
// before anything can replace it, and is marked degraded: while the service holds
// only part of it, its saves are refused, so that a save never drops what the load
// could not read, until the user starts it afresh from what was read.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// Where the documents that hold what notes say (suggestions with their evidence, the inference
// cache) are kept sealed under the vault's keys. The owner of the vault's store fills it.
struct TagSealedStore {
    // The sealed file of a document (kept beside itself when it does not open).
    std::function<QString(QString key)> path;
    // Its bytes; none when it does not exist. Throws when it exists but does not open.
    std::function<std::optional<QByteArray>(QString key)> read;
    std::function<QCoro::Task<void>(QString key, QByteArray bytes)> write;
};

class TagVaultFiles {
public:
    explicit TagVaultFiles(QString folder);

    // These documents are read and written sealed through the store. A plain file of one
    // still there is read when no sealed one exists, and sealClearDocuments() moves it.
    void setSealed(TagSealedStore store, QStringList keys);
    bool isSealed(const QString& key) const { return sealed_ && sealedKeys_.contains(key); }
    // Each plain file of a sealed document that was read whole is written sealed, then
    // removed once that write landed; one left beside a sealed file is removed. A document that
    // did not read stays as it is (degraded). Failures are logged and tried at the next load.
    QCoro::Task<void> sealClearDocuments(QString logTag);

    const QString& folder() const { return folder_; }
    QString pathOf(const QString& key) const;

    // The document's bytes; none when the file does not exist. IoError when it exists but
    // cannot be read, or is a link.
    std::optional<QByteArray> read(const QString& key);
    // Writes the document atomically. A degraded document is not written: StateError (logged under logTag).
    QCoro::Task<void> write(QString key, QByteArray text, QString logTag);
    // Waits for every write queued so far.
    QCoro::Task<void> drain();

    // Keeps the file beside itself (a link is not followed and nothing is kept of it) and
    // marks the document degraded. Never raises.
    void markDamaged(const QString& key, const QString& logTag);
    // Lets the next write replace the degraded document; its kept copy stays.
    void clearDamaged(const QString& key) { degraded_.remove(key); }
    bool isDegraded(const QString& key) const { return degraded_.contains(key); }
    QStringList degradedKeys() const { return QStringList(degraded_.begin(), degraded_.end()); }

private:
    enum class Source { plain, sealed };
    QString folder_;
    std::optional<TagSealedStore> sealed_;
    QSet<QString> sealedKeys_;
    QHash<QString, Source> readFrom_;     // which file of a sealed document the last read took
    QHash<QString, QByteArray> toSeal_;   // plain files read, to be sealed
    QSet<QString> plainBesideSealed_;     // plain files left beside a sealed one
    QSet<QString> degraded_;
    QHash<QString, QByteArray> queued_;  // the last text handed to the file's write queue
    // Writes of each file not yet landed (held by the writes too: they may outlive this).
    std::shared_ptr<QHash<QString, int>> inFlight_ = std::make_shared<QHash<QString, int>>();
    QSet<QString> written_;
};

}  // namespace skerrow
