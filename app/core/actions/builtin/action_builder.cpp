#include "core/actions/builtin/action_builder.h"

namespace skerrow {

ActionParam actionParam(const char* name, ActionParamType type, const char* description, bool required,
                        QStringList values) {
    ActionParam p;
    p.name = QString::fromUtf8(name);
    p.type = type;
    p.description = QString::fromUtf8(description);
    p.required = required;
    if (!values.isEmpty()) p.enumValues = std::move(values);
    return p;
}

ActionParam withDefault(ActionParam p, json::Value value) {
    p.defaultValue = std::move(value);
    return p;
}

ActionParam withZh(ActionParam p, const char* descriptionZh) {
    p.descriptionZh = QString::fromUtf8(descriptionZh);
    return p;
}

ActionBuilder::ActionBuilder(const char* name, ActionCategory category, const char* description) {
    def_.name = QString::fromUtf8(name);
    def_.category = category;
    def_.description = QString::fromUtf8(description);
}

ActionBuilder& ActionBuilder::param(ActionParam p) {
    def_.params.append(std::move(p));
    return *this;
}

ActionBuilder& ActionBuilder::params(QList<ActionParam> list) {
    def_.params += std::move(list);
    return *this;
}

ActionBuilder& ActionBuilder::safety(ActionSafety level) {
    def_.safety = level;
    return *this;
}

ActionBuilder& ActionBuilder::handler(ActionHandler h) {
    def_.handler = std::move(h);
    return *this;
}

ActionBuilder& ActionBuilder::undo(ActionUndoHandler h) {
    def_.undoHandler = std::move(h);
    return *this;
}

ActionBuilder& ActionBuilder::preview(ActionPreviewBuilder h) {
    def_.previewBuilder = std::move(h);
    return *this;
}

ActionBuilder& ActionBuilder::risk(ActionRiskEvaluator h) {
    def_.riskEvaluator = std::move(h);
    return *this;
}

ActionBuilder& ActionBuilder::needs(const char* contextKey) {
    def_.requiredContext.append(QString::fromUtf8(contextKey));
    return *this;
}

ActionDefPtr ActionBuilder::build() { return std::make_shared<const ActionDef>(std::move(def_)); }

}  // namespace skerrow
