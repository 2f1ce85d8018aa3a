#include "core/actions/action_executor.h"

#include "core/actions/risk_evaluators.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kLog = QStringLiteral("actions");

QString printed(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it == o.end() ? QStringLiteral("null") : json::write(it->value());
}

}  // namespace

ActionExecutor::ActionExecutor(std::shared_ptr<AuditLogger> auditLogger, std::shared_ptr<const ActionRegistry> registry)
    : audit_(auditLogger ? std::move(auditLogger) : std::make_shared<AuditLogger>()),
      registry_(registry ? std::move(registry) : std::make_shared<const ActionRegistry>()) {}

bool ActionExecutor::paramsMatch(const json::Object& approved, const json::Object& call) {
    if (approved.size() != call.size()) return false;
    for (const auto& entry : approved)
        if (json::write(entry.value()) != printed(call, entry.key())) return false;
    return true;
}

ActionSafety ActionExecutor::evaluateRisk(const QString& name, const json::Object& params,
                                          const WorkspaceContext& context) const {
    const ActionDefPtr def = registry_->get(name);
    if (!def) return ActionSafety::dangerous;
    if (def->riskEvaluator) return def->riskEvaluator(params, context);
    return def->safety;
}

QCoro::Task<std::optional<ActionPreview>> ActionExecutor::dryRun(QString name, json::Object params,
                                                                 WorkspaceContext context) {
    const ActionDefPtr def = registry_->get(name);
    if (!def || !def->previewBuilder) co_return std::nullopt;
    ActionPreview preview = co_await def->previewBuilder(std::move(params), std::move(context));
    co_return preview;
}

QCoro::Task<ActionResult> ActionExecutor::execute(QString name, json::Object params, WorkspaceContext context) {
    // Held for the whole call: a registry replaced meanwhile leaves this handler alive.
    const ActionDefPtr def = registry_->get(name);
    if (!def) co_return ActionResult::failure(QStringLiteral("Unknown action: ") + name);
    for (const ActionParam& p : def->params)
        if (p.required && !params.contains(json::str(p.name)))
            co_return ActionResult::failure(QStringLiteral("Missing required parameter: ") + p.name);
    if (auto refusal = refuseParamValues(*def, params)) co_return ActionResult::failure(*refusal);

    if (evaluateRisk(name, params, context) == ActionSafety::dangerous) {
        auto it = approvedParams_.find(name);
        if (it == approvedParams_.end() || !paramsMatch(*it, params))
            co_return ActionResult::failure(QStringLiteral("Dangerous action params must match approved preview."));
        approvedParams_.erase(it);
    }

    if (auto it = params.find("noteId"); it != params.end() && it->value().is_string() && isNoteLocked_) {
        bool locked = false;
        try {
            locked = isNoteLocked_(json::toQString(it->value().as_string()));
        } catch (const std::exception& e) {
            log::swallowed(kLog, QStringLiteral("note lock check"), e);
        }
        if (locked) co_return ActionResult::failure(QStringLiteral("Note is locked. Please unlock first."));
    }

    AuditEntry entry;
    entry.action = name;
    entry.params = AuditLogger::sanitizeParams(params);
    std::optional<ActionResult> result;
    std::exception_ptr thrown;
    try {
        result = co_await def->handler(std::move(params), std::move(context));
    } catch (...) {
        thrown = std::current_exception();
    }
    entry.timestamp = Clock::current().now();
    if (thrown) {
        const QString error = audit_->sanitizeError(errorText(thrown));
        entry.success = false;
        entry.error = error;
        audit_->log(std::move(entry));
        co_return ActionResult::failure(QStringLiteral("Action failed: ") + error);
    }
    if (result->success && result->undoPayload && def->undoHandler) {
        undoStack_.append(*result->undoPayload);
        if (undoStack_.size() > kMaxUndo) undoStack_.remove(0, undoStack_.size() - kMaxUndo);
    }
    entry.success = result->success;
    audit_->log(std::move(entry));
    co_return std::move(*result);
}

QCoro::Task<bool> ActionExecutor::undoLastAction() {
    if (undoStack_.isEmpty()) co_return false;
    UndoPayload payload = undoStack_.takeLast();
    const ActionDefPtr def = registry_->get(payload.actionName);
    if (!def || !def->undoHandler) co_return false;
    try {
        co_await def->undoHandler(std::move(payload));
    } catch (...) {
        log::error(kLog, QStringLiteral("[ActionExecutor] undo of ") + def->name + QStringLiteral(" failed: ") +
                             audit_->sanitizeError(errorText(std::current_exception())));
        co_return false;
    }
    co_return true;
}

}  // namespace skerrow
