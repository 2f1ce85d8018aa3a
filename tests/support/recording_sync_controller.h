#pragma once

// A sync controller without a transport: it records what the window asks of it and runs a
// round as every engine must order one (the remote "mk.json" checked, a pending "mk.json"
// pushed, only then the index), with the remote side scripted.

#include "core/sync/sync_controller.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace skerrow::test {

class RecordingSyncController : public SyncController {
public:
    using SyncController::SyncController;

    QStringList calls;                     // "configure", "push:<vault>", "index:<vault>", "wait", "stop", …
    bool pushFails = false;                // the transport refuses uploads
    bool configureFails = false;           // the engine cannot start
    std::optional<QString> remoteMkJson;   // the remote "mk.json", when it has one
    // A round in flight: waitForActiveSyncToFinish returns once it completes.
    std::optional<Completion<void>> activeRound;

    QCoro::Task<void> configureSyncForCurrentVault() override {
        const std::optional<QString> root = config().getRootDir ? config().getRootDir() : std::nullopt;
        calls << QStringLiteral("configure:") + root.value_or(QString());
        if (configureFails) throw StateError(ErrorCode::unavailable, QStringLiteral("engine down"));
        co_return;
    }
    QCoro::Task<void> waitForActiveSyncToFinish() override {
        calls << QStringLiteral("wait");
        if (!activeRound) co_return;
        Completion<void> round = *activeRound;
        co_await round;
    }
    QCoro::Task<void> stopEngines() override {
        calls << QStringLiteral("stop");
        co_return;
    }
    QCoro::Task<void> pushMkJson(QString vaultPath) override {
        calls << QStringLiteral("push:") + vaultPath;
        if (pushFails) throw StateError(ErrorCode::unavailable, QStringLiteral("HTTP 503"));
        co_return;
    }
    // One round; false when it stopped before the index went up.
    QCoro::Task<bool> round() {
        const std::optional<QString> root = config().getRootDir();
        if (!root) co_return false;
        if (!co_await checkRemoteMkJson(remoteMkJson)) {
            calls << QStringLiteral("aborted:mk");
            co_return false;
        }
        if (!co_await pushPendingMkJson(*root)) {
            calls << QStringLiteral("aborted:pending");
            co_return false;
        }
        calls << QStringLiteral("index:") + *root;
        co_return true;
    }
};

// Installs a factory that keeps a pointer to the controller it made; uninstalled on destruction.
struct RecordingSyncEngine {
    RecordingSyncController* made = nullptr;
    RecordingSyncEngine() {
        SyncController::setFactory([this](SyncControllerConfig c) {
            auto controller = std::make_unique<RecordingSyncController>(std::move(c));
            made = controller.get();
            return std::unique_ptr<SyncController>(std::move(controller));
        });
    }
    ~RecordingSyncEngine() { SyncController::setFactory({}); }
    RecordingSyncEngine(const RecordingSyncEngine&) = delete;
    RecordingSyncEngine& operator=(const RecordingSyncEngine&) = delete;
};

}  // namespace skerrow::test
