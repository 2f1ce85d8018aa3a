#include "core/actions/action_def.h"

namespace skerrow {

namespace {

const char* schemaType(ActionParamType type) {
    switch (type) {
        case ActionParamType::string:
            return "string";
        case ActionParamType::int_:
            return "integer";
        case ActionParamType::double_:
            return "number";
        case ActionParamType::boolean:
            return "boolean";
        case ActionParamType::stringArray:
            return "array";
        case ActionParamType::enum_:
            return "string";
        case ActionParamType::object:
            return "object";
    }
    return "string";
}

}  // namespace

QString actionSafetyName(ActionSafety safety) {
    switch (safety) {
        case ActionSafety::safe:
            return QStringLiteral("safe");
        case ActionSafety::confirmation:
            return QStringLiteral("confirmation");
        case ActionSafety::dangerous:
            return QStringLiteral("dangerous");
    }
    return QStringLiteral("dangerous");
}

QString actionCategoryName(ActionCategory category) {
    switch (category) {
        case ActionCategory::search:
            return QStringLiteral("search");
        case ActionCategory::note:
            return QStringLiteral("note");
        case ActionCategory::editor:
            return QStringLiteral("editor");
        case ActionCategory::tag:
            return QStringLiteral("tag");
        case ActionCategory::sync:
            return QStringLiteral("sync");
        case ActionCategory::navigate:
            return QStringLiteral("navigate");
        case ActionCategory::export_:
            return QStringLiteral("export");
    }
    return QStringLiteral("search");
}

json::Object ActionParam::toJsonSchema() const {
    json::Object out;
    out["type"] = schemaType(type);
    out["description"] = json::str(description);
    if (enumValues) out["enum"] = json::strArray(*enumValues);
    if (defaultValue) out["default"] = *defaultValue;
    if (type == ActionParamType::stringArray) out["items"] = json::Object{{"type", "string"}};
    return out;
}

json::Object ActionDef::parametersSchema() const {
    json::Object properties;
    json::Array required;
    for (const ActionParam& p : params) {
        properties[json::str(p.name)] = p.toJsonSchema();
        if (p.required) required.push_back(json::str(p.name));
    }
    json::Object out;
    out["type"] = "object";
    out["properties"] = std::move(properties);
    if (!required.empty()) out["required"] = std::move(required);
    return out;
}

json::Object ActionDef::toJsonSchema() const {
    json::Object function;
    function["name"] = json::str(name);
    function["description"] = json::str(description);
    function["parameters"] = parametersSchema();
    json::Object out;
    out["type"] = "function";
    out["function"] = std::move(function);
    return out;
}

}  // namespace skerrow
