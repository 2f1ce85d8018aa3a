#pragma once

// The standalone reminders of the open vault: all of them in memory, each one also in a file
// of its own in the vault's folder "reminders" ("<id>.json", or "<id>.json.enc" under the
// vault's master key when the vault is encrypted). Owned by the vault's reminder services, bound
// once it opens and unbound when it closes. A file that cannot be read, does not open or holds
// an id that is not a plain id is moved to "corrupted" (never over an earlier copy there) and
// never stops a load; the load reports what it set aside.

#include "models/reminder_model.h"
#include "utils/ordered_map.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;

class ReminderStore {
public:
    ReminderStore() = default;
    ReminderStore(const ReminderStore&) = delete;
    ReminderStore& operator=(const ReminderStore&) = delete;

    // Whether an id may name a file: 1 to 128 of A-Z a-z 0-9 "_" "-" (a UUID is one).
    static bool isPlainId(const QString& id);

    // Binds the store to "<vault>/reminders" (created when missing) and loads it. With a
    // store the files are encrypted under its master key; without one they are plain. A locked
    // store raises StateError before anything is read or moved, and leaves the store unbound.
    QCoro::Task<void> init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore);
    // Rereads every reminder file of the bound folder; nothing while unbound. StateError when
    // the vault's store locked meanwhile (nothing moved, what was held kept).
    QCoro::Task<void> loadAll();
    // The files the last load moved to "corrupted" (their new paths).
    QStringList setAside() const { return setAside_; }
    // Unbinds: no folder, nothing held, flags cleared. No file is touched.
    void dispose();

    bool loaded() const { return loaded_; }
    bool encrypted() const { return bool(store_); }
    // Empty while unbound.
    QString folder() const { return folder_; }
    bool isReady() const { return !folder_.isEmpty() && loaded_; }

    std::optional<StandaloneReminder> get(const QString& id) const;
    QList<StandaloneReminder> listAll() const;
    QList<StandaloneReminder> listPending() const;
    QList<StandaloneReminder> listByLinkedNote(const QString& noteId) const;
    int count() const { return int(reminders_.size()); }
    int activeCount() const;

    // Writes the reminder's file, then holds it; raises what the write raises (nothing held
    // then). StateError while unbound, ValidationError for an id that is not plain.
    QCoro::Task<StandaloneReminder> create(StandaloneReminder reminder);
    // StateError "Reminder not found: <id>" for an id not held (nothing written); the held
    // record changes only once its file is written.
    QCoro::Task<void> update(StandaloneReminder reminder);
    // Deletes the reminder's file, then forgets it (an unknown id is not an error). StateError
    // while unbound, IoError when the file stays.
    QCoro::Task<void> remove(QString id);

    // Told after each write or reload that changed what the store holds (its reminders'
    // schedule follows): "standalone_created", "standalone_edited", "standalone_deleted" or
    // "standalone_reloaded". Not at the load of a binding.
    std::function<void(const QString& what)> onChanged;

private:
    void tell(const QString& what) const;

    QString extension() const;
    QString pathOf(const QString& id) const;
    // The load itself, told to no one.
    QCoro::Task<void> readAll();
    QCoro::Task<void> write(StandaloneReminder reminder);
    void requireBound() const;

    QString folder_;
    std::shared_ptr<EncryptedRepo> store_;
    OrderedMap<StandaloneReminder> reminders_;
    bool loaded_ = false;
    QStringList setAside_;
    // Grows at every binding and unbinding; a load of an older binding keeps nothing.
    quint64 binding_ = 0;
};

}  // namespace skerrow
