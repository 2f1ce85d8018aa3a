#include "services/reminders/reminder_services.h"

#include "services/reminders/reminder_history_service.h"
#include "services/notes/note_change.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("ReminderServices");
}

ReminderServices::ReminderServices()
    : store_(std::make_unique<ReminderStore>()),
      history_(std::make_unique<ReminderHistoryService>()),
      receipts_(std::make_unique<ReminderReceipts>()),
      scheduler_(std::make_unique<StandaloneReminderScheduler>()),
      noteTimers_(std::make_unique<ReminderScheduler>()),
      systemNotifications_(std::make_unique<SystemNotificationScheduler>()) {
    // The store's own writes (and a sync's reload), whoever makes them, re-arm the vault's timer
    // at once and reschedule its notifications; its load at the start does neither. The timer
    // follows with the system notifications switched off too.
    store_->onChanged = [this](const QString& what) {
        if (!started_) return;
        scheduler_->refresh();
        systemNotifications_->rebuildSchedule(what);
    };
}

ReminderServices::~ReminderServices() { stop(); }

QCoro::Task<void> ReminderServices::start(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore) {
    stop();
    try {
        co_await history_->init(vaultDir, encryptedStore);
        co_await store_->init(vaultDir, encryptedStore);
        co_await receipts_->init(vaultDir, encryptedStore);
    } catch (...) {
        stop();
        throw;
    }
    started_ = true;
    scheduler_->start(*store_, *receipts_);
}

void ReminderServices::rebuildSystemSchedule(const QList<IndexRecord>& records, qint64 nowMs) {
    if (!started_ || !store_->isReady()) {
        schedule_.clear();
        return;
    }
    ++schedulePlans_;
    const ReminderReceipts* receipts = receipts_.get();
    schedule_ = planSystemSchedule(records, store_->listPending(),
                                   [receipts](const DeliveryKey& key) { return receipts->has(key); }, nowMs);
    if (notesArmed()) takeInputs(records);
}

void ReminderServices::vaultUnlocked() {
    if (started_) systemNotifications_->rebuildSchedule(QStringLiteral("unlocked"));
}

std::optional<ReminderServices::NoteInputs> ReminderServices::inputsOf(const IndexRecord& r) {
    const std::optional<qint64> task = taskAlertAtMs(r);
    if (r.trashed || (!r.remindAtMs() && !task)) return std::nullopt;
    return NoteInputs{r.title.trimmed(), r.remindAtMs(),       r.remindFiredMs(), r.recurringPattern(),
                      r.recurringDays(),   r.recurringEndMs(), task};
}

void ReminderServices::takeInputs(const QList<IndexRecord>& records) {
    inputs_.clear();
    for (const IndexRecord& r : records)
        if (const std::optional<NoteInputs> in = inputsOf(r)) inputs_.insert(r.id, *in);
}

void ReminderServices::followInSchedule(const QString& noteId, const std::optional<IndexRecord>& record) {
    const std::optional<NoteInputs> now = record && record->id == noteId ? inputsOf(*record) : std::nullopt;
    const auto was = inputs_.constFind(noteId);
    const std::optional<NoteInputs> before = was == inputs_.cend() ? std::nullopt : std::optional(*was);
    if (now == before) return;  // a write that schedules nothing new (text, tags, pin)
    QString reason;
    if (!now) reason = QStringLiteral("note_withdrawn:") + noteId;
    else if (before ? before->taskAlertMs != now->taskAlertMs : now->taskAlertMs.has_value())
        reason = QStringLiteral("task_due_date");
    else reason = QStringLiteral("note_reminder");
    if (now) inputs_.insert(noteId, *now);
    else inputs_.remove(noteId);
    systemNotifications_->rebuildSchedule(reason);
}

int ReminderServices::dropFromSchedule(const QString& noteId, const QString& type) {
    return int(schedule_.removeIf([&](const ScheduledItem& item) { return item.type == type && item.id == noteId; }));
}

NoteReminderPlan ReminderServices::armNotes(const QList<IndexRecord>& records, qint64 nowMs, const void* by) {
    noteTimers_->clear();
    notesArmedBy_ = by;
    takeInputs(records);
    NoteReminderPlan plan = planNoteReminders(records, nowMs);
    for (const NoteReminderItem& item : plan.arm)
        noteTimers_->upsertReminder(item.noteId, item.atMs, QStringLiteral("note"), item.title);
    return plan;
}

void ReminderServices::disarmNotes() {
    notesArmedBy_ = nullptr;
    noteTimers_->clear();
    inputs_.clear();
}

void ReminderServices::followNote(const NoteChange& change, const std::optional<IndexRecord>& record, qint64 nowMs) {
    if (!notesArmed()) return;
    followInSchedule(change.noteId, record);
    // The plan of the one record decides, as at the open: ahead and unfired is armed.
    const QList<NoteReminderItem> arm =
        record && !record->trashed && record->id == change.noteId ? planNoteReminders({*record}, nowMs).arm
                                                                   : QList<NoteReminderItem>{};
    if (arm.isEmpty()) {
        noteTimers_->cancelReminder(change.noteId);
        return;
    }
    const std::optional<ReminderScheduler::Reminder> armed = noteTimers_->scheduled(change.noteId);
    if (armed && armed->atMs == arm.first().atMs && armed->title == arm.first().title) return;  // unchanged
    noteTimers_->upsertReminder(change.noteId, arm.first().atMs, QStringLiteral("note"), arm.first().title);
    log::info(kTag, QStringLiteral("note reminder of %1 armed by its write for %2").arg(change.noteId).arg(arm.first().atMs));
}

void ReminderServices::stop() {
    started_ = false;
    systemNotifications_->cancelPending();
    schedule_.clear();
    scheduler_->stop();
    receipts_->dispose();
    store_->dispose();
    history_->dispose();
}

}  // namespace skerrow
