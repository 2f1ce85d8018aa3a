#include "widgets/rich_doc_editor/note_block_wiring.h"
#include "widgets/rich_doc_editor/task_reminder.h"
#include "widgets/editor_kit/rule_unit_snapper.h"

#include "models/document/resource_urls.h"
#include "widgets/blocks/asset_caption_builders.h"
#include "widgets/blocks/canvas_block.h"
#include "widgets/blocks/code_quote_builders.h"
#include "widgets/blocks/collapsible_block.h"
#include "widgets/blocks/diagram/diagram_builder.h"
#include "widgets/blocks/diagram/diagram_surface.h"
#include "core/editor/blocks/block_kinds.h"
#include "widgets/blocks/embed_block.h"
#include "widgets/blocks/embed_content_loads.h"
#include "widgets/blocks/encrypted_image.h"
#include "widgets/blocks/paragraph_presentations.h"
#include "widgets/blocks/reference_block.h"
#include "widgets/blocks/hr_builder.h"
#include "widgets/blocks/ink_canvas_block_builder.h"
#include "widgets/blocks/kept_block.h"
#include "widgets/blocks/list_task_builders.h"
#include "widgets/blocks/math_block.h"
#include "widgets/blocks/script_style_builder.h"
#include "widgets/rich_doc_editor/latex_preview.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/table/table_block_builder.h"
#include "widgets/table/table_block_widget.h"

#include <QPointer>
#include <QTimer>

namespace skerrow::rich {

namespace {

// What the blocks of one editor keep across its builds: the loads of other notes' content
// and of images, forgotten when a new document is built.
class NoteBlockState : public QObject {
public:
    explicit NoteBlockState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("noteBlockState")); }
    std::shared_ptr<EmbedContentLoads> loads = std::make_shared<EmbedContentLoads>();
    std::shared_ptr<ImageLoads> images = std::make_shared<ImageLoads>();
    // This editor's own: another window on the same note keeps its set. Ids of deleted blocks
    // go when the builder next meets a new block.
    std::shared_ptr<MathBlockState> math = std::make_shared<MathBlockState>();
    int build = -1;
};

NoteBlockState& stateOf(RichDocEditor& editor) {
    auto* state = static_cast<NoteBlockState*>(editor.findChild<QObject*>(QStringLiteral("noteBlockState"), Qt::FindDirectChildrenOnly));
    if (!state) state = new NoteBlockState(&editor);
    if (state->build != editor.buildCount()) {
        state->loads->clear();
        state->images->clear();
        state->build = editor.buildCount();
    }
    return *state;
}

}  // namespace

const MathBlockState& mathBlockStateOf(RichDocEditor& editor) { return *stateOf(editor).math; }

BlockDescription describeBlock(const kit::Node& node, const kit::BlockComponent* c) {
    static const char* const bullets[] = {"circle", "ring", "square", "triangle", "triangleOutline"};
    c = kit::unsnapped(c);
    if (!c) return {QStringLiteral("none"), {}};
    if (dynamic_cast<const HrComponent*>(c)) return {QStringLiteral("rule"), {}};
    if (dynamic_cast<const CodeBlockComponent*>(c)) return {QStringLiteral("codeBlock"), {}};
    if (dynamic_cast<const BlockquoteComponent*>(c)) return {QStringLiteral("blockquote"), {}};
    if (dynamic_cast<const AssetCardComponent*>(c)) return {QStringLiteral("asset"), {}};
    if (const auto* d = dynamic_cast<const DropCapComponent*>(c)) return {QStringLiteral("dropCap"), d->letter()};
    if (dynamic_cast<const ReferenceCardComponent*>(c)) return {QStringLiteral("reference"), {}};
    if (dynamic_cast<const MathBlockComponent*>(c)) return {QStringLiteral("math"), {}};
    if (dynamic_cast<const DiagramBlockComponent*>(c)) return {QStringLiteral("diagram"), {}};
    if (dynamic_cast<const CanvasBlockComponent*>(c)) return {QStringLiteral("whiteboard"), {}};
    if (dynamic_cast<const EmbedCardComponent*>(c)) return {QStringLiteral("embed"), {}};
    if (const auto* l = dynamic_cast<const NoteListItemComponent*>(c))
        return {QStringLiteral("listItem"), l->ordered() ? l->numeral() : QString::fromLatin1(bullets[int(l->bulletKind())])};
    if (const auto* t = dynamic_cast<const NoteTaskComponent*>(c))
        return {QStringLiteral("task"), t->completed() ? QStringLiteral("[x]") : QStringLiteral("[ ]")};
    if (const auto* p = dynamic_cast<const PlaceholderComponent*>(c)) {
        static const char* const kinds[] = {"table", "mathBlock", "diagram", "whiteboard", "drawing"};
        return {QStringLiteral("placeholder"), QString::fromLatin1(kinds[int(p->card()->content().kind)])};
    }
    if (const auto* k = dynamic_cast<const KeptBlockComponent*>(c)) return {QStringLiteral("placeholder"), k->card()->texts().title};
    if (QWidget* w = c->hostedWidget()) {
        if (qobject_cast<ImageBlockWidget*>(w)) return {QStringLiteral("image"), {}};
        if (qobject_cast<CollapsibleBlockWidget*>(w)) return {QStringLiteral("collapsible"), {}};
        if (qobject_cast<TableBlockWidget*>(w)) return {QStringLiteral("table"), {}};
        return {QString::fromLatin1(w->metaObject()->className()), {}};
    }
    if (dynamic_cast<const kit::TextComponent*>(c))
        return {ImageCaptionMeta::marks(node) ? QStringLiteral("imageCaption") : QStringLiteral("paragraph"), {}};
    return {QStringLiteral("block"), {}};
}

void addNoteBlockBuilders(SlotBuilders& bySlot, const NoteBlockEnvironmentPtr& env) {
    auto add = [&bySlot](BuilderSlot slot, std::shared_ptr<kit::ComponentBuilder> builder) { bySlot[slot].push_back(std::move(builder)); };
    add(BuilderSlot::italicSpacing, std::make_shared<ScriptStyleBuilder>(env));
    add(BuilderSlot::italicSpacing, std::make_shared<ItalicSpacingBuilder>());
    add(BuilderSlot::horizontalRule, std::make_shared<HrComponentBuilder>(env));
    add(BuilderSlot::collapsible, std::make_shared<CollapsibleBlockBuilder>(env));
    add(BuilderSlot::collapsible, std::make_shared<KeptBlockBuilder>(env));  // a block no kind reads
    add(BuilderSlot::table, std::make_shared<TableBlockBuilder>(env));
    add(BuilderSlot::imageProxy, std::make_shared<ImageBlockBuilder>(env));
    add(BuilderSlot::imageCaption, std::make_shared<ImageCaptionComponentBuilder>(env));
    add(BuilderSlot::listItem, std::make_shared<ListItemComponentBuilder>(env));
    add(BuilderSlot::task, std::make_shared<TaskComponentBuilder>(env));
    add(BuilderSlot::asset, std::make_shared<AssetBlockComponentBuilder>(env));
    add(BuilderSlot::codeBlock, std::make_shared<CodeBlockComponentBuilder>(env));
    add(BuilderSlot::blockquote, std::make_shared<BlockquoteComponentBuilder>(env));
    add(BuilderSlot::mathBlock, std::make_shared<MathBlockComponentBuilder>(env));
    add(BuilderSlot::diagram, std::make_shared<DiagramBlockBuilder>(env));
    add(BuilderSlot::canvas, std::make_shared<CanvasBlockBuilder>(env));
    if (env->richEditor && env->richEditor->configuration().inkStorage)
        add(BuilderSlot::inkCanvas, std::make_shared<InkCanvasBlockBuilder>(env, env->richEditor->configuration().inkStorage,
                                                                    env->richEditor->configuration().noteId));
    add(BuilderSlot::embed, std::make_shared<EmbedBlockBuilder>(env));
    add(BuilderSlot::refBlock, std::make_shared<ReferenceBlockBuilder>(env));
    add(BuilderSlot::dropCap, std::make_shared<DropCapParagraphBuilder>(env));
    add(BuilderSlot::firstLineIndent, std::make_shared<FirstLineIndentParagraphBuilder>(2 * env->fontSize));
    addPlaceholderBuilders(bySlot, env);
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
    env->richEditor = &editor;
    env->side = &editor.sideTables();
    env->tableHost = &editor.tableEditHost();
    env->hooks.onImageResolve = c.onImageResolve;
    env->hooks.onImportAttachment = c.onImportAttachment;
    // Cards hand their bare resource id: the callback always gets the one "att://" form.
    if (auto open = c.onOpenAttachment)
        env->hooks.onOpenAttachment = [open](QString idOrLink, QString name, QVariant mime) {
            return open(doc::attachmentLinkFor(idOrLink), std::move(name), std::move(mime));
        };
    else
        env->hooks.onOpenAttachment = nullptr;
    env->hooks.onGetEmbedContent = c.onGetEmbedContent;
    env->hooks.showSnack = c.onShowSnack;
    env->hooks.showToast = c.onShowToast;
    if (auto click = c.onLinkClick)
        env->hooks.onLinkActivated = [click](QString target) { click(kit::Attribution::wikiLink(target)); };
    NoteBlockState& state = stateOf(editor);
    env->mathBlocks = state.math;
    QPointer<RichDocEditor> drawing(&editor);
    env->math.size = [drawing](const QString& latex, bool display, double pixelSize) {
        if (!drawing) return QSizeF();
        return drawing->latexPreview().renderer().size(latex, display, pixelSize);
    };
    env->math.paint = [drawing](QPainter& painter, const QPointF& topLeft, const QString& latex, bool display, double pixelSize,
                                const QColor& ink) {
        if (drawing) drawing->latexPreview().renderer().paint(painter, topLeft, latex, display, pixelSize, ink);
    };
    env->openMathEditor = [drawing](const QString& nodeId, const QString& latex) {
        if (!drawing) return;
        auto editing = drawing->math().onBlockMathTap(latex, nodeId);
        Q_UNUSED(editing);
    };
    env->diagrams = c.diagramService;
    env->diagramTheme = c.diagramTheme;
    env->embedLoads = state.loads;
    env->imageLoads = state.images;
    QPointer<kit::DocumentEditorView> view(&editor.view());
    env->refreshBlock = [view](const QString& nodeId) {
        // After the current event: a block may ask while it is being built.
        QTimer::singleShot(0, [view, nodeId] {
            if (view) view->refreshBlock(nodeId);
        });
    };
    QPointer<RichDocEditor> guard(&editor);
    env->snapshot = [guard](const QString& tag) {
        if (guard) guard->pushHistorySnapshot(tag, true);
    };
    env->suppressCaret = [guard](bool on) {
        if (guard) guard->setSuppressEditorCaret(on);
    };
    env->anchorSelection = [guard](const QString& nodeId, bool downstream) {
        if (guard) guard->anchorSelectionToNode(nodeId, kit::BlockPosition{downstream ? kit::BlockEdge::downstream : kit::BlockEdge::upstream});
    };
    env->setTaskReminder = [guard](const QString& nodeId) {
        if (!guard) return;
        auto asking = handleSetTaskReminder(*guard, nodeId);
        Q_UNUSED(asking);
    };
    env->deleteRule = [guard](const QString& nodeId) {
        if (!guard) return;
        guard->pushHistorySnapshot(QStringLiteral("deleteHr"), true);
        deleteRuleNode(guard->kitEditor(), nodeId, guard->newNodeId());
    };
    return env;
}

}  // namespace skerrow::rich
