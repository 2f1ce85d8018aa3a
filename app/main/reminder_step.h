#pragma once

// The window's reminders: the vault's reminder store bound while the vault is open (in the form
// of its store, encrypted under its master key), and the quick reminder dialog that adds to it.
// A reminder that fires shows in the snack bar and as a desktop notification worded by the
// privacy level; a click on the notification raises the window and opens its note.

#include "main/vault_services.h"
#include "utils/app_api.h"
#include "widgets/reminders/reminder_floating_panel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace skerrow {

class ClockJumpWatch;
class DesktopNotifications;
struct NoteChange;
struct NoteReminderItem;

class SKERROW_APP_API ReminderStep final : public VaultServiceStep {
public:
    struct Host {
        QWidget* dialogParent = nullptr;
        std::function<bool()> vaultOpen;
        std::function<void(const QString& text)> snack;
        // A reminder was made: the page's texts and the list's calendar follow.
        std::function<void()> remindersChanged;
        // Settings -> Notifications: "strict", "normal" or "full" ("strict" when unset).
        std::function<QString()> privacyLevel;
        // Whether desktop notifications are on (on when unset).
        std::function<bool()> notificationsEnabled;
        // A notification clicked: the window shown and focused; the note opened.
        std::function<void()> raiseWindow;
        std::function<void(const QString& noteId)> openNote;
        // The notifications to show on; one of the step's own on the session bus when none.
        DesktopNotifications* desktop = nullptr;
        // The session's fired reminders changed (the floating panel shows them).
        std::function<void(const QList<InAppReminderInfo>& reminders)> inAppChanged;
    };
    explicit ReminderStep(Host host);
    ~ReminderStep() override;

    // The quick reminder dialog (Ctrl+Shift+R, the calendar's day, the agenda's New Reminder): a
    // confirmed reminder goes into the vault's reminder store as the dialog built it (linked to
    // the note given, if any), the store's write reschedules and the list shows it; a failure is told
    // in the snack bar. A non-empty suggestedTitle fills the title field in place of the note's
    // title (the chat's Create Reminder).
    QCoro::Task<void> showQuickReminderDialog(std::optional<QDateTime> initial = std::nullopt,
                                              std::optional<QString> linkedNoteId = std::nullopt,
                                              std::optional<QString> linkedNoteTitle = std::nullopt,
                                              QString suggestedTitle = QString());

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    void stopFor() override;

    // The reminders fired in this vault session, newest first; they go with its lock or close.
    const QList<InAppReminderInfo>& inAppReminders() const { return inApp_.items(); }
    // A card acted on: drops the first one with that id.
    void removeInAppReminder(const QString& id);

    // None until a vault opened with a session bus running (or when given none to use).
    DesktopNotifications* desktop() const { return desktop_; }
    // A click's payload: the note it names opened (the window raised first); a standalone
    // reminder without a note only raises the window; a note not in the vault does nothing.
    void handleNotificationClick(const QString& payload);

private:
    void useDesktop(DesktopNotifications* desktop);
    // A committed note write: a note gone (trashed, deleted) or whose reminder or task alert was
    // cleared has what was armed and shown for it withdrawn (the write itself asks the vault's
    // schedule to be made anew).
    void noteChanged(const NoteChange& change);
    // The note's timers and schedule items dropped and its notifications on screen closed, for
    // its own reminder and for its task alert as asked; how many timers and items went.
    int withdrawNote(const QString& noteId, bool reminder, bool taskAlert);
    // Every timer stopped, the schedule emptied and every notification on screen closed; nothing
    // is armed again until the vault's keys are back.
    void withdrawAll();
    // The snack bar's line and the desktop notification of one reminder that fired; one missed
    // while the program was closed says only that a reminder waits, whatever the level.
    // The snack bar, the desktop notification and the session's in-app list.
    // One that stands for several occurrences missed says how many (missedTimes above 1).
    void announce(InAppReminderInfo card, const QString& payload, bool missed, int missedTimes = 1);
    void setInApp(const std::function<void(InAppReminderList&)>& change);
    // The next notifications made anew: the standalone timer, the vault's schedule and the
    // task notes' due alerts.
    void rebuildSchedule(const std::shared_ptr<VaultSession>& session);
    // Shown when the task still has this alert and is not done.
    void fireTaskAlert(const std::weak_ptr<VaultSession>& weakSession, const QString& noteId, qint64 atMs);
    // Arms the vault's note reminders and task items and shows those missed while closed.
    void armNoteReminders(const std::shared_ptr<VaultSession>& session);
    // The note timers alone, armed anew on the session's reminder services.
    void armNoteTimers(const std::shared_ptr<VaultSession>& session);
    // The reminders of task items inside the vault's notes, read from their stored documents
    // (notes under a password of their own are not read), each one still to come armed.
    QCoro::Task<void> armTaskItems(std::weak_ptr<VaultSession> weakSession);
    // A task item's reminder armed from its stored document: shown when the stored task still
    // holds a reminder and is not done.
    QCoro::Task<void> fireTaskItem(std::weak_ptr<VaultSession> weakSession, QString key, QString text);
    // The wall clock jumped (a resume from sleep, a time change): the timers, on the steady
    // clock, slept through what fell due meanwhile, so everything is planned anew as at a start.
    void replanAfterJump(qint64 jumpMs);
    // Repeating reminders another client marked fired: moved on to their next repeat and armed.
    QCoro::Task<void> advanceFired(std::weak_ptr<VaultSession> weakSession, QList<NoteReminderItem> moves);
    // Reminders late by more than 7 whole days: marked fired, never shown.
    QCoro::Task<void> markStale(std::weak_ptr<VaultSession> weakSession, QList<NoteReminderItem> stale);
    // Check, then write: shown only when the note still holds the reminder unfired, after its
    // record says so (a repeat moved to its next time, a single one marked fired).
    QCoro::Task<void> fireNoteReminder(std::weak_ptr<VaultSession> weakSession, QString noteId, qint64 atMs,
                                       bool missed);

    Host host_;
    std::weak_ptr<VaultSession> session_;  // the vault it was last started for
    std::unique_ptr<DesktopNotifications> ownDesktop_;
    DesktopNotifications* desktop_ = nullptr;
    bool desktopAsked_ = false;
    QSet<QString> taskKeys_;  // the task alerts armed
    struct TaskItemRef {
        QString noteId;
        QString taskId;
    };
    QHash<QString, TaskItemRef> taskItems_;  // the task items' reminders armed at the open, by key
    quint64 taskItemScan_ = 0;               // grows at each reading of the notes
    int noteListener_ = -1;
    int closingListener_ = -1;
    // Withdrawn by a lock (or a dispose): rearmed by the first rebuild once the store unlocks.
    bool disposed_ = false;
    InAppReminderList inApp_;
    std::unique_ptr<ClockJumpWatch> jumpWatch_;
};

}  // namespace skerrow
