#pragma once

// The open vault's reminders: its store of standalone reminders, its reminder history, the
// receipts of the alerts shown, the timer of the standalone reminders and the timers of its
// notes' reminders, held by the vault's session (one owner a vault, so two vaults never share
// them). Started at vault open after the vault's index, stopped in reverse at the close. Once
// the note timers are armed, every committed note write re-arms its note's timer from its
// record (followNote), and every change of the standalone store re-arms the standalone timer:
// no writer arms one by hand. The vault's system notification schedule
// follows the same way: a write that changes what a note or the standalone store schedules
// asks its scheduler for a rebuild (coalesced), so no writer asks for one either.

#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/system_schedule.h"
#include "services/reminders/system_notification_scheduler.h"

#include <QHash>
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
    // The vault's system notification schedule: its rebuilds, their reasons and its hooks.
    SystemNotificationScheduler& systemNotifications() const { return *systemNotifications_; }
    // The vault's keys are back after a lock: everything is armed again by the next rebuild.
    void vaultUnlocked();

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
    // at its reminder while that lies ahead unfired, dropped otherwise; a rebuild asked for
    // when what the note schedules changed ("task_due_date" for its task's alert,
    // "note_reminder" for its own reminder or its title, "note_withdrawn:<id>" once it schedules
    // nothing). Only while armed.
    void followNote(const NoteChange& change, const std::optional<IndexRecord>& record, qint64 nowMs);

    // The next notifications of the vault (note, task and standalone, at most 48), made anew
    // from the index's records and the store; empty while not started. What each note
    // schedules is taken anew from the records too (writes that told no one, such as an index
    // reloaded from disk).
    void rebuildSystemSchedule(const QList<IndexRecord>& records, qint64 nowMs);
    const QList<ScheduledItem>& systemSchedule() const { return schedule_; }
    // How many schedules were made since the services were made (tests).
    int schedulePlans() const { return schedulePlans_; }
    // The note's items of the type ("note" or "task") taken out of the schedule; how many went.
    int dropFromSchedule(const QString& noteId, const QString& type);
    void clearSchedule() { schedule_.clear(); }

private:
    // What planning reads of a note's record; a note that schedules nothing has none.
    struct NoteInputs {
        QString title;
        std::optional<qint64> remindAtMs;
        std::optional<qint64> remindFiredMs;
        std::optional<QString> recurringPattern;
        std::optional<QString> recurringDays;
        std::optional<qint64> recurringEndMs;
        std::optional<qint64> taskAlertMs;
        friend bool operator==(const NoteInputs&, const NoteInputs&) = default;
    };
    static std::optional<NoteInputs> inputsOf(const IndexRecord& record);
    void takeInputs(const QList<IndexRecord>& records);
    void followInSchedule(const QString& noteId, const std::optional<IndexRecord>& record);

    std::unique_ptr<ReminderStore> store_;
    std::unique_ptr<ReminderHistoryService> history_;
    std::unique_ptr<ReminderReceipts> receipts_;
    std::unique_ptr<StandaloneReminderScheduler> scheduler_;
    std::unique_ptr<ReminderScheduler> noteTimers_;
    std::unique_ptr<SystemNotificationScheduler> systemNotifications_;
    QHash<QString, NoteInputs> inputs_;  // of the notes that schedule something
    QList<ScheduledItem> schedule_;
    bool started_ = false;
    int schedulePlans_ = 0;
    const void* notesArmedBy_ = nullptr;
};

}  // namespace skerrow
