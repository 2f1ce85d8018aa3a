#pragma once

// The window's reminders: the vault's reminder store bound while the vault is open (in the form
// of its store, encrypted under its master key), and the quick reminder dialog that adds to it.

#include "main/vault_services.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace skerrow {

class SKERROW_APP_API ReminderStep final : public VaultServiceStep {
public:
    struct Host {
        QWidget* dialogParent = nullptr;
        std::function<bool()> vaultOpen;
        std::function<void(const QString& text)> snack;
        // A reminder was made: the page's texts and the list's calendar follow.
        std::function<void()> remindersChanged;
    };
    explicit ReminderStep(Host host);

    // The quick reminder dialog (Ctrl+Shift+R, the calendar's day): a confirmed reminder goes
    // into the vault's reminder store and the list shows it; a failure is told in the snack bar.
    QCoro::Task<void> showQuickReminderDialog(std::optional<QDateTime> initial = std::nullopt);

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    void stopFor() override;

private:
    // Arms the vault's note reminders and shows those missed while closed.
    void armNoteReminders(const std::shared_ptr<VaultSession>& session);
    // Check, then write: shown only when the note still holds the reminder unfired, after its
    // record says so (a repeat moved to its next time, a single one marked fired).
    QCoro::Task<void> fireNoteReminder(std::weak_ptr<VaultSession> weakSession, QString noteId, qint64 atMs,
                                       bool missed);

    Host host_;
    std::weak_ptr<VaultSession> session_;  // the vault it was last started for
};

}  // namespace skerrow
