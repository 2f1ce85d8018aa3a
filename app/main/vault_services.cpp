#include "main/vault_services.h"

#include "core/diagnostics/diagnostic_log.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("VaultServices");

VaultServices::Step seam(const QString& name) { return {name, {}, {}}; }

QCoro::Task<void> startWindowStep(VaultServiceStep* step, std::weak_ptr<bool> alive, std::weak_ptr<VaultSession> weak) {
    if (alive.expired()) co_return;
    co_await step->startFor(weak.lock());
}

// A window's service as the step of that name; without one, the step is a seam.
VaultServices::Step windowStep(const QString& name, VaultServiceStep* step,
                               const std::weak_ptr<VaultSession>& session) {
    if (!step) return seam(name);
    const std::weak_ptr<bool> alive = step->alive();
    return {name, [step, alive, session]() -> QCoro::Task<void> { return startWindowStep(step, alive, session); },
            [step, alive] {
                if (!alive.expired()) step->stopFor();
            }};
}

// The list's step; the screen is told once, also when the step fails (its failure is then
// logged like any other step's).
QCoro::Task<void> startList(std::function<QCoro::Task<void>(std::function<void()>)> rescan,
                            std::function<void()> shown) {
    std::exception_ptr failure;
    try {
        if (rescan) co_await rescan(shown);
    } catch (...) {
        failure = std::current_exception();
    }
    shown();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> purgeOldTrash(std::weak_ptr<VaultSession> weak) {
    const std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return;
    co_await session->notes().purgeOldTrash(Clock::current().nowMs());
}

}  // namespace

QStringList VaultServices::order() {
    return {QStringLiteral("backups"),       QStringLiteral("storageLog"), QStringLiteral("list"),
            QStringLiteral("ai"),            QStringLiteral("agentApi"),   QStringLiteral("notifications"),
            QStringLiteral("reminders"),     QStringLiteral("stickers"),   QStringLiteral("reminderSchedule"),
            QStringLiteral("trashPurge"),    QStringLiteral("registry"),   QStringLiteral("sync")};
}

VaultServiceStep::~VaultServiceStep() { *alive_ = false; }

std::shared_ptr<VaultServices> VaultServices::forVault(Hooks hooks) {
    std::vector<Step> steps;
    const std::weak_ptr<VaultSession> session = hooks.session;
    // The daily backup scheduler and its first run 10 s later.
    steps.push_back(windowStep(QStringLiteral("backups"), hooks.backups, session));
    // The storage log of this vault (kept in the program's data folder) while enabled.
    const QString path = hooks.vaultPath;
    const bool logEnabled = hooks.storageLogEnabled;
    steps.push_back({QStringLiteral("storageLog"),
                     ownedCoroutine([path, logEnabled]() -> QCoro::Task<void> {
                         DiagnosticLog::instance().initFileLog(path, logEnabled);
                         co_return;
                     }),
                     [] { DiagnosticLog::instance().disposeFileLog(); }});
    // Pin order, last opened note and style hints, then the list from the index.
    auto pending = std::make_shared<std::function<void()>>(std::move(hooks.listShown));
    // The first backup reads every file of the vault: it waits for the list.
    VaultServiceStep* const backups = hooks.backups;
    const std::weak_ptr<bool> backupsAlive = backups ? backups->alive() : std::weak_ptr<bool>();
    std::function<void()> shownOnce = [pending, backups, backupsAlive] {
        std::function<void()> shown = std::exchange(*pending, {});
        if (!shown) return;
        shown();
        if (backups && !backupsAlive.expired()) backups->afterListShown();
    };
    steps.push_back({QStringLiteral("list"),
                     [rescan = hooks.rescanList, shownOnce]() -> QCoro::Task<void> { return startList(rescan, shownOnce); },
                     {}});
    // The chat provider as the settings say (the vault's embedding index and topics will start
    // here too); then the Agent API's view of its notes.
    steps.push_back(windowStep(QStringLiteral("ai"), hooks.ai, session));
    steps.push_back(windowStep(QStringLiteral("agentApi"), hooks.agentApi, session));
    // Notifications; reminder history, reminders and delivery receipts; decoration usage and
    // the sticker library; the reminder schedule resynced from the index.
    steps.push_back(seam(QStringLiteral("notifications")));
    steps.push_back(windowStep(QStringLiteral("reminders"), hooks.reminders, session));
    steps.push_back(windowStep(QStringLiteral("stickers"), hooks.stickers, session));
    steps.push_back(seam(QStringLiteral("reminderSchedule")));
    // Old entries of ".trash", aged by the time they went there (not their files' times).
    steps.push_back(
        {QStringLiteral("trashPurge"), [session]() -> QCoro::Task<void> { return purgeOldTrash(session); }, {}});
    steps.push_back({QStringLiteral("registry"), hooks.recordInRegistry, {}});
    // The sync configuration, after the next frame.
    steps.push_back(windowStep(QStringLiteral("sync"), hooks.sync, session));
    return std::make_shared<VaultServices>(std::move(steps), std::move(hooks.onStep));
}

VaultServices::VaultServices(std::vector<Step> steps, std::function<void(const QString&)> onStep)
    : steps_(std::move(steps)), onStep_(std::move(onStep)) {}

QCoro::Task<void> VaultServices::start() {
    // Alive until the last step ends, even when the owner lets go meanwhile.
    const std::shared_ptr<VaultServices> keep = shared_from_this();
    const std::vector<Step> steps = steps_;
    const std::function<void(const QString&)> onStep = onStep_;
    for (const Step& step : steps) {
        if (stopped_) co_return;
        const QString name = QStringLiteral("start:") + step.name;
        log::info(kTag, name);
        if (onStep) onStep(name);
        started_ << step.name;
        if (!step.start) continue;
        try {
            co_await step.start();
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("%1 failed: %2").arg(name, errorText(e)));
        }
        // Steps that end without waiting would run on together: the window paints between them.
        co_await yieldToEventLoop();
    }
}

void VaultServices::stop() {
    stopped_ = true;
    const QStringList started = std::exchange(started_, {});
    for (auto it = started.crbegin(); it != started.crend(); ++it) {
        const QString name = QStringLiteral("stop:") + *it;
        log::info(kTag, name);
        if (onStep_) onStep_(name);
        for (const Step& step : steps_) {
            if (step.name != *it || !step.stop) continue;
            try {
                step.stop();
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("%1 failed: %2").arg(name, errorText(e)));
            }
        }
    }
}

}  // namespace skerrow
