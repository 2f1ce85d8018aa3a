#pragma once

// The reminder history of the open vault: every entry ever recorded, held in memory and kept in
// "<vault>/.reminder_history.json" (under the vault's master key when the vault is encrypted).
// Owned by the vault's reminder services, bound while the vault is open. A file that cannot be read or
// decrypted leaves the history empty and is never written over: the first save moves it aside
// to ".reminder_history.json.unreadable" (a number added when that name is taken).

#include "models/reminder_history.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;

class ReminderHistoryService {
public:
    ReminderHistoryService() = default;
    ReminderHistoryService(const ReminderHistoryService&) = delete;
    ReminderHistoryService& operator=(const ReminderHistoryService&) = delete;
    static QString fileName() { return QStringLiteral(".reminder_history.json"); }

    // Binds the vault folder (encrypted when a store is given) and loads its history. A locked
    // store raises StateError and leaves it unbound, nothing read or moved.
    QCoro::Task<void> init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore);
    // Unbinds: nothing held, nothing recorded until the next init. No file is touched.
    void dispose();

    bool bound() const { return !folder_.isEmpty(); }
    bool loaded() const { return loaded_; }
    // Why the bound vault's file could not be read (empty when it was, or there was none).
    QString unreadable() const { return unreadable_; }

    // Appends an entry stamped now and writes the whole list; nothing while unbound. A failed
    // write keeps the entry in memory for the next one and raises what the write raised.
    QCoro::Task<void> record(QString action, QString noteId, qint64 remindAtMs, QString title,
                             std::optional<qint64> newRemindAtMs = std::nullopt);
    // Newest first, only the note's when noteId is not empty, at most limit.
    QList<ReminderHistoryEntry> getRecent(int limit, const QString& noteId = {}) const;

private:
    QString path() const;
    QCoro::Task<void> save();

    QString folder_;
    std::shared_ptr<EncryptedRepo> store_;
    QList<ReminderHistoryEntry> entries_;
    bool loaded_ = false;
    QString unreadable_;
    // Grows at every binding and unbinding; a load of an older binding keeps nothing.
    quint64 binding_ = 0;
};

}  // namespace skerrow
