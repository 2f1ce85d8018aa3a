#pragma once

// The one way the built-in families write their definitions: a parameter in one call, an action
// by chained settings, shared once built. Texts are UTF-8 literals.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

// A parameter; optional unless required is set.
ActionParam actionParam(const char* name, ActionParamType type, const char* description, bool required = false,
                        QStringList values = {});
ActionParam withDefault(ActionParam p, json::Value value);
ActionParam withZh(ActionParam p, const char* descriptionZh);

class ActionBuilder {
public:
    // Safe, without parameters, hooks or required context until told otherwise.
    ActionBuilder(const char* name, ActionCategory category, const char* description);

    ActionBuilder& param(ActionParam p);
    ActionBuilder& params(QList<ActionParam> list);
    ActionBuilder& safety(ActionSafety level);
    ActionBuilder& handler(ActionHandler h);
    ActionBuilder& undo(ActionUndoHandler h);
    ActionBuilder& preview(ActionPreviewBuilder h);
    ActionBuilder& risk(ActionRiskEvaluator h);
    ActionBuilder& needs(const char* contextKey);

    ActionDefPtr build();

private:
    ActionDef def_;
};

}  // namespace skerrow
