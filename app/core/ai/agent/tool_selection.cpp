#include "core/ai/agent/tool_selection.h"

#include <QSet>
#include <functional>

namespace skerrow {

namespace {

bool mentions(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QString::fromUtf8(w))) return true;
    return false;
}

}  // namespace

QList<ActionDefPtr> defaultToolSelectionPolicy(const QList<ActionDefPtr>& actions, const WorkspaceContext& context,
                                               const QString& userText) {
    QList<ActionDefPtr> out;
    QSet<const ActionDef*> taken;
    auto addWhere = [&](const std::function<bool(const ActionDef&)>& rule) {
        for (const ActionDefPtr& a : actions)
            if (a && rule(*a) && !taken.contains(a.get())) {
                taken.insert(a.get());
                out.append(a);
            }
    };
    auto inCategory = [](ActionCategory c) { return [c](const ActionDef& a) { return a.category == c; }; };
    addWhere([](const ActionDef& a) { return a.safety == ActionSafety::safe; });
    const QString text = userText.toLower();
    if (mentions(text, {"导出", "export", "pdf", "word", "docx", "html"}))
        addWhere(inCategory(ActionCategory::export_));
    if (mentions(text,
                 {"标签", "tag", "归类", "分类", "label", "图标", "icon", "样式", "style", "颜色", "color", "外观"}))
        addWhere(inCategory(ActionCategory::tag));
    if (mentions(text, {"创建", "新建", "create", "new", "写一篇"})) addWhere(inCategory(ActionCategory::note));
    if (mentions(text, {"同步", "sync"})) addWhere(inCategory(ActionCategory::sync));
    if (mentions(text, {"改写", "重写", "rewrite", "润色", "polish", "插入", "insert"}))
        addWhere(inCategory(ActionCategory::editor));
    if (mentions(text, {"画板", "canvas", "白板", "whiteboard", "思维导图", "mind map", "脑图"}))
        addWhere([](const ActionDef& a) { return a.name == QLatin1String("generate_canvas"); });
    if (context.currentNoteId && !context.currentNoteId->isEmpty()) addWhere(inCategory(ActionCategory::editor));
    if (context.selectedText && !context.selectedText->isEmpty())
        addWhere([](const ActionDef& a) { return a.requiredContext.contains(QLatin1String("selectedText")); });
    if (mentions(text, {"删除", "delete", "移除", "remove", "批量", "batch"}))
        addWhere([](const ActionDef& a) { return a.safety == ActionSafety::dangerous; });
    return out;
}

}  // namespace skerrow
