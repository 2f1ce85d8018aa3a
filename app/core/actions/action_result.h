#pragma once

// The outcome of one action call, as the executor returns it and the agent sends it back.

#include "core/actions/workspace_context.h"
#include "utils/json.h"

#include <QString>
#include <memory>
#include <optional>

namespace skerrow {

enum class ActionResultType { simple, noteCreated, noteList, tagList, syncStatus, exported, editorAction };

QString actionResultTypeName(ActionResultType type);

// What an undoable action's undo handler needs to reverse one successful call.
struct UndoPayload {
    QString actionName;
    json::Object params;
    json::Object undoData;
    // The call's context: the undo reaches the vault the call wrote to and the note open then.
    WorkspaceContext context;
};

struct ActionResult {
    bool success = false;
    ActionResultType resultType = ActionResultType::simple;
    std::optional<json::Object> data;
    QString message;
    std::optional<UndoPayload> undoPayload;

    static ActionResult failure(const QString& message) { return {false, ActionResultType::simple, {}, message, {}}; }
    // {"success", "resultType", "data" (only when set), "message"}, in this order.
    json::Object toJson() const;
};

}  // namespace skerrow
