// The window's reminders: the store and the reminder history bound to the open vault, and the
// quick reminder it makes.

#include "main/reminder_step.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "models/reminder_model.h"
#include "platform/notifications/desktop_notifications.h"
#include "platform/system_color_scheme.h"
#include "services/process/notification_service.h"
#include "services/notes/note_change.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/clock_jump_watch.h"
#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/reminder_notifications.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/reminders/task_item_reminders.h"
#include "services/reminders/reminder_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "services/reminders/system_notification_scheduler.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "ui/editor_pane/pane_editor_inserts.h"
#include "utils/worker.h"
#include "widgets/agenda/quick_reminder_dialog.h"
#include "widgets/dialogs/dialog_service.h"

#include <QScopeGuard>
#include <algorithm>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("HomePage");
// The process's in-app task item alerts are the last started window's: another window's close
// must not drop them. (The note timers and the system schedule are each vault's own.)
const ReminderStep* armedBy = nullptr;
// A task note's due alert among the note timers.
const QString kTaskKeyPrefix = QStringLiteral("task:");
}

ReminderStep::ReminderStep(Host host) : host_(std::move(host)) {
    if (host_.desktop) useDesktop(host_.desktop);
}

void ReminderStep::useDesktop(DesktopNotifications* desktop) {
    desktop_ = desktop;
    desktop_->onClicked = [this, alive = std::weak_ptr<bool>(alive_)](const QString& payload) {
        if (!alive.expired()) handleNotificationClick(payload);
    };
}

ReminderStep::~ReminderStep() {
    if (desktop_) desktop_->onClicked = nullptr;
}

void ReminderStep::replanAfterJump(qint64 jumpMs) {
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || !session->isOpen() || disposed_ || !session->store().isUnlocked()) return;
    ReminderServices& services = session->reminderServices();
    if (!services.started()) return;
    log::info(kTag, QStringLiteral("the clock moved by %1 s: reminders planned anew").arg(jumpMs / 1000));
    // What fell due meanwhile shows as at a start: once, as missed, its receipt or fired mark
    // keeping it from showing again.
    services.scheduler().start(services.store(), services.receipts());
    if (armedBy == this || !armedBy) {
        NotificationService::instance().clear();
        armNoteReminders(session);
    } else {
        armNoteTimers(session);
    }
    rebuildSchedule(session);
}

void ReminderStep::announce(InAppReminderInfo card, const QString& payload, bool missed, int missedTimes) {
    const QString type = card.reminderType;
    const QString id = card.id;
    const QString title = card.title;
    card.shownAtMs = Clock::current().nowMs();
    setInApp([&](InAppReminderList& list) { list.add(std::move(card)); });
    const bool many = missed && missedTimes > 1;
    host_.snack(many     ? S::current().reminder_missed_times_snack(title, missedTimes)
                : missed ? S::current().reminder_missed_snack(title)
                         : S::current().reminder_due_snack(title));
    if (!desktop_ || (host_.notificationsEnabled && !host_.notificationsEnabled())) return;
    const QString level = missed ? QStringLiteral("strict")
                                 : (host_.privacyLevel ? host_.privacyLevel() : QStringLiteral("strict"));
    NotificationContent content = buildNotificationContent(title, level, type, Clock::current().now());
    if (many) content.body += QStringLiteral(" · ") + S::current().reminder_missed_times_body(missedTimes);
    // One notification a reminder: shown again, it replaces the one before.
    QCoro::Task<bool> shown = desktop_->show(notificationIdFor(type + QLatin1Char('_') + id), content.title,
                                             content.body, payload, DesktopNotifications::Urgency::normal,
                                             S::current().notification_open_note());
    Q_UNUSED(shown);  // runs on: the server's answer; a failure is logged
}

void ReminderStep::handleNotificationClick(const QString& payload) {
    const std::optional<QString> noteId = noteToOpen(parsePayload(payload));
    if (!noteId) {
        if (host_.raiseWindow) host_.raiseWindow();
        return;
    }
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || !session->isOpen()) return;
    const std::optional<IndexRecord> record = session->store().findRecord(*noteId);
    if (!record || record->trashed) return;  // not this vault's note: nothing raised
    if (host_.raiseWindow) host_.raiseWindow();
    if (host_.openNote) host_.openNote(*noteId);
}

QCoro::Task<void> ReminderStep::startFor(std::shared_ptr<VaultSession> session) {
    if (!session || !session->isOpen()) co_return;
    session_ = session;
    if (!desktopAsked_) {
        // Asked once; a server that comes or goes later is followed by the layer itself.
        desktopAsked_ = true;
        // Only a bus that runs: connecting to none would start one (or wait on an X display).
        if (!desktop_ && SystemColorScheme::sessionBusRunning(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                             qEnvironmentVariable("XDG_RUNTIME_DIR"))) {
            ownDesktop_ = std::make_unique<DesktopNotifications>();
            useDesktop(ownDesktop_.get());
        }
        if (desktop_) {
            const std::weak_ptr<bool> alive = alive_;
            co_await desktop_->init();
            if (alive.expired() || session_.lock() != session || !session->isOpen()) co_return;
        }
    }
    // Every schedule rebuild rearms.
    session->reminderServices().scheduler().onDue = [this, alive = std::weak_ptr<bool>(alive_)](
                                                        const StandaloneReminderScheduler::Alert& a) {
        if (alive.expired()) return;
        const QString title = !a.title.trimmed().isEmpty() ? a.title.trimmed() : S::current().notification_untitled_reminder();
        announce({a.reminderId, title, QStringLiteral("standalone"), a.linkedNoteId, a.reminderId, 0, a.occurrenceStartMs, true},
                 standalonePayload(a.reminderId, a.linkedNoteId), a.missed, a.missedTimes);
    };
    const std::weak_ptr<VaultSession> weak = session;
    SystemNotificationScheduler& system = session->reminderServices().systemNotifications();
    // Each vault's schedule starts from the setting (a change later is told by the settings' owner).
    system.updateEnabled(!host_.notificationsEnabled || host_.notificationsEnabled());
    system.onRebuild = [this, alive = std::weak_ptr<bool>(alive_), weak](const QStringList&) {
        if (alive.expired()) return;
        if (const std::shared_ptr<VaultSession> s = weak.lock()) rebuildSchedule(s);
    };
    system.onCancelForNote = [this, alive = std::weak_ptr<bool>(alive_)](const QString& noteId) {
        return alive.expired() ? 0 : withdrawNote(noteId, true, true);
    };
    system.onCancelAll = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) withdrawAll();
    };
    const std::weak_ptr<bool> started = alive_;
    // A lock or close that begins while the files are read is told before this step listens.
    const auto closingBegan = std::make_shared<bool>(false);
    const int watch = session->subscribeClosing([closingBegan] { *closingBegan = true; });
    const auto unwatch = qScopeGuard([session, watch] { session->unsubscribeClosing(watch); });
    try {
        co_await session->reminderServices().start(session->vaultPath(), session->storeShared());
    } catch (const std::exception& e) {
        // Nothing was read or moved: the reminders stay off until the vault opens again.
        log::error(kTag, QStringLiteral("reminders not started: ") + errorText(e));
        co_return;
    }
    // The window may have gone while the reminder files were read (the sanitizer saw the step
    // used after it was freed), another vault may be open by now, or this one closed (its store
    // is gone).
    if (started.expired() || session_.lock() != session || !session->isOpen()) co_return;
    disposed_ = false;
    noteListener_ = session->subscribeNoteChanged([this, alive = std::weak_ptr<bool>(alive_)](const NoteChange& c) {
        if (!alive.expired()) noteChanged(c);
    });
    // A lock (and a close) withdraws everything before the keys go.
    const auto withdraw = [this, alive = std::weak_ptr<bool>(alive_), weak] {
        if (alive.expired()) return;
        const std::shared_ptr<VaultSession> s = weak.lock();
        if (s && s->reminderServices().notesArmedBy() == this)
            s->reminderServices().systemNotifications().dispose(QStringLiteral("locked"));
        else
            withdrawAll();
    };
    closingListener_ = session->subscribeClosing(withdraw);
    if (*closingBegan) {
        // Locked meanwhile: nothing is armed behind the lock; the unlock arms everything, as
        // after any lock.
        withdraw();
        co_return;
    }
    armNoteReminders(session);
    // The open's schedule at once, not after the first write; switched off, the window's own
    // timers are still armed by it.
    session->reminderServices().systemNotifications().rebuildScheduleNow(QStringLiteral("opened"));
    jumpWatch_ = std::make_unique<ClockJumpWatch>([this, alive = std::weak_ptr<bool>(alive_)](qint64 jumpMs) {
        if (!alive.expired()) replanAfterJump(jumpMs);
    });
    jumpWatch_->start();
    const QStringList aside = session->reminders().setAside();
    if (!aside.isEmpty())
        host_.snack(S::current().reminders_files_set_aside(int(aside.size())));
}

void ReminderStep::stopFor() {
    jumpWatch_.reset();
    setInApp([](InAppReminderList& list) { list.clear(); });
    if (armedBy == this) {
        armedBy = nullptr;
        NotificationService::instance().onTaskReminder = nullptr;
    }
    taskKeys_.clear();
    taskItems_.clear();
    ++taskItemScan_;
    if (std::shared_ptr<VaultSession> session = std::exchange(session_, {}).lock()) {
        session->unsubscribeNoteChanged(std::exchange(noteListener_, -1));
        session->unsubscribeClosing(std::exchange(closingListener_, -1));
        session->reminderServices().scheduler().onDue = nullptr;
        ReminderServices& services = session->reminderServices();
        // The schedule's hooks are the last started window's on this vault (or nobody's once
        // its timers were disarmed).
        if (services.notesArmedBy() == this || !services.notesArmed()) {
            SystemNotificationScheduler& system = services.systemNotifications();
            if (services.notesArmedBy() == this) system.dispose(QStringLiteral("closed"));
            system.onRebuild = nullptr;
            system.onCancelForNote = nullptr;
            system.onCancelAll = nullptr;
        }
        if (services.notesArmedBy() == this) {
            services.noteTimers().onFired = nullptr;
            services.disarmNotes();
        }
        services.stop();
    }
}

void ReminderStep::armNoteReminders(const std::shared_ptr<VaultSession>& session) {
    armedBy = this;
    const std::weak_ptr<VaultSession> weak = session;
    // The due alerts of task items inside notes, armed by their editors (the key is the note
    // and the item, so a click opens nothing).
    NotificationService::instance().onTaskReminder = [this, alive = std::weak_ptr<bool>(alive_), weak](const QString& key,
                                                                                                       const QString& text) {
        if (alive.expired()) return;
        if (taskItems_.contains(key)) {
            QCoro::Task<void> firing = fireTaskItem(weak, key, text);
            Q_UNUSED(firing);  // runs on: the note's document read, then the reminder shown
            return;
        }
        // The key names no note: the card opens nothing.
        announce({key, text, QStringLiteral("task"), std::nullopt, std::nullopt, 0, Clock::current().nowMs(), false}, key, false);
    };
    {
        QCoro::Task<void> reading = armTaskItems(weak);
        Q_UNUSED(reading);  // runs on: each note's document read, its task items armed
    }
    armNoteTimers(session);
}

void ReminderStep::armNoteTimers(const std::shared_ptr<VaultSession>& session) {
    ReminderServices& services = session->reminderServices();
    const std::weak_ptr<VaultSession> weak = session;
    services.noteTimers().onFired = [this, alive = std::weak_ptr<bool>(alive_), weak](
                                        const QString& noteId, const ReminderScheduler::Reminder& r) {
        if (alive.expired()) return;
        if (r.source == QLatin1String("task")) {
            taskKeys_.remove(noteId);
            fireTaskAlert(weak, noteId.mid(kTaskKeyPrefix.size()), r.atMs);
            return;
        }
        QCoro::Task<void> firing = fireNoteReminder(weak, noteId, r.atMs, false);
        Q_UNUSED(firing);  // runs on: the record's write, then the reminder shown
    };
    // From here on each write of a note re-arms its timer (the session follows it).
    taskKeys_.clear();
    const NoteReminderPlan plan = services.armNotes(session->store().records(), Clock::current().nowMs(), this);
    for (const NoteReminderItem& item : plan.missed) {
        QCoro::Task<void> firing = fireNoteReminder(weak, item.noteId, item.atMs, true);
        Q_UNUSED(firing);
    }
    if (!plan.advance.isEmpty()) {
        QCoro::Task<void> moving = advanceFired(weak, plan.advance);
        Q_UNUSED(moving);  // runs on: the records' write, then each armed
    }
    if (!plan.stale.isEmpty()) {
        QCoro::Task<void> marking = markStale(weak, plan.stale);
        Q_UNUSED(marking);  // runs on: the records' write
    }
}

QCoro::Task<void> ReminderStep::armTaskItems(std::weak_ptr<VaultSession> weakSession) {
    const std::weak_ptr<bool> alive = alive_;
    const quint64 scan = ++taskItemScan_;
    taskItems_.clear();
    QStringList noteIds;
    if (const std::shared_ptr<VaultSession> session = weakSession.lock())
        for (const IndexRecord& r : session->store().records())
            if (!r.trashed && !r.hasNp) noteIds.push_back(r.id);
    int armed = 0;
    for (const QString& noteId : std::as_const(noteIds)) {
        std::shared_ptr<VaultSession> session = weakSession.lock();
        if (alive.expired() || scan != taskItemScan_ || disposed_ || !session || !session->isOpen() ||
            !session->store().isUnlocked())
            co_return;
        std::optional<json::Object> primary;
        try {
            primary = co_await session->store().readPrimaryJson(noteId);
        } catch (const std::exception& e) {
            // The pane says so when the note is opened; its tasks stay unarmed.
            log::error(kTag, QStringLiteral("task items of %1 not read: %2").arg(noteId, errorText(e)));
            continue;
        }
        session.reset();
        if (!primary) continue;
        auto document = std::make_shared<const json::Object>(std::move(*primary));
        auto read = [document] { return taskItemRemindersOf(*document); };
        const QList<TaskItemReminder> found = co_await runInWorker(std::move(read));
        if (alive.expired() || scan != taskItemScan_ || disposed_) co_return;
        NotificationService& notifications = NotificationService::instance();
        for (const TaskItemReminder& t : taskItemRemindersToArm(found, Clock::current().nowMs())) {
            const QString key = taskReminderKey(noteId, t.taskId);
            // Armed by its editor meanwhile: that one is the newer.
            if (notifications.taskReminder(key)) continue;
            notifications.scheduleTaskReminder(QDateTime::fromMSecsSinceEpoch(t.dueMs), key, t.text, t.minutesBefore);
            if (!notifications.taskReminder(key)) continue;
            taskItems_.insert(key, {noteId, t.taskId});
            ++armed;
        }
    }
    log::info(kTag, QStringLiteral("task item reminders armed: %1 of %2 notes").arg(armed).arg(noteIds.size()));
}

QCoro::Task<void> ReminderStep::fireTaskItem(std::weak_ptr<VaultSession> weakSession, QString key, QString text) {
    const std::weak_ptr<bool> alive = alive_;
    const TaskItemRef ref = taskItems_.take(key);
    const std::shared_ptr<VaultSession> session = weakSession.lock();
    if (!session || !session->isOpen()) co_return;
    const std::optional<IndexRecord> record = session->store().findRecord(ref.noteId);
    if (!record || record->trashed) co_return;
    std::optional<TaskItemReminder> stored;
    bool read = false;
    try {
        const std::optional<json::Object> primary = co_await session->store().readPrimaryJson(ref.noteId);
        if (primary) {
            read = true;
            stored = taskItemReminderOf(taskItemRemindersOf(*primary), ref.taskId);
        }
    } catch (const std::exception& e) {
        // Shown all the same: a reminder kept back for a note that did not read would be lost.
        log::error(kTag, QStringLiteral("task item of %1 not checked: %2").arg(ref.noteId, errorText(e)));
    }
    if (alive.expired() || disposed_ || weakSession.lock() != session_.lock()) co_return;
    // Done, removed, or its reminder cleared since the open: not wanted.
    if (read && (!stored || stored->done)) co_return;
    if (stored) text = stored->text;
    announce({key, text, QStringLiteral("task"), ref.noteId, std::nullopt, 0, Clock::current().nowMs(), false},
             notePayload(ref.noteId), false);
}

void ReminderStep::noteChanged(const NoteChange& change) {
    bool reminder = false;
    bool taskAlert = false;
    switch (change.kind) {
    case NoteChangeKind::trashed:
    case NoteChangeKind::deleted:
    case NoteChangeKind::purged: reminder = taskAlert = true; break;
    case NoteChangeKind::metadata: {
        const std::shared_ptr<VaultSession> session = session_.lock();
        if (!session) return;
        const std::optional<IndexRecord> r = session->store().findRecord(change.noteId);
        reminder = !r || r->trashed || !r->remindAtMs();
        taskAlert = !r || r->trashed || !taskAlertAtMs(*r);
        break;
    }
    default: return;
    }
    if (!reminder && !taskAlert) return;
    // The write itself asks for the schedule's rebuild (the session's reminder services follow it).
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (session && reminder && taskAlert && session->reminderServices().notesArmedBy() == this)
        session->reminderServices().systemNotifications().cancelForNote(change.noteId);
    else
        withdrawNote(change.noteId, reminder, taskAlert);
}

int ReminderStep::withdrawNote(const QString& noteId, bool reminder, bool taskAlert) {
    int n = 0;
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (session) {
        ReminderScheduler& timers = session->reminderServices().noteTimers();
        if (reminder && timers.scheduled(noteId)) {
            timers.cancelReminder(noteId);
            ++n;
        }
        const QString taskKey = kTaskKeyPrefix + noteId;
        if (taskAlert && taskKeys_.remove(taskKey)) {
            timers.cancelReminder(taskKey);
            ++n;
        }
    }
    QStringList types;
    if (reminder) types << QStringLiteral("note");
    if (taskAlert) types << QStringLiteral("task");
    for (const QString& type : std::as_const(types)) {
        if (session) n += session->reminderServices().dropFromSchedule(noteId, type);
        // The one notification of this kind for the note (announce's id).
        const int id = notificationIdFor(type + QLatin1Char('_') + noteId);
        if (desktop_ && desktop_->shownIds().contains(id)) {
            QCoro::Task<void> closing = desktop_->close(id);
            Q_UNUSED(closing);  // runs on: the server's answer; a failure is logged
        }
    }
    return n;
}

void ReminderStep::removeInAppReminder(const QString& id) {
    setInApp([&](InAppReminderList& list) { list.remove(id); });
}

void ReminderStep::setInApp(const std::function<void(InAppReminderList&)>& change) {
    const QList<InAppReminderInfo> before = inApp_.items();
    change(inApp_);
    if (inApp_.items() != before && host_.inAppChanged) host_.inAppChanged(inApp_.items());
}

void ReminderStep::withdrawAll() {
    disposed_ = true;
    // The cards name notes and reminders of this vault: they go with its lock or close.
    setInApp([](InAppReminderList& list) { list.clear(); });
    if (armedBy == this) NotificationService::instance().clear();
    taskKeys_.clear();
    taskItems_.clear();
    ++taskItemScan_;
    if (const std::shared_ptr<VaultSession> session = session_.lock()) {
        session->reminderServices().disarmNotes();
        session->reminderServices().scheduler().stop();
        session->reminderServices().clearSchedule();
    }
    if (!desktop_) return;
    for (const int id : desktop_->shownIds()) {
        QCoro::Task<void> closing = desktop_->close(id);
        Q_UNUSED(closing);  // runs on: the server's answer; a failure is logged
    }
}

void ReminderStep::rebuildSchedule(const std::shared_ptr<VaultSession>& session) {
    if (!session->isOpen() || !session->reminderServices().started()) return;
    if (disposed_) {
        // Locked: nothing is armed until the keys are back; then everything is, as at the open.
        if (!session->store().isUnlocked() || session != session_.lock()) return;
        disposed_ = false;
        ReminderServices& services = session->reminderServices();
        services.scheduler().start(services.store(), services.receipts());
        armNoteReminders(session);
    }
    // The standalone timer follows its store by itself (ReminderServices); the system's schedule
    // is planned only while system notifications are on.
    const qint64 now = Clock::current().nowMs();
    const QList<IndexRecord> records = session->store().records();
    if (session->reminderServices().systemNotifications().enabled())
        session->reminderServices().rebuildSystemSchedule(records, now);
    else
        session->reminderServices().clearSchedule();
    // Task notes' due alerts, on the note timers under keys of their own, so a note's own
    // reminder and its task's alert both stay armed.
    ReminderScheduler& timers = session->reminderServices().noteTimers();
    for (const QString& key : std::as_const(taskKeys_)) timers.cancelReminder(key);
    taskKeys_.clear();
    for (const NoteReminderItem& task : planNoteReminders(records, now).tasks) {
        const QString key = kTaskKeyPrefix + task.noteId;
        timers.upsertReminder(key, task.atMs, QStringLiteral("task"), task.title);
        taskKeys_.insert(key);
    }
}

void ReminderStep::fireTaskAlert(const std::weak_ptr<VaultSession>& weakSession, const QString& noteId, qint64 atMs) {
    const std::shared_ptr<VaultSession> session = weakSession.lock();
    if (!session || !session->isOpen()) return;
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    // Moved, removed or done meanwhile: its alert is not this one, or not wanted.
    if (!record || record->trashed || taskAlertAtMs(*record) != atMs) return;
    if (record->taskStatus() == QLatin1String("completed")) return;
    const QString title = record->title.trimmed().isEmpty() ? S::current().action_untitled() : record->title.trimmed();
    announce({noteId, title, QStringLiteral("task"), noteId, std::nullopt, 0, atMs, false}, notePayload(noteId), false);
}

QCoro::Task<void> ReminderStep::markStale(std::weak_ptr<VaultSession> weakSession, QList<NoteReminderItem> stale) {
    const std::shared_ptr<VaultSession> session = weakSession.lock();
    if (!session || !session->isOpen()) co_return;
    const qint64 now = Clock::current().nowMs();
    notes::RecordsRequest change;
    for (const NoteReminderItem& item : stale)
        // Only while the record still holds that reminder unfired.
        change.changes.push_back({item.noteId, [at = item.atMs, now](IndexRecord& r) {
                                      if (r.remindAtMs() == at && !r.remindFiredMs()) r.setRemindFiredMs(now);
                                  }});
    change.keepUpdatedTime = true;
    try {
        co_await session->notes().updateRecords(std::move(change));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("old note reminders not marked: ") + errorText(e));
    }
}

QCoro::Task<void> ReminderStep::advanceFired(std::weak_ptr<VaultSession> weakSession, QList<NoteReminderItem> moves) {
    const std::shared_ptr<VaultSession> session = weakSession.lock();
    if (!session || !session->isOpen()) co_return;
    const QList<IndexRecord> before = session->store().records();
    notes::RecordsRequest change;
    for (const NoteReminderItem& item : moves) {
        const auto old = std::find_if(before.begin(), before.end(), [&](const IndexRecord& r) { return r.id == item.noteId; });
        if (old == before.end() || !old->remindAtMs()) continue;
        // Only while the record still holds the fired time it was planned from.
        change.changes.push_back({item.noteId, [from = *old->remindAtMs(), to = item.atMs](IndexRecord& r) {
                                      if (r.remindAtMs() != from || !r.remindFiredMs()) return;
                                      r.setRemindAtMs(to);
                                      r.setRemindFiredMs(std::nullopt);
                                  }});
    }
    change.keepUpdatedTime = true;
    try {
        co_await session->notes().updateRecords(std::move(change));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("repeating note reminders not moved on: ") + errorText(e));
    }
    // Each moved record re-armed its own timer and asked for the schedule's rebuild with its write.
}

QCoro::Task<void> ReminderStep::fireNoteReminder(std::weak_ptr<VaultSession> weakSession, QString noteId, qint64 atMs,
                                                 bool missed) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = weakSession.lock();
    if (!session || !session->isOpen()) co_return;
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record) co_return;
    const qint64 now = Clock::current().nowMs();
    const std::optional<NoteReminderAfterFire> after = noteReminderAfterFire(*record, atMs, now);
    if (!after) co_return;  // changed, or fired in another window or device meanwhile
    const QString title = record->title.trimmed().isEmpty() ? S::current().action_untitled() : record->title.trimmed();
    auto mark = [after = *after](IndexRecord& r) {
        r.setRemindAtMs(after.remindAtMs);
        r.setRemindFiredMs(after.remindFiredMs);
    };
    notes::RecordsRequest change;
    change.changes.push_back({noteId, std::move(mark)});
    change.keepUpdatedTime = true;
    try {
        co_await session->notes().updateRecords(std::move(change));
    } catch (const std::exception& e) {
        // Shown all the same: a reminder kept back for a failed write would be lost.
        log::error(kTag, QStringLiteral("note reminder of %1 not marked: %2").arg(noteId, errorText(e)));
    }
    // A repeat's next time was armed by the record's write.
    if (alive.expired() || disposed_ || weakSession.lock() != session_.lock()) co_return;
    announce({noteId, title, QStringLiteral("note"), noteId, std::nullopt, 0, atMs, false}, notePayload(noteId), missed);
}

QCoro::Task<void> ReminderStep::showQuickReminderDialog(std::optional<QDateTime> initial, std::optional<QString> linkedNoteId,
                                                         std::optional<QString> linkedNoteTitle, QString suggestedTitle) {
    const std::weak_ptr<bool> alive = alive_;
    const std::weak_ptr<VaultSession> weakSession = session_;
    const auto ready = [&weakSession] {
        const std::shared_ptr<VaultSession> s = weakSession.lock();
        return s && s->isOpen() && s->reminders().isReady();
    };
    if (!host_.vaultOpen() || !ready()) {
        host_.snack(
            localized(QStringLiteral("Open a vault to set reminders"), QStringLiteral("请先打开笔记库再设置提醒")));
        co_return;
    }
    const std::optional<QuickReminderResult> answer =
        co_await QuickReminderDialog::show(host_.dialogParent, std::move(initial), std::move(linkedNoteId), std::move(linkedNoteTitle),
                                           std::move(suggestedTitle));
    if (alive.expired() || !answer) co_return;
    // The dialog's record as it built it: link, colour and alerts kept.
    const StandaloneReminder r = answer->reminder;
    try {
        // The vault may have closed or switched while the dialog was open: the reminder goes to
        // the vault it was asked for, or nowhere.
        const std::shared_ptr<VaultSession> session = weakSession.lock();
        if (!session || !session->isOpen() || !session->reminders().isReady())
            throw StateError(ErrorCode::locked,
                             localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
        co_await session->reminders().create(r);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("QuickReminder"), QStringLiteral("ERROR: ") + errorText(e));
        if (!alive.expired())
            host_.snack(localized(QStringLiteral("Failed to create reminder: "), QStringLiteral("创建提醒失败：")) +
                        userMessage(e));
        co_return;
    }
    // The store's write asked for the schedule's rebuild.
    if (alive.expired()) co_return;
    host_.remindersChanged();
}

}  // namespace skerrow
