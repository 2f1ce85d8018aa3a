#pragma once

// The window's own services of the open vault, started in a fixed order once the vault's
// session has opened (the session starts the engine's services: store, files, notes, tags,
// derived index, history, ink), and stopped in reverse when the window hands the vault over.
//
//   backups -> storageLog -> list -> ai -> agentApi -> notifications -> reminders -> stickers
//   -> reminderSchedule -> trashPurge -> registry -> sync
//
// A step whose service does not exist yet is a named seam that does nothing, in the place
// where that service will start; every step is told to the listener as "start:<name>" and
// "stop:<name>", as the session's own steps are. A step that fails is logged and the next
// goes on: one service must not keep the vault from opening.

#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

// A service of the window that follows its open vault (sync, backups, reminders, AI): it lives
// as long as the window, across vaults, and is started and stopped as one of the vault's
// steps. Its own token tells the steps when it has gone with its window.
class SKERROW_APP_API VaultServiceStep {
public:
    virtual ~VaultServiceStep();
    virtual QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) = 0;
    virtual void stopFor() {}
    // The notes screen shows the vault's list (or its list step ended without rows): work
    // that would compete with the list waits for this.
    virtual void afterListShown() {}
    std::weak_ptr<bool> alive() const { return alive_; }

protected:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SKERROW_APP_API VaultServices : public std::enable_shared_from_this<VaultServices> {
public:
    struct Step {
        QString name;
        std::function<QCoro::Task<void>()> start;  // none: a seam, nothing to start yet
        std::function<void()> stop;                // none: nothing to stop
    };
    // What the window gives the steps it runs itself; an absent one is skipped.
    struct Hooks {
        QString vaultPath;
        bool storageLogEnabled = false;
        // The note list from the index; it calls its argument once the rows are in, before it
        // opens the restored tabs.
        std::function<QCoro::Task<void>(std::function<void()> listReady)> rescanList;
        // The notes screen can show: called once, when the list step has its rows (or ended
        // without them); the later steps follow on later turns.
        std::function<void()> listShown;
        std::function<QCoro::Task<void>()> recordInRegistry;  // recent and last used vault
        // The window's own services, each run as the step of its name.
        VaultServiceStep* backups = nullptr;    // the daily backup scheduler
        VaultServiceStep* ai = nullptr;         // the chat provider from the settings
        VaultServiceStep* agentApi = nullptr;   // the Agent API's controller of the vault
        VaultServiceStep* reminders = nullptr;  // the reminder store bound to the vault
        VaultServiceStep* stickers = nullptr;   // the sticker library's pictures and migration
        VaultServiceStep* sync = nullptr;       // the window's sync controller to the vault
        std::function<void(const QString& step)> onStep;
        // The vault's session, for the purge of old trash through its note door (each purged
        // note is announced); nothing is purged once it has closed.
        std::weak_ptr<VaultSession> session;
    };

    // The steps in start order.
    static QStringList order();
    static std::shared_ptr<VaultServices> forVault(Hooks hooks);

    VaultServices(std::vector<Step> steps, std::function<void(const QString&)> onStep);

    // Starts every step in order (awaiting each); held by a shared pointer while it runs.
    QCoro::Task<void> start();
    // Stops the steps that started, in reverse; steps not yet started never start. A second
    // call does nothing.
    void stop();
    // The window that ran them is gone: no later step starts, and nothing is stopped through it.
    void abandon() { stopped_ = true; }
    QStringList started() const { return started_; }

private:
    std::vector<Step> steps_;
    std::function<void(const QString&)> onStep_;
    QStringList started_;
    bool stopped_ = false;
};

}  // namespace skerrow
