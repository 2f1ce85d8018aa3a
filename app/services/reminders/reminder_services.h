#pragma once

// The open vault's reminders: its store of standalone reminders, its reminder history, the
// receipts of the alerts shown and the timer of the standalone reminders, held
// by the vault's session (one owner a vault, so two vaults never share them). Started at vault
// open after the vault's index, stopped in reverse at the close.

#include "services/reminders/system_schedule.h"

#include <QList>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;
class ReminderHistoryService;
class ReminderReceipts;
class ReminderStore;
class StandaloneReminderScheduler;

struct IndexRecord;

class ReminderServices {
public:
    ReminderServices();
    ~ReminderServices();
    ReminderServices(const ReminderServices&) = delete;
    ReminderServices& operator=(const ReminderServices&) = delete;

    // Binds the history, the store and the receipts to the vault folder (encrypted under the store's
    // master key when one is given). Raises what a bind raises (a locked store: StateError),
    // leaving everything unbound; then starts the timer (missed alerts shown first).
    QCoro::Task<void> start(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore);
    // Stops the timer, then unbinds in reverse order; no file is touched.
    void stop();
    bool started() const { return started_; }

    ReminderStore& store() const { return *store_; }
    ReminderHistoryService& history() const { return *history_; }
    ReminderReceipts& receipts() const { return *receipts_; }
    StandaloneReminderScheduler& scheduler() const { return *scheduler_; }

    // The next notifications of the vault (note, task and standalone, at most 48), made anew
    // from the index's records and the store; empty while not started.
    void rebuildSystemSchedule(const QList<IndexRecord>& records, qint64 nowMs);
    const QList<ScheduledItem>& systemSchedule() const { return schedule_; }
    // The note's items of the type ("note" or "task") taken out of the schedule; how many went.
    int dropFromSchedule(const QString& noteId, const QString& type);
    void clearSchedule() { schedule_.clear(); }

private:
    std::unique_ptr<ReminderStore> store_;
    std::unique_ptr<ReminderHistoryService> history_;
    std::unique_ptr<ReminderReceipts> receipts_;
    std::unique_ptr<StandaloneReminderScheduler> scheduler_;
    QList<ScheduledItem> schedule_;
    bool started_ = false;
};

}  // namespace skerrow
