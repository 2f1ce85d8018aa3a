#pragma once

// What the agenda's rows do: dismiss, snooze, skip once, reschedule, edit, delete and restore one
// row, the batch operations of multi-select, "Clear all" and the save of the edit mode. Each
// reads and writes the open vault's reminder store or its note index, asks the notification
// schedule to be rebuilt, rescans the note list after writing index fields (the agenda reads
// note reminders from the list's entries), and keeps the copy an "Undo" writes back. An undo
// writes only while the record still holds what the action wrote: a change made meanwhile (in
// another window, by sync) is kept and the undo says it cannot. The calendar's cards use the
// same operations. UI thread; every step after a wait checks that its owner is still there.

#include "models/reminder_model.h"
#include "services/explorer/agenda_edit_session.h"
#include "services/explorer/agenda_rows.h"
#include "utils/app_api.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class VaultSession;
namespace sidebar {
class AgendaView;
}
struct IndexRecord;

class SKERROW_APP_API AgendaActions {
public:
    struct Host {
        QWidget* dialogParent = nullptr;
        std::function<std::shared_ptr<VaultSession>()> session;
        // The note list scanned anew from the index (the agenda's note rows follow).
        std::function<QCoro::Task<void>()> rescan;
        // The page drawn again; only while it is shown.
        std::function<void()> refresh;
        std::function<bool()> shown;
        // A message for ms milliseconds (0: the standard time), with an action when named.
        std::function<void(const QString& text, int ms, const QString& action, std::function<void()> run)> snack;
        // Opens the note when it is among the listed notes; false when it is not.
        std::function<bool(const QString& noteId)> openListedNote;
        // The sidebar widened while the edit mode lasts (true), and back (false).
        std::function<void(bool)> editWidth;
    };

    explicit AgendaActions(Host host);
    ~AgendaActions();
    AgendaActions(const AgendaActions&) = delete;
    AgendaActions& operator=(const AgendaActions&) = delete;

    using Row = explorer::CalReminderItem;

    // The single-row operations; each ends without change when its reminder is gone.
    QCoro::Task<void> dismiss(Row row);
    // The snooze menu's choice: snoozed, then "Reminder snoozed" for 2 s.
    QCoro::Task<void> snoozeFromMenu(Row row, qint64 targetMs);
    // Snoozed to the target without a message (context menu, calendar, batch); false when the
    // reminder was gone.
    QCoro::Task<bool> snoozeTo(Row row, qint64 targetMs);
    QCoro::Task<void> skipOnce(Row row);
    QCoro::Task<void> reschedule(Row row);
    QCoro::Task<void> editNoteReminder(Row row);
    QCoro::Task<void> editStandalone(QString reminderId);
    // A standalone reminder deleted (no confirmation, no undo).
    QCoro::Task<void> deleteStandalone(Row row);
    // The Completed tab's "Restore".
    QCoro::Task<void> restore(QString reminderId);

    // The batch bar's operations on the selected rows. A failure stops the batch: one message
    // says how many were done, and "Undo all" stays offered for them (dismiss and snooze).
    QCoro::Task<void> batchDismiss(QList<Row> rows);
    QCoro::Task<void> batchSnooze(QList<Row> rows, qint64 targetMs);
    // Asks first; only standalone rows are deleted. True when the user confirmed.
    QCoro::Task<bool> batchDelete(QList<Row> rows);
    // Every completed or dismissed standalone reminder deleted, after a confirmation.
    QCoro::Task<bool> clearCompleted();

    // The view's hooks all lead here; New Reminder goes to newReminder.
    void bind(sidebar::AgendaView& view, std::function<QCoro::Task<void>()> newReminder);

    // The edit mode's save: deletions, new rows, changed rows, each guarded on its own; the
    // note list rescanned once when note records changed, then "Saved <n> changes". Leaves
    // edit mode through onSaved (while the page is shown).
    QCoro::Task<void> saveEdits(std::shared_ptr<explorer::AgendaEditSession> session);
    std::function<void()> onSaved;
    // A batch went through for every row: multi-select ends.
    std::function<void()> onBatchDone;

private:
    // The five reminder fields of a note's index record.
    struct NoteFields {
        std::optional<qint64> remindAt;
        std::optional<qint64> fired;
        std::optional<QString> pattern;
        std::optional<QString> days;
        std::optional<qint64> end;
        static NoteFields of(const IndexRecord& r);
        void applyTo(IndexRecord& r) const;
        friend bool operator==(const NoteFields&, const NoteFields&) = default;
    };
    struct NoteUndo {
        QString noteId;
        QString title;
        NoteFields before;
        NoteFields after;
        std::optional<QString> archiveId;  // the dismissal's archived record
    };
    struct StandaloneUndo {
        StandaloneReminder before;
        StandaloneReminder after;
    };
    struct BatchUndo {
        std::optional<StandaloneUndo> standalone;
        std::optional<NoteUndo> note;
    };

    // The note branch of a dismissal: the reminder archived as a dismissed standalone record
    // (while the store is ready), a repeating one moved to its next time, any other cleared;
    // history written (the write reschedules). Its undo record; none when the note has no record.
    QCoro::Task<std::optional<NoteUndo>> dismissNote(std::shared_ptr<VaultSession> session, Row row);
    QCoro::Task<std::optional<NoteUndo>> snoozeNote(std::shared_ptr<VaultSession> session, Row row, qint64 targetMs);
    // Writes the fields back only while the record still holds `after`; false when it changed.
    QCoro::Task<bool> undoNote(std::shared_ptr<VaultSession> session, NoteUndo undo);
    QCoro::Task<bool> undoStandalone(std::shared_ptr<VaultSession> session, StandaloneUndo undo);
    // The reminder after a snooze to target (an exception for a repeating one).
    static StandaloneReminder snoozed(const StandaloneReminder& r, const Row& row, qint64 targetMs, qint64 nowMs);

    QCoro::Task<void> undoStandaloneAndRefresh(std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak, StandaloneUndo undo);
    QCoro::Task<void> undoNoteAndRefresh(std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak, NoteUndo undo);
    QCoro::Task<void> undoAll(std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak, QList<BatchUndo> undos);

    void offerUndo(const QString& text, int ms, std::function<QCoro::Task<void>()> undo, bool all = false);
    void say(const QString& text, int ms = 0);
    QCoro::Task<void> rescan();
    bool live() const;
    std::shared_ptr<VaultSession> session() const;

    Host host_;
    // What the last snoozeTo wrote, for a batch's "Undo all".
    std::optional<BatchUndo> lastSnooze_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
