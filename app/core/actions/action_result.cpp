#include "core/actions/action_result.h"

namespace skerrow {

QString actionResultTypeName(ActionResultType type) {
    switch (type) {
        case ActionResultType::simple:
            return QStringLiteral("simple");
        case ActionResultType::noteCreated:
            return QStringLiteral("noteCreated");
        case ActionResultType::noteList:
            return QStringLiteral("noteList");
        case ActionResultType::tagList:
            return QStringLiteral("tagList");
        case ActionResultType::syncStatus:
            return QStringLiteral("syncStatus");
        case ActionResultType::exported:
            return QStringLiteral("exported");
        case ActionResultType::editorAction:
            return QStringLiteral("editorAction");
    }
    return QStringLiteral("simple");
}

json::Object ActionResult::toJson() const {
    json::Object out;
    out["success"] = success;
    out["resultType"] = json::str(actionResultTypeName(resultType));
    if (data) out["data"] = *data;
    out["message"] = json::str(message);
    return out;
}

}  // namespace skerrow
