#include "widgets/rich_doc_editor/note_block_wiring.h"

#include "widgets/blocks/asset_caption_builders.h"
#include "widgets/blocks/code_quote_builders.h"
#include "widgets/blocks/hr_builder.h"
#include "widgets/blocks/list_task_builders.h"
#include "widgets/blocks/script_style_builder.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QPointer>

namespace skerrow::rich {

void addNoteBlockBuilders(SlotBuilders& bySlot, const NoteBlockEnvironmentPtr& env) {
    auto add = [&bySlot](BuilderSlot slot, std::shared_ptr<kit::ComponentBuilder> builder) { bySlot[slot].push_back(std::move(builder)); };
    add(BuilderSlot::italicSpacing, std::make_shared<ScriptStyleBuilder>(env));
    add(BuilderSlot::italicSpacing, std::make_shared<ItalicSpacingBuilder>());
    add(BuilderSlot::horizontalRule, std::make_shared<HrComponentBuilder>(env));
    add(BuilderSlot::imageCaption, std::make_shared<ImageCaptionComponentBuilder>(env));
    add(BuilderSlot::listItem, std::make_shared<ListItemComponentBuilder>(env));
    add(BuilderSlot::task, std::make_shared<TaskComponentBuilder>(env));
    add(BuilderSlot::asset, std::make_shared<AssetBlockComponentBuilder>(env));
    add(BuilderSlot::codeBlock, std::make_shared<CodeBlockComponentBuilder>(env));
    add(BuilderSlot::blockquote, std::make_shared<BlockquoteComponentBuilder>(env));
}

NoteBlockEnvironmentPtr blockEnvironmentOf(RichDocEditor& editor) {
    const RichDocEditorConfig& c = editor.configuration();
    auto env = std::make_shared<NoteBlockEnvironment>();
    env->inkHex = c.fontColorHex;
    env->paperHex = c.paperColorHex;
    const QColor ink = c.fontColorHex.isEmpty() ? QColor() : QColor::fromString(c.fontColorHex);
    const QColor paper = c.paperColorHex.isEmpty() ? QColor() : QColor::fromString(c.paperColorHex);
    env->ink = ink.isValid() ? ink : editor.palette().color(QPalette::Text);
    env->paper = paper.isValid() ? paper : editor.palette().color(QPalette::Base);
    env->fontFamily = c.fontFamily;
    env->fontSize = editor.runtimeFontSize();
    env->lineHeight = c.lineHeight > 0 ? c.lineHeight : 1.5;
    env->lined = c.lined;
    env->measuredLine = editor.bodyLineMetrics().height;
    env->listStyle = orderedListStyleFromSetting(c.orderedListStyle);
    env->listBreak = listBreakBehaviorFromSetting(c.listBreakBehavior);
    env->dropCap = c.dropCapEnabled;
    env->firstLineIndent = c.firstLineIndent;
    env->editor = &editor.kitEditor();
    env->composer = &editor.composer();
    env->side = &editor.sideTables();
    env->hooks.onImageResolve = c.onImageResolve;
    env->hooks.onImportAttachment = c.onImportAttachment;
    env->hooks.onOpenAttachment = c.onOpenAttachment;
    env->hooks.onGetEmbedContent = c.onGetEmbedContent;
    if (auto click = c.onLinkClick)
        env->hooks.onLinkActivated = [click](QString target) { click(kit::Attribution::wikiLink(target)); };
    QPointer<RichDocEditor> guard(&editor);
    env->suppressCaret = [guard](bool on) {
        if (guard) guard->setSuppressEditorCaret(on);
    };
    env->anchorSelection = [guard](const QString& nodeId, bool downstream) {
        if (guard) guard->anchorSelectionToNode(nodeId, kit::BlockPosition{downstream ? kit::BlockEdge::downstream : kit::BlockEdge::upstream});
    };
    env->deleteRule = [guard](const QString& nodeId) {
        if (!guard) return;
        guard->pushHistorySnapshot(QStringLiteral("deleteHr"), true);
        deleteRuleNode(guard->kitEditor(), nodeId, guard->newNodeId());
    };
    return env;
}

}  // namespace skerrow::rich
