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
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagVaultFiles {
public:
    explicit TagVaultFiles(QString folder);

    const QString& folder() const { return folder_; }
    QString pathOf(const QString& key) const;

    // The document's bytes; none when the file does not exist. IoError when it exists but
    // cannot be read, or is a link.
    std::optional<QByteArray> read(const QString& key) const;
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
    QString folder_;
    QSet<QString> degraded_;
    QHash<QString, QByteArray> queued_;  // the last text handed to the file's write queue
    // Writes of each file not yet landed (held by the writes too: they may outlive this).
    std::shared_ptr<QHash<QString, int>> inFlight_ = std::make_shared<QHash<QString, int>>();
    QSet<QString> written_;
};

}  // namespace skerrow
