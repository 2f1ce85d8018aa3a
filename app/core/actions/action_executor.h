#pragma once

// The only way an action runs: looks it up, checks the values the AI produced, asks for an exact
// approval of a dangerous call, refuses calls on a locked note, runs the handler, keeps undo
// payloads (newest 20) and audits every handler run. One per chat controller, so per pane.

#include "core/actions/action_registry.h"
#include "core/actions/audit_logger.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class ActionExecutor {
public:
    static constexpr qsizetype kMaxUndo = 20;

    ActionExecutor(std::shared_ptr<AuditLogger> auditLogger, std::shared_ptr<const ActionRegistry> registry);

    // Whether the note is under its own password that was not entered this run; a failing
    // check counts as not locked. Without one no note is locked.
    void setNoteLockCheck(std::function<bool(const QString& noteId)> check) { isNoteLocked_ = std::move(check); }

    // Never throws: refusals and handler failures are failure results.
    QCoro::Task<ActionResult> execute(QString name, json::Object params, WorkspaceContext context);
    // An unregistered name is dangerous; else the action's evaluator, else its fixed level.
    ActionSafety evaluateRisk(const QString& name, const json::Object& params, const WorkspaceContext& context) const;
    // The action's preview, or nothing when it has no builder (or does not exist).
    QCoro::Task<std::optional<ActionPreview>> dryRun(QString name, json::Object params, WorkspaceContext context);

    // The user approved this dangerous call: the next call of the action with exactly these
    // parameters (by printed form) runs once.
    void approve(const QString& name, json::Object params) { approvedParams_.insert(name, std::move(params)); }
    bool hasApproval(const QString& name) const { return approvedParams_.contains(name); }

    // Reverses the newest undoable call: false when there is none, its action or undo handler is
    // gone, or the undo handler failed (logged); the payload is used up either way.
    QCoro::Task<bool> undoLastAction();
    bool canUndo() const { return !undoStack_.isEmpty(); }
    qsizetype undoDepth() const { return undoStack_.size(); }

    const ActionRegistry& registry() const { return *registry_; }
    const AuditLogger& auditLogger() const { return *audit_; }

    // The same keys and the same printed value under each.
    static bool paramsMatch(const json::Object& approved, const json::Object& call);

private:
    std::shared_ptr<AuditLogger> audit_;
    std::shared_ptr<const ActionRegistry> registry_;
    std::function<bool(const QString&)> isNoteLocked_;
    QList<UndoPayload> undoStack_;
    QHash<QString, json::Object> approvedParams_;
};

}  // namespace skerrow
