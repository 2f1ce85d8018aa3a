#pragma once

// An action: a named, described operation with typed parameters, a safety level and an
// asynchronous handler. The executor runs it, the agent offers it to the AI as a tool, the
// adapters turn it into a provider's tool definition and the chat shows its previews.

#include "core/actions/action_result.h"
#include "core/actions/workspace_context.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class ActionSafety { safe, confirmation, dangerous };
enum class ActionCategory { search, note, editor, tag, sync, navigate, export_ };
enum class ActionParamType { string, int_, double_, boolean, stringArray, enum_, object };

QString actionSafetyName(ActionSafety safety);
QString actionCategoryName(ActionCategory category);

struct ActionParam {
    QString name;
    ActionParamType type = ActionParamType::string;
    QString description;
    std::optional<QString> descriptionZh;
    bool required = false;
    std::optional<QStringList> enumValues;
    std::optional<json::Value> defaultValue;

    // {"type", "description", "enum"?, "default"?, "items"? (lists of texts, last)}.
    json::Object toJsonSchema() const;
};

struct ActionPreview {
    QString description;
};

using ActionHandler = std::function<QCoro::Task<ActionResult>(json::Object params, WorkspaceContext context)>;
using ActionRiskEvaluator = std::function<ActionSafety(const json::Object& params, const WorkspaceContext& context)>;
using ActionUndoHandler = std::function<QCoro::Task<void>(UndoPayload payload)>;
using ActionPreviewBuilder = std::function<QCoro::Task<ActionPreview>(json::Object params, WorkspaceContext context)>;

struct ActionDef {
    QString name;
    QString description;
    ActionCategory category = ActionCategory::search;
    QList<ActionParam> params;
    ActionHandler handler;
    ActionSafety safety = ActionSafety::safe;
    ActionRiskEvaluator riskEvaluator;
    ActionUndoHandler undoHandler;
    ActionPreviewBuilder previewBuilder;
    QStringList requiredContext;
    bool hiddenFromAi = false;

    // "properties" of every parameter in order and "required" (left out when none is required).
    json::Object parametersSchema() const;
    // {"type": "function", "function": {"name", "description", "parameters"}}.
    json::Object toJsonSchema() const;
};

}  // namespace skerrow
