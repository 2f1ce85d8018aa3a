// The agenda's operations over the open vault's reminder store and note index.

#include "main/agenda_actions.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "services/reminders/reminder_history_service.h"
#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/reminder_recurrence.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "ui/sidebar/agenda/agenda_view.h"
#include "widgets/agenda/quick_reminder_dialog.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/reminders/note_reminder_dialog.h"

#include <QPointer>

namespace skerrow {

namespace {

// A standalone reminder dismissed at the row's occurrence: a repeating one skips that occurrence,
// a single one ends.
ReminderChanges dismissal(const StandaloneReminder& r, qint64 occurrenceMs, qint64 now) {
    ReminderChanges c;
    c.updatedMs = now;
    if (r.isRecurring()) {
        QList<OccurrenceException> ex = r.exceptions;
        ex.append({.occurrenceStartMs = occurrenceMs, .action = QStringLiteral("dismissed"), .actionAtMs = now});
        c.exceptions = ex;
    } else {
        c.status = ReminderStatus::dismissed;
        c.dismissedMs = now;
    }
    return c;
}

const QString kTag = QStringLiteral("Agenda");

QString cannotUndoText() {
    return localized(QStringLiteral("Cannot undo: the reminder was changed meanwhile"),
                     QStringLiteral("无法撤销：提醒已在别处被修改"));
}

QString failedPartWay(int done, int total, const std::exception_ptr& error) {
    return localized(QStringLiteral("%1 of %2 done, then failed: %3"), QStringLiteral("已完成 %1/%2 项，随后失败：%3"))
        .arg(done)
        .arg(total)
        .arg(errorText(error));
}

}  // namespace

AgendaActions::NoteFields AgendaActions::NoteFields::of(const IndexRecord& r) {
    return {r.remindAtMs(), r.remindFiredMs(), r.recurringPattern(), r.recurringDays(), r.recurringEndMs()};
}

void AgendaActions::NoteFields::applyTo(IndexRecord& r) const {
    r.setRemindAtMs(remindAt);
    r.setRemindFiredMs(fired);
    r.setRecurringPattern(pattern);
    r.setRecurringDays(days);
    r.setRecurringEndMs(end);
}

AgendaActions::AgendaActions(Host host) : host_(std::move(host)) {}

AgendaActions::~AgendaActions() = default;

QCoro::Task<void> AgendaActions::rescan() {
    if (!host_.rescan) co_return;
    co_await host_.rescan();
}

bool AgendaActions::live() const { return !host_.shown || host_.shown(); }

std::shared_ptr<VaultSession> AgendaActions::session() const {
    std::shared_ptr<VaultSession> s = host_.session ? host_.session() : nullptr;
    return s && s->isOpen() ? s : nullptr;
}

void AgendaActions::say(const QString& text, int ms) {
    if (live() && host_.snack) host_.snack(text, ms, {}, {});
}

void AgendaActions::offerUndo(const QString& text, int ms, std::function<QCoro::Task<void>()> undo, bool all) {
    if (!live() || !host_.snack) return;
    const QString action = all ? localized(QStringLiteral("Undo all"), QStringLiteral("全部撤销"))
                               : localized(QStringLiteral("Undo"), QStringLiteral("撤销"));
    host_.snack(text, ms, action, [alive = std::weak_ptr<bool>(alive_), undo = std::move(undo)] {
        if (alive.expired()) return;
        QCoro::Task<void> running = undo();
        Q_UNUSED(running);  // runs on: the writes back
    });
}

StandaloneReminder AgendaActions::snoozed(const StandaloneReminder& r, const Row& row, qint64 targetMs, qint64 nowMs) {
    ReminderChanges c;
    c.updatedMs = nowMs;
    if (r.isRecurring()) {
        QList<OccurrenceException> ex = r.exceptions;
        ex.append({.occurrenceStartMs = row.timeMs, .action = QStringLiteral("snoozed"), .actionAtMs = nowMs, .snoozedUntilMs = targetMs});
        c.exceptions = ex;
    } else {
        c.startAtMs = targetMs;
    }
    return r.copyWith(c);
}

// ---- note branch ----

QCoro::Task<std::optional<AgendaActions::NoteUndo>> AgendaActions::dismissNote(std::shared_ptr<VaultSession> session, Row row) {
    const qint64 now = Clock::current().nowMs();
    const std::optional<IndexRecord> record = session->store().findRecord(row.noteId);
    if (!record) co_return std::nullopt;
    NoteUndo undo;
    undo.noteId = row.noteId;
    undo.title = row.title;
    undo.before = NoteFields::of(*record);
    // Undone, a fired reminder reads as fired at the dismissal.
    if (!row.isDue && row.isFired) undo.before.fired = now;
    undo.after = undo.before;
    const std::optional<qint64> at = record->remindAtMs();
    if (!at) co_return undo;  // a due row of a note without a reminder: its due date stays
    ReminderStore& store = session->reminders();
    if (store.isReady()) {
        StandaloneReminder archive;
        archive.id = uuidV4();
        archive.title = record->title;
        archive.startAtMs = *at;
        archive.linkedNoteId = row.noteId;
        archive.linkedNoteTitleSnapshot = record->title;
        archive.source = ReminderSource::linkedNote;
        archive.status = ReminderStatus::dismissed;
        archive.dismissedAtMs = now;
        archive.createdAtMs = now;
        archive.updatedAtMs = now;
        co_await store.create(archive);
        undo.archiveId = archive.id;
    }
    // A repeat overdue for many of its times moves to its first one still to come, not to the
    // one after the time it stood at (a date still past).
    const std::optional<qint64> next = firstRepeatAfter(*record, *at, std::max(now, *at));
    NoteFields after = NoteFields::of(*record);
    if (next) {
        after.remindAt = *next;
        after.fired.reset();
    } else {
        after = {};
    }
    notes::RecordsRequest change;
    change.changes.push_back({row.noteId, [after](IndexRecord& r) { after.applyTo(r); }});
    change.keepUpdatedTime = true;
    co_await session->notes().updateRecords(std::move(change));
    undo.after = after;
    // The write withdrew what was armed for the note and asked for the schedule's rebuild.
    const std::optional<qint64> advancedTo = next ? after.remindAt : std::nullopt;
    try {
        co_await session->reminderServices().history().record(QStringLiteral("dismissed"), row.noteId, *at, record->title, advancedTo);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("dismissal not recorded: ") + errorText(e));  // the dismissal stands
    }
    co_return undo;
}

QCoro::Task<std::optional<AgendaActions::NoteUndo>> AgendaActions::snoozeNote(std::shared_ptr<VaultSession> session, Row row,
                                                                              qint64 targetMs) {
    const std::optional<IndexRecord> record = session->store().findRecord(row.noteId);
    if (!record) co_return std::nullopt;
    NoteUndo undo;
    undo.noteId = row.noteId;
    undo.title = row.title;
    undo.before = NoteFields::of(*record);
    undo.after = undo.before;
    undo.after.remindAt = targetMs;
    undo.after.fired.reset();
    notes::RecordsRequest change;
    change.changes.push_back({row.noteId, [after = undo.after](IndexRecord& r) { after.applyTo(r); }});
    change.keepUpdatedTime = true;
    co_await session->notes().updateRecords(std::move(change));
    log::info(kTag,
              QStringLiteral("Snoozed reminder for %1 to %2").arg(row.noteId, QDateTime::fromMSecsSinceEpoch(targetMs).toString(Qt::ISODate)));
    try {
        const qint64 from = record->remindAtMs().value_or(row.timeMs);
        co_await session->reminderServices().history().record(QStringLiteral("snoozed"), row.noteId, from, row.title, targetMs);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("snooze not recorded: ") + errorText(e));
    }
    co_return undo;
}

QCoro::Task<bool> AgendaActions::undoNote(std::shared_ptr<VaultSession> session, NoteUndo undo) {
    const std::optional<IndexRecord> now = session->store().findRecord(undo.noteId);
    if (!now || NoteFields::of(*now) != undo.after) co_return false;
    if (undo.archiveId) {
        const QString archiveId = *undo.archiveId;
        co_await session->reminders().remove(archiveId);
    }
    // Checked again where the record is written: a write in between keeps its change.
    auto kept = std::make_shared<bool>(false);
    notes::RecordsRequest change;
    change.changes.push_back({undo.noteId, [undo, kept](IndexRecord& r) {
                                  if (NoteFields::of(r) != undo.after) return;
                                  undo.before.applyTo(r);
                                  *kept = true;
                              }});
    change.keepUpdatedTime = true;
    co_await session->notes().updateRecords(std::move(change));
    if (!*kept) co_return false;
    co_return true;
}

QCoro::Task<bool> AgendaActions::undoStandalone(std::shared_ptr<VaultSession> session, StandaloneUndo undo) {
    const std::optional<StandaloneReminder> now = session->reminders().get(undo.before.id);
    if (!now || *now != undo.after) co_return false;
    co_await session->reminders().update(undo.before);
    co_return true;
}

// ---- single rows ----

QCoro::Task<void> AgendaActions::dismiss(Row row) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s) co_return;
    const qint64 now = Clock::current().nowMs();
    if (row.isStandalone && !row.reminderId.isEmpty()) {
        const std::optional<StandaloneReminder> r = s->reminders().get(row.reminderId);
        if (!r) co_return;
        StandaloneUndo undo{*r, r->copyWith(dismissal(*r, row.timeMs, now))};
        co_await s->reminders().update(undo.after);
        if (alive.expired()) co_return;
        if (live() && host_.refresh) host_.refresh();
        const std::weak_ptr<VaultSession> weak = s;
        offerUndo(localized(QStringLiteral("Reminder dismissed"), QStringLiteral("提醒已完成")), 0,
                  [this, alive, weak, undo] { return undoStandaloneAndRefresh(alive, weak, undo); });
        co_return;
    }
    if (row.noteId.isEmpty()) co_return;
    const std::optional<NoteUndo> undo = co_await dismissNote(s, row);
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
    if (!undo) co_return;
    const std::weak_ptr<VaultSession> weak = s;
    offerUndo(localized(QStringLiteral("Reminder dismissed"), QStringLiteral("提醒已完成")), 3000,
              [this, alive, weak, undo = *undo] { return undoNoteAndRefresh(alive, weak, undo); });
}

QCoro::Task<void> AgendaActions::undoStandaloneAndRefresh(std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak,
                                                         StandaloneUndo undo) {
    const std::shared_ptr<VaultSession> s = weak.lock();
    if (!s || !s->isOpen()) co_return;
    bool done = false;
    std::exception_ptr failure;
    try {
        done = co_await undoStandalone(s, undo);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (failure) say(localized(QStringLiteral("Undo failed: "), QStringLiteral("撤销失败：")) + errorText(failure));
    else if (!done) say(cannotUndoText());
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<void> AgendaActions::undoNoteAndRefresh(std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak, NoteUndo undo) {
    const std::shared_ptr<VaultSession> s = weak.lock();
    if (!s || !s->isOpen()) co_return;
    bool done = false;
    std::exception_ptr failure;
    try {
        done = co_await undoNote(s, undo);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (!done) {
        if (failure) say(localized(QStringLiteral("Undo failed: "), QStringLiteral("撤销失败：")) + errorText(failure));
        else say(cannotUndoText());
        if (live() && host_.refresh) host_.refresh();
        co_return;
    }
    co_await rescan();
    if (alive.expired()) co_return;
    if (failure) say(localized(QStringLiteral("Undo failed: "), QStringLiteral("撤销失败：")) + errorText(failure));
    else if (!done) say(cannotUndoText());
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<void> AgendaActions::undoAll(std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak, QList<BatchUndo> undos) {
    const std::shared_ptr<VaultSession> s = weak.lock();
    if (!s || !s->isOpen()) co_return;
    int refused = 0;
    std::exception_ptr failure;
    try {
        for (const BatchUndo& u : undos) {
            bool done = false;
            if (u.standalone) {
                const StandaloneUndo one = *u.standalone;
                done = co_await undoStandalone(s, one);
            } else if (u.note) {
                const NoteUndo one = *u.note;
                done = co_await undoNote(s, one);
            }
            if (!done) ++refused;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    if (failure) say(localized(QStringLiteral("Undo failed: "), QStringLiteral("撤销失败：")) + errorText(failure));
    else if (refused > 0)
        say(localized(QStringLiteral("%1 not undone: changed meanwhile"), QStringLiteral("%1 项未撤销：已在别处被修改")).arg(refused));
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<bool> AgendaActions::snoozeTo(Row row, qint64 targetMs) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s) co_return false;
    if (!row.isStandalone || row.reminderId.isEmpty()) {
        if (row.noteId.isEmpty()) co_return false;
        const std::optional<NoteUndo> undo = co_await snoozeNote(s, row, targetMs);
        if (alive.expired()) co_return bool(undo);
        if (undo) lastSnooze_ = BatchUndo{std::nullopt, undo};
        co_await rescan();
        if (alive.expired()) co_return bool(undo);
    } else {
        const std::optional<StandaloneReminder> r = s->reminders().get(row.reminderId);
        if (!r) co_return false;
        StandaloneUndo undo{*r, snoozed(*r, row, targetMs, Clock::current().nowMs())};
        co_await s->reminders().update(undo.after);
        if (alive.expired()) co_return true;
        lastSnooze_ = BatchUndo{undo, std::nullopt};
    }
    if (live() && host_.refresh) host_.refresh();
    co_return true;
}

QCoro::Task<void> AgendaActions::snoozeFromMenu(Row row, qint64 targetMs) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s) co_return;
    if (!row.isStandalone || row.reminderId.isEmpty()) {
        if (row.noteId.isEmpty()) co_return;
        const std::optional<NoteUndo> undo = co_await snoozeNote(s, row, targetMs);
        Q_UNUSED(undo);
    } else {
        const std::optional<StandaloneReminder> r = s->reminders().get(row.reminderId);
        if (r) {
            const StandaloneReminder changed = snoozed(*r, row, targetMs, Clock::current().nowMs());
            co_await s->reminders().update(changed);
        }
    }
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
    say(localized(QStringLiteral("Reminder snoozed"), QStringLiteral("已延后提醒")), 2000);
}

QCoro::Task<void> AgendaActions::skipOnce(Row row) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s || !row.isRecurring || row.reminderId.isEmpty()) co_return;
    const std::optional<StandaloneReminder> r = s->reminders().get(row.reminderId);
    if (!r) co_return;
    const qint64 now = Clock::current().nowMs();
    QList<OccurrenceException> ex = r->exceptions;
    ex.append({.occurrenceStartMs = row.timeMs, .action = QStringLiteral("skipped"), .actionAtMs = now});
    ReminderChanges c;
    c.exceptions = ex;
    c.updatedMs = now;
    StandaloneUndo undo{*r, r->copyWith(c)};
    co_await s->reminders().update(undo.after);
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
    const std::weak_ptr<VaultSession> weak = s;
    offerUndo(localized(QStringLiteral("Occurrence skipped"), QStringLiteral("已跳过本次提醒")), 3000,
              [this, alive, weak, undo] { return undoStandaloneAndRefresh(alive, weak, undo); });
}

QCoro::Task<void> AgendaActions::reschedule(Row row) {
    const std::weak_ptr<bool> alive = alive_;
    const bool standalone = row.isStandalone && !row.reminderId.isEmpty();
    const QString reminderId = row.reminderId;
    if (standalone) {
        co_await editStandalone(reminderId);
    } else if (!row.noteId.isEmpty()) {
        co_await editNoteReminder(row);
    }
    if (alive.expired()) co_return;
    // Even after a cancel: the list may be behind the index.
    co_await rescan();
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<void> AgendaActions::editNoteReminder(Row row) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s || row.noteId.isEmpty()) co_return;
    const std::optional<IndexRecord> record = s->store().findRecord(row.noteId);
    if (!record) co_return;
    NoteReminderRequest request;
    if (record->remindAtMs()) request.initialTime = QDateTime::fromMSecsSinceEpoch(*record->remindAtMs());
    request.initialRecurringPattern = record->recurringPattern();
    request.initialRecurringEndMs = record->recurringEndMs();
    request.initialRecurringDays = record->recurringDays();
    const std::optional<NoteReminderResult> result = co_await NoteReminderDialog::show(host_.dialogParent, std::move(request));
    if (alive.expired() || !result) co_return;
    s = session();
    if (!s) co_return;
    NoteFields fields;
    const bool write = result->isCleared || result->dateTime;
    if (!result->isCleared && result->dateTime)
        fields = {result->dateTime->toMSecsSinceEpoch(), std::nullopt, result->recurringPattern, result->recurringDays,
                  result->recurringEndMs};
    if (write) {
        notes::RecordsRequest change;
        change.changes.push_back({row.noteId, [fields](IndexRecord& r) { fields.applyTo(r); }});
        change.keepUpdatedTime = true;
        co_await s->notes().updateRecords(std::move(change));
    }
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<void> AgendaActions::editStandalone(QString reminderId) {
    const std::weak_ptr<bool> alive = alive_;
    try {
        std::shared_ptr<VaultSession> s = session();
        if (!s) co_return;
        const std::optional<StandaloneReminder> r = s->reminders().get(reminderId);
        if (!r) co_return;
        const std::optional<QuickReminderResult> result = co_await QuickReminderDialog::edit(host_.dialogParent, *r);
        if (alive.expired() || !result) co_return;
        s = session();
        if (!s) co_return;
        co_await s->reminders().update(result->reminder);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("QuickReminder"), QStringLiteral("Edit ERROR: ") + errorText(e));
        co_return;
    }
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<void> AgendaActions::deleteStandalone(Row row) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s || row.reminderId.isEmpty()) co_return;
    co_await s->reminders().remove(row.reminderId);
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
}

QCoro::Task<void> AgendaActions::restore(QString reminderId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s) co_return;
    const std::optional<StandaloneReminder> r = s->reminders().get(reminderId);
    if (!r) co_return;
    const qint64 now = Clock::current().nowMs();
    if (r->source != ReminderSource::linkedNote || !r->linkedNoteId) {
        ReminderChanges c;
        c.status = ReminderStatus::active;
        c.clearDismissedMs = true;
        c.clearCompletedMs = true;
        c.updatedMs = now;
        co_await s->reminders().update(r->copyWith(c));
    } else {
        const QString noteId = *r->linkedNoteId;
        notes::RecordsRequest change;
        change.changes.push_back({noteId, [at = r->startAtMs](IndexRecord& rec) {
                                      rec.setRemindAtMs(at);
                                      rec.setRemindFiredMs(std::nullopt);
                                  }});
        change.keepUpdatedTime = true;
        co_await s->notes().updateRecords(std::move(change));
        co_await s->reminders().remove(reminderId);
        if (alive.expired()) co_return;
        co_await rescan();
    }
    if (alive.expired()) co_return;
    if (live() && host_.refresh) host_.refresh();
}

// ---- batches ----

QCoro::Task<void> AgendaActions::batchDismiss(QList<Row> rows) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s || rows.isEmpty()) co_return;
    QList<BatchUndo> undos;
    std::exception_ptr failure;
    int handled = 0;
    try {
        for (const Row& row : std::as_const(rows)) {
            const qint64 now = Clock::current().nowMs();
            if (row.isStandalone && !row.reminderId.isEmpty()) {
                const std::optional<StandaloneReminder> r = s->reminders().get(row.reminderId);
                if (r) {
                    StandaloneUndo undo{*r, r->copyWith(dismissal(*r, row.timeMs, now))};
                    co_await s->reminders().update(undo.after);
                    undos.append({undo, std::nullopt});
                }
            } else if (!row.noteId.isEmpty()) {
                std::optional<NoteUndo> undo = co_await dismissNote(s, row);
                if (undo) {
                    undos.append({std::nullopt, std::move(undo)});
                }
            }
            ++handled;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    if (!failure && onBatchDone) onBatchDone();
    if (live() && host_.refresh) host_.refresh();
    const int u = int(undos.size());
    const QString text = failure ? failedPartWay(handled, int(rows.size()), failure)
                         : u == 1 ? localized(QStringLiteral("1 reminder dismissed"), QStringLiteral("已完成 1 个提醒"))
                                  : localized(QStringLiteral("%1 reminders dismissed"), QStringLiteral("已完成 %1 个提醒")).arg(u);
    if (undos.isEmpty()) {
        say(text, 5000);
        co_return;
    }
    const std::weak_ptr<VaultSession> weak = s;
    offerUndo(text, 5000, [this, alive, weak, undos] { return undoAll(alive, weak, undos); }, true);
}

QCoro::Task<void> AgendaActions::batchSnooze(QList<Row> rows, qint64 targetMs) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s || rows.isEmpty() || !live()) co_return;
    QList<BatchUndo> undos;
    std::exception_ptr failure;
    int handled = 0;
    try {
        for (const Row& row : std::as_const(rows)) {
            lastSnooze_.reset();
            const bool snoozedOne = co_await snoozeTo(row, targetMs);
            if (alive.expired()) co_return;
            if (snoozedOne && lastSnooze_) undos.append(*lastSnooze_);
            ++handled;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (!failure) {
        if (onBatchDone) onBatchDone();
        if (live() && host_.refresh) host_.refresh();
        co_return;  // no message when all went
    }
    if (live() && host_.refresh) host_.refresh();
    const QString text = failedPartWay(handled, int(rows.size()), failure);
    if (undos.isEmpty()) {
        say(text, 5000);
        co_return;
    }
    const std::weak_ptr<VaultSession> weak = s;
    offerUndo(text, 5000, [this, alive, weak, undos] { return undoAll(alive, weak, undos); }, true);
}

QCoro::Task<bool> AgendaActions::batchDelete(QList<Row> rows) {
    const std::weak_ptr<bool> alive = alive_;
    QList<Row> targets;
    for (const Row& r : std::as_const(rows))
        if (r.isStandalone && !r.reminderId.isEmpty()) targets.append(r);
    if (targets.isEmpty()) co_return false;
    DialogService::Question q;
    q.title = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
    q.text = targets.size() == 1
                 ? localized(QStringLiteral("Delete 1 reminder? This cannot be undone."), QStringLiteral("删除 1 个提醒？此操作无法撤销。"))
                 : localized(QStringLiteral("Delete %1 reminders? This cannot be undone."), QStringLiteral("删除 %1 个提醒？此操作无法撤销。"))
                       .arg(targets.size());
    q.confirm = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const bool yes = co_await DialogService::instance().confirm(host_.dialogParent, std::move(q));
    if (alive.expired() || !yes || !live()) co_return false;
    std::shared_ptr<VaultSession> s = session();
    if (!s) co_return false;
    int done = 0;
    std::exception_ptr failure;
    try {
        for (const Row& r : std::as_const(targets)) {
            co_await s->reminders().remove(r.reminderId);
            ++done;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return true;
    if (failure) say(failedPartWay(done, int(targets.size()), failure), 5000);
    else if (onBatchDone) onBatchDone();
    if (live() && host_.refresh) host_.refresh();
    co_return true;
}

QCoro::Task<bool> AgendaActions::clearCompleted() {
    const std::weak_ptr<bool> alive = alive_;
    DialogService::Question q;
    q.title = localized(QStringLiteral("Clear all"), QStringLiteral("全部清除"));
    q.text = localized(QStringLiteral("Clear all completed reminders? This cannot be undone."),
                       QStringLiteral("确定要清除所有已完成的提醒吗？此操作无法撤销。"));
    q.confirm = localized(QStringLiteral("Clear all"), QStringLiteral("全部清除"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const bool yes = co_await DialogService::instance().confirm(host_.dialogParent, std::move(q));
    if (alive.expired() || !yes) co_return false;
    std::shared_ptr<VaultSession> s = session();
    if (!s || !s->reminders().isReady()) co_return false;
    QStringList ids;
    for (const StandaloneReminder& r : s->reminders().listAll())
        if (r.status == ReminderStatus::completed || r.status == ReminderStatus::dismissed) ids << r.id;
    int done = 0;
    std::exception_ptr failure;
    try {
        for (const QString& id : std::as_const(ids)) {
            co_await s->reminders().remove(id);
            ++done;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return true;
    if (failure) say(failedPartWay(done, int(ids.size()), failure), 5000);
    if (live() && host_.refresh) host_.refresh();
    co_return true;
}

// ---- the edit mode's save ----

QCoro::Task<void> AgendaActions::saveEdits(std::shared_ptr<explorer::AgendaEditSession> edits) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> s = session();
    if (!s) throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
    int saved = 0;
    QStringList failures;
    bool notesWritten = false;
    const qint64 now = Clock::current().nowMs();
    const auto guard = [&failures](const QString& what, const std::exception_ptr& e) {
        failures << what + QStringLiteral(": ") + errorText(e);
        log::error(kTag, QStringLiteral("save: ") + failures.last());
    };
    for (const QString& key : edits->deletedIds()) {
        std::exception_ptr failure;
        try {
            if (s->reminders().get(key)) {
                co_await s->reminders().remove(key);
                ++saved;
            } else {
                const qsizetype cut = key.lastIndexOf(QLatin1Char('_'));
                const QString noteId = cut > 0 ? key.left(cut) : QString();
                if (!noteId.isEmpty() && s->store().findRecord(noteId)) {
                    notes::RecordsRequest change;
                    change.changes.push_back({noteId, [](IndexRecord& r) { NoteFields{}.applyTo(r); }});
                    change.keepUpdatedTime = true;
                    co_await s->notes().updateRecords(std::move(change));
                    notesWritten = true;
                    ++saved;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) guard(QStringLiteral("Delete ") + key, failure);
    }
    for (const explorer::EditRow& row : edits->createdRows()) {
        const QString title = row->title.trimmed();
        if (title.isEmpty()) continue;
        std::exception_ptr failure;
        try {
            StandaloneReminder r;
            r.id = row->id;
            r.title = title;
            r.startAtMs = row->timeMs.value_or(now);
            r.endAtMs = row->endMs;
            r.isAllDay = row->isAllDay;
            r.recurringPattern = row->recurringPattern;
            r.recurringDays = row->recurringDays;
            r.recurringEndMs = row->recurringEndMs;
            r.color = row->colorHex;
            r.createdAtMs = now;
            r.updatedAtMs = now;
            co_await s->reminders().create(r);
            ++saved;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) guard(row->title, failure);
    }
    for (const explorer::EditRow& row : edits->modifiedRows()) {
        std::exception_ptr failure;
        try {
            if (row->kind == QLatin1String("standalone") && !row->reminderId.isEmpty()) {
                const std::optional<StandaloneReminder> stored = s->reminders().get(row->reminderId);
                if (stored) {
                    StandaloneReminder r = *stored;
                    const bool rulesChanged = r.recurringPattern != row->recurringPattern || r.recurringDays != row->recurringDays;
                    r.title = row->title;
                    if (row->timeMs) r.startAtMs = *row->timeMs;
                    r.endAtMs = row->endMs;
                    r.isAllDay = row->isAllDay;
                    r.recurringPattern = row->recurringPattern;
                    r.recurringDays = row->recurringDays;
                    r.recurringEndMs = row->recurringEndMs;
                    r.updatedAtMs = now;
                    if (rulesChanged) r.exceptions.clear();
                    if (row->isCompleted && r.status == ReminderStatus::active) {
                        if (r.isRecurring())
                            r.exceptions.append({.occurrenceStartMs = r.startAtMs, .action = QStringLiteral("completed"), .actionAtMs = now});
                        else {
                            r.status = ReminderStatus::completed;
                            r.completedAtMs = now;
                        }
                    } else if (!row->isCompleted && r.status == ReminderStatus::completed) {
                        r.status = ReminderStatus::active;
                        r.completedAtMs.reset();
                    }
                    co_await s->reminders().update(r);
                    ++saved;
                }
            } else if ((row->kind == QLatin1String("note") || row->kind == QLatin1String("task_due")) && !row->noteId.isEmpty()) {
                const bool due = row->kind == QLatin1String("task_due");
                notes::RecordsRequest change;
                change.changes.push_back({row->noteId, [row = *row, due](IndexRecord& r) {
                                              if (due) {
                                                  r.setDueDateMs(row.timeMs);
                                                  return;
                                              }
                                              NoteFields{row.timeMs, std::nullopt, row.recurringPattern, row.recurringDays,
                                                         row.recurringEndMs}
                                                  .applyTo(r);
                                          }});
                change.keepUpdatedTime = true;
                co_await s->notes().updateRecords(std::move(change));
                notesWritten = true;
                ++saved;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) guard(row->title, failure);
    }
    if (alive.expired()) co_return;
    // The agenda reads note rows from the list's entries: they must show the times just written.
    if (notesWritten) co_await rescan();
    if (alive.expired() || !live()) co_return;
    if (onSaved) onSaved();
    if (failures.isEmpty())
        say(saved == 1 ? localized(QStringLiteral("Saved 1 change"), QStringLiteral("已保存 1 项变更"))
                       : localized(QStringLiteral("Saved %1 changes"), QStringLiteral("已保存 %1 项变更")).arg(saved),
            2000);
    else
        say(localized(QStringLiteral("Saved %1, %2 failed"), QStringLiteral("已保存 %1 项，%2 项失败")).arg(saved).arg(failures.size()));
    if (host_.refresh) host_.refresh();
}

void AgendaActions::bind(sidebar::AgendaView& view, std::function<QCoro::Task<void>()> newReminder) {
    const QPointer<sidebar::AgendaView> v(&view);
    sidebar::AgendaView::Hooks h;
    h.dismiss = [this](Row r) { return dismiss(std::move(r)); };
    h.snoozeFromMenu = [this](Row r, qint64 t) { return snoozeFromMenu(std::move(r), t); };
    h.snoozeTo = [this](Row r, qint64 t) { return snoozeTo(std::move(r), t); };
    h.skipOnce = [this](Row r) { return skipOnce(std::move(r)); };
    h.reschedule = [this](Row r) { return reschedule(std::move(r)); };
    h.editNote = [this](Row r) { return editNoteReminder(std::move(r)); };
    h.editStandalone = [this](QString id) { return editStandalone(std::move(id)); };
    h.deleteRow = [this](Row r) { return deleteStandalone(std::move(r)); };
    h.restore = [this](QString id) { return restore(std::move(id)); };
    h.newReminder = std::move(newReminder);
    h.clearCompleted = [this] { return clearCompleted(); };
    h.batchDismiss = [this](QList<Row> rows) { return batchDismiss(std::move(rows)); };
    h.batchSnooze = [this](QList<Row> rows, qint64 t) { return batchSnooze(std::move(rows), t); };
    h.batchDelete = [this](QList<Row> rows) { return batchDelete(std::move(rows)); };
    h.saveEdits = [this](std::shared_ptr<explorer::AgendaEditSession> s) { return saveEdits(std::move(s)); };
    h.editRows = [this](const QList<Row>& rows) {
        const std::shared_ptr<VaultSession> s = session();
        if (!s) return explorer::editRowsFor(rows, {}, {});
        const QList<StandaloneReminder> stored = s->reminders().isReady() ? s->reminders().listAll() : QList<StandaloneReminder>();
        return explorer::editRowsFor(rows, stored, s->store().records());
    };
    h.openNote = [this](QString noteId) { return host_.openListedNote && host_.openListedNote(noteId); };
    h.enterEditWidth = [this] {
        if (host_.editWidth) host_.editWidth(true);
    };
    h.exitEditWidth = [this] {
        if (host_.editWidth) host_.editWidth(false);
    };
    view.setHooks(std::move(h));
    onSaved = [v] {
        if (v) v->exitEditMode();
    };
    onBatchDone = [v] {
        if (v) v->endMultiSelect();
    };
}

}  // namespace skerrow
