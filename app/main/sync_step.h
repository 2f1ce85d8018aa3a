#pragma once

// The window's side of sync: the controller made on first use with the callbacks through which
// the engine reads the window's state, the configuration after every vault open (the vault's
// "sync" step), the after-round refresh, the rebuild of the sync state, and the answer to a
// "mk.json" rotated on another device.

#include "main/vault_services.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace skerrow {

class AppSettings;
class NoteEntry;
class SessionSyncHooks;
class SyncController;

class SKERROW_APP_API SyncStep final : public VaultServiceStep {
public:
    struct Host {
        QWidget* dialogParent = nullptr;
        std::function<const AppSettings&()> settings;
        std::function<std::shared_ptr<VaultSession>()> session;  // the window's open vault
        // The open vault's folder; none while it is locked.
        std::function<std::optional<QString>()> vaultDir;
        std::function<bool()> locked;
        std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<VaultSession>)> askVaultPassword;
        std::function<std::optional<QString>(QString vaultPath)> takeSessionPasswordFor;
        std::function<QCoro::Task<void>()> rescan;
        // The note of the current tab, and its own style drawn again once a reload changed it
        // (its panes, the list's paper hint).
        std::function<std::shared_ptr<NoteEntry>()> currentNote;
        std::function<void(const std::shared_ptr<NoteEntry>& note)> noteStyleReloaded;
        // The page's texts again (the vault's name, the conflict marks).
        std::function<void()> rebuild;
        std::function<void(const QString& text, int ms)> snack;
        std::function<void(const QString& text, int ms, const QString& action, std::function<void()> run)>
            snackWithAction;
    };
    explicit SyncStep(Host host);
    ~SyncStep() override;

    // The window's sync controller, made by the installed engine on first use (none without
    // one: nothing syncs). It serves every vault this window opens.
    SyncController* controller() const { return sync_.get(); }
    // After every vault open and every change of the sync settings; false when the engine
    // failed to (re)start (logged).
    QCoro::Task<bool> configureSyncForCurrentVault();
    // "Rebuild Sync State": asks first, waits for a running round (10 s at most), stops the
    // vault's sync work, clears the rebuildable sync state under the vault's sync lock, starts
    // sync again and reports. Stops quietly when the vault changes during a wait; a failing
    // reset reaches the caller with the lock released.
    QCoro::Task<void> resetSyncStateForCurrentVault();
    bool hasConflict(const QString& filePath) const;
    std::optional<QDateTime> lastSyncTime() const;
    std::optional<QString> syncStatusString() const;

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    // The vault closes: its engine stops.
    void stopFor() override;
    // Before the lock takes the vault's keys: the engine stops and a round in flight ends first.
    QCoro::Task<void> stopForLock();
    // Unlocked again: sync is configured anew.
    QCoro::Task<void> resumeAfterUnlock();
    // The after-round refresh (every successful heartbeat round and the first one).
    QCoro::Task<void> afterSyncRound();
    // The current note's own style read again from its stored document.
    QCoro::Task<void> reloadCurrentNoteStyleOverride();

private:
    void ensureSyncController();
    // The reminders read again when their store was loaded and bound, and their alarms planned.
    QCoro::Task<void> refreshRemindersAfterSync();
    // A "mk.json" rotated on another device: the password asked and proven before it is taken.
    QCoro::Task<bool> adoptRemoteMkJson(QString text);
    void showSnack(const QString& text, int ms = 0) { host_.snack(text, ms); }

    Host host_;
    std::unique_ptr<SessionSyncHooks> hooks_;  // over the window's open vault
    std::unique_ptr<SyncController> sync_;
    QSet<QString> conflictPaths_;
    int autoMergedCount_ = 0;
    std::weak_ptr<VaultSession> watched_;  // whose note writes push
    int watchId_ = 0;
};

}  // namespace skerrow
