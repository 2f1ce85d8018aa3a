#pragma once

// The open vault's reminders: its store of standalone reminders, its reminder history, the
// receipts of the alerts shown, the timer of the standalone reminders and the timers of its
// notes' reminders, held by the vault's session (one owner a vault, so two vaults never share
// them). Started at vault open after the vault's index, stopped in reverse at the close. Once
// the note timers are armed, every committed note write re-arms its note's timer from its
// record (followNote): no writer arms one by hand.

#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/system_schedule.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;
class ReminderHistoryService;
class ReminderReceipts;
class ReminderScheduler;
class ReminderStore;
class StandaloneReminderScheduler;

struct IndexRecord;
struct NoteChange;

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
    // Stops the timer, then unbinds in reverse order; no file is touched. The note timers stay
    // with the window that armed them (disarmNotes; they go with the services).
    void stop();
    bool started() const { return started_; }

    ReminderStore& store() const { return *store_; }
    ReminderHistoryService& history() const { return *history_; }
    ReminderReceipts& receipts() const { return *receipts_; }
    StandaloneReminderScheduler& scheduler() const { return *scheduler_; }
    ReminderScheduler& noteTimers() const { return *noteTimers_; }

    // The note timers armed anew from the vault's records (each reminder ahead and unfired) for
    // the window `by`, whose onFired they call; the plan is handed back for the rest (missed, to
    // move on, stale) to be dealt with.
    NoteReminderPlan armNotes(const QList<IndexRecord>& records, qint64 nowMs, const void* by);
    // Every note timer dropped (a lock, a close); nothing is armed again until armNotes.
    void disarmNotes();
    bool notesArmed() const { return notesArmedBy_ != nullptr; }
    // The window that armed the note timers last (two windows on one vault: the other's close
    // leaves them); none while disarmed.
    const void* notesArmedBy() const { return notesArmedBy_; }
    // A committed write of the note (record as it now stands, none when gone): its timer armed
    // at its reminder while that lies ahead unfired, dropped otherwise. Only while armed.
    void followNote(const NoteChange& change, const std::optional<IndexRecord>& record, qint64 nowMs);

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
    std::unique_ptr<ReminderScheduler> noteTimers_;
    QList<ScheduledItem> schedule_;
    bool started_ = false;
    const void* notesArmedBy_ = nullptr;
};

}  // namespace skerrow
