#pragma once

// The standalone reminders of the open vault: all of them in memory, each one also in a file
// of its own in the vault's folder "reminders" ("<id>.json", or "<id>.json.enc" under the
// vault's master key when the vault is encrypted). Owned by the vault's session, bound once it
// opens and unbound when it closes. A file that cannot be read is moved to "corrupted" and
// never stops a load.

#include "models/reminder_model.h"
#include "utils/ordered_map.h"

#include <QList>
#include <QString>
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

    // Binds the store to "<vault>/reminders" (created when missing) and loads it. With a
    // store the files are encrypted under its master key; without one they are plain.
    QCoro::Task<void> init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore);
    // Rereads every reminder file of the bound folder; nothing while unbound.
    QCoro::Task<void> loadAll();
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

    // Holds the reminder and writes its file; raises what the write raises.
    QCoro::Task<StandaloneReminder> create(StandaloneReminder reminder);
    // StateError "Reminder not found: <id>" for an id not held (nothing written).
    QCoro::Task<void> update(StandaloneReminder reminder);
    // Forgets the reminder and deletes its file (an unknown id is not an error).
    QCoro::Task<void> remove(QString id);

private:
    QString extension() const;
    QString pathOf(const QString& id) const;
    QCoro::Task<void> write(QString id);

    QString folder_;
    std::shared_ptr<EncryptedRepo> store_;
    OrderedMap<StandaloneReminder> reminders_;
    bool loaded_ = false;
    // Grows at every binding and unbinding; a load of an older binding keeps nothing.
    quint64 binding_ = 0;
};

}  // namespace skerrow
