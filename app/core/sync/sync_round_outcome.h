#pragma once

// How one sync round ended without failing: it completed, or it was skipped for a reason. A
// failed round raises instead.

#include <QString>
#include <optional>

namespace skerrow {

enum class SyncSkipReason {
    anotherDevice,       // another device's session holds the remote vault
    keyFileDeclined,     // the remote key file changed and the change was not accepted
    safetyValve,         // the round would have deleted too much; nothing was changed
    stopped,             // the engine was disposed or the sync generation moved
    credentialsRefused,  // the store refused the credentials
    remoteMissing,       // the remote has no index while the base remembers synced files
};

struct SyncRoundOutcome {
    std::optional<SyncSkipReason> skipped;  // none: the round completed
    // Stopped by the cloud-deletion valve alone: the files the round would have deleted from the
    // cloud, which the user may confirm (VaultSyncService::syncNow(true)); else 0.
    int confirmableCloudDeletions = 0;

    static SyncRoundOutcome completed() { return {}; }
    static SyncRoundOutcome skippedFor(SyncSkipReason reason) { return {reason}; }
    static SyncRoundOutcome valveStop(int confirmableCloudDeletions) {
        return {SyncSkipReason::safetyValve, confirmableCloudDeletions};
    }
    bool isCompleted() const { return !skipped; }
    bool is(SyncSkipReason reason) const { return skipped == reason; }
    bool operator==(const SyncRoundOutcome&) const = default;
};

// "completed", "anotherDevice", "keyFileDeclined", "safetyValve", "stopped", "credentialsRefused",
// "remoteMissing".
inline QString syncRoundOutcomeName(const SyncRoundOutcome& outcome) {
    if (!outcome.skipped) return QStringLiteral("completed");
    switch (*outcome.skipped) {
    case SyncSkipReason::anotherDevice: return QStringLiteral("anotherDevice");
    case SyncSkipReason::keyFileDeclined: return QStringLiteral("keyFileDeclined");
    case SyncSkipReason::safetyValve: return QStringLiteral("safetyValve");
    case SyncSkipReason::stopped: return QStringLiteral("stopped");
    case SyncSkipReason::credentialsRefused: return QStringLiteral("credentialsRefused");
    case SyncSkipReason::remoteMissing: return QStringLiteral("remoteMissing");
    }
    return QStringLiteral("completed");
}

}  // namespace skerrow
