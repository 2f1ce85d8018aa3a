#include "widgets/rich_doc_editor/note_block_wiring.h"
#include "widgets/rich_doc_editor/task_reminder.h"
#include "widgets/editor_kit/rule_unit_snapper.h"

#include "models/document/resource_urls.h"
#include "widgets/blocks/asset_caption_builders.h"
#include "widgets/canvas/canvas_block.h"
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
#include "widgets/ink_canvas/ink_canvas_block_builder.h"
#include "widgets/blocks/kept_block.h"
#include "widgets/blocks/list_task_builders.h"
#include "widgets/blocks/math_block.h"
#include "widgets/blocks/script_style_builder.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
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

namespace {

// A diagram block's changes go to the editor's embedded blocks while the editor lives.
DiagramEditorCallbacks diagramCallbacksFor(RichDocEditor* editor) {
    DiagramEditorCallbacks c;
    if (!editor) return c;
    // Blocks go while their editor is torn down (its view deletes them): from then on the
    // editor is not called, whatever the block still has to say.
    const auto live = [e = QPointer<RichDocEditor>(editor), alive = editor->aliveToken()]() -> RichDocEditor* {
        const std::shared_ptr<bool> a = alive.lock();
        return a && *a ? e.data() : nullptr;
    };
    c.onCodeChanged = [live](const QString& id, const QString& code) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().onDiagramCodeChanged(id, code);
    };
    c.onWidthChanged = [live](const QString& id, std::optional<double> w) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().onDiagramWidthChanged(id, w);
    };
    c.onThemeChanged = [live](const QString& id, const QString& theme, std::optional<QString> accent,
                           std::optional<QVariantMap> layout) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().onDiagramThemeChanged(id, theme, std::move(accent), std::move(layout));
    };
    c.onMetadataChanged = [live](const QString& id, const QString& key, const QVariant& value) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().onDiagramMetadataChanged(id, key, value);
    };
    c.onDelete = [live](const QString& id) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().deleteDiagramBlock(id);
    };
    c.onDuplicate = [live](const QString& id) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().onDiagramDuplicate(id);
    };
    c.onEnterEdit = [live] {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().enterEmbeddedEdit();
    };
    c.onFocusReturn = [live] {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().handleEmbeddedFocusReturn();
    };
    c.onRegisterBlockMenu = [live](const QString& id, std::function<void(QPointF)> opener) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().registerEmbeddedBlockMenu(id, std::move(opener));
    };
    c.onRegisterCommit = [live](const QString& id, std::function<void()> commit) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().registerEmbeddedCommit(id, std::move(commit));
    };
    c.skipNextEditorTap = [] { skipNextEditorTap() = true; };
    c.documentView = &editor->view();
    return c;
}

// A drawing block's changes go to the editor while it lives; its reveal scrolls the editor's
// view while the editor is mounted.
InkCanvasEditorHooks inkCanvasHooksFor(RichDocEditor* editor) {
    InkCanvasEditorHooks h;
    const QPointer<RichDocEditor> live(editor);
    h.editor = editor;
    h.attrsChanged = [live](const QString& nodeId, const json::Object& attrs) {
        if (live) live->onInkCanvasAttrsChanged(nodeId, attrs);
    };
    h.deleteBlock = [live](const QString& nodeId) {
        if (live) live->onInkCanvasDeleteBlock(nodeId);
    };
    h.reveal = [live](QWidget* block, const QRect& inBlock) {
        if (!live || !live->isMounted()) return;
        kit::DocumentEditorView& view = live->view();
        QWidget* port = view.viewport();
        if (!port->isAncestorOf(block)) return;
        const QRect r(block->mapTo(port, inBlock.topLeft()), inBlock.size());
        constexpr int kRoom = 8;  // a little of what lies around shows too
        const double scale = view.scale() > 0 ? view.scale() : 1.0;
        if (r.top() < 0)
            view.scrollBy((r.top() - kRoom) / scale);
        else if (r.bottom() > port->height())
            view.scrollBy((r.bottom() - port->height() + kRoom) / scale);
    };
    h.registerMenu = [live](const QString& nodeId, std::function<void(QPointF)> opener) {
        if (live) live->embeddedBlocks().registerEmbeddedBlockMenu(nodeId, std::move(opener));
    };
    h.skipNextEditorTap = [] { skipNextEditorTap() = true; };
    return h;
}

// Runs the host's picker and hands its answer on; a failing picker answers none.
QCoro::Task<void> pickThen(std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>()> ask,
                           std::function<void(std::optional<std::pair<QString, QString>>)> done) {
    std::optional<std::pair<QString, QString>> picked;
    try {
        auto asking = ask();
        picked = co_await std::move(asking);
    } catch (const std::exception&) {
        picked.reset();
    }
    done(std::move(picked));
}

// A whiteboard's AI request goes to the editor's AI, held until the answer comes; without
// one it fails as the service does without a provider.
QCoro::Task<AiResult> completeThroughEditor(RichDocEditor* editor, AiRequest request) {
    const std::shared_ptr<EditorAi> ai = editor ? editor->configuration().ai.service : nullptr;
    if (!ai) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    co_return co_await ai->complete(std::move(request));
}

// A whiteboard block's hooks into the editor while it lives.
CanvasBlockHooks canvasHooksFor(RichDocEditor* editor, const QString& id) {
    CanvasBlockHooks h;
    if (!editor) return h;
    // Blocks go while their editor is torn down: from then on the editor is not called.
    const auto live = [e = QPointer<RichDocEditor>(editor), alive = editor->aliveToken()]() -> RichDocEditor* {
        const std::shared_ptr<bool> a = alive.lock();
        return a && *a ? e.data() : nullptr;
    };
    h.onChanged = [live, id](const json::Object& board) {
        if (RichDocEditor* ed = live()) ed->onCanvasDataChanged(id, board);
    };
    h.onDelete = [live, id] {
        if (RichDocEditor* ed = live()) {
            ed->pushHistorySnapshot(QStringLiteral("deleteCanvas"), true);
            ed->embeddedBlocks().deleteDiagramBlock(id);
        }
    };
    h.onActivate = [live] {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().enterEmbeddedEdit();
    };
    h.onFocusReturn = [live] {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().handleEmbeddedFocusReturn();
    };
    h.undo = [live] {
        if (RichDocEditor* ed = live()) ed->undo();
    };
    h.redo = [live] {
        if (RichDocEditor* ed = live()) ed->redo();
    };
    h.enterCanvasMode = [live](CanvasModeHandle handle) {
        if (RichDocEditor* ed = live(); ed && ed->configuration().onCanvasModeEnter)
            ed->configuration().onCanvasModeEnter(std::move(handle));
    };
    // Asked at each use: AI switched on with a provider, and nothing keeps this note from it.
    h.aiAllowed = [live] {
        RichDocEditor* ed = live();
        if (!ed) return false;
        const RichDocEditorConfig& c = ed->configuration();
        return c.ai.service && c.aiMenuAvailable && c.aiMenuAvailable() && !c.aiBlocked();
    };
    h.aiComplete = [live](AiRequest request) { return completeThroughEditor(live(), std::move(request)); };
    h.exitCanvasMode = [live] {
        if (RichDocEditor* ed = live(); ed && ed->configuration().onCanvasModeExit) ed->configuration().onCanvasModeExit();
    };
    h.registerMenu = [live, id](std::function<void(QPointF)> opener) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().registerEmbeddedBlockMenu(id, std::move(opener));
    };
    h.registerCommit = [live, id](std::function<void()> commit) {
        if (RichDocEditor* ed = live()) ed->embeddedBlocks().registerEmbeddedCommit(id, std::move(commit));
    };
    h.skipNextEditorTap = [] { skipNextEditorTap() = true; };
    h.nodeAlive = [live, id] {
        RichDocEditor* ed = live();
        return ed && ed->document().nodeById(id) != nullptr;
    };
    if (editor->configuration().onPickCanvasNote)
        h.pickNote = [ask = editor->configuration().onPickCanvasNote](
                         std::function<void(std::optional<std::pair<QString, QString>>)> done) {
            auto t = pickThen(ask, std::move(done));
            Q_UNUSED(t);
        };
    if (editor->configuration().onOpenNoteById) h.openNote = editor->configuration().onOpenNoteById;
    if (editor->configuration().noteTitleById) h.noteTitle = editor->configuration().noteTitleById;
    return h;
}

}  // namespace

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
    add(BuilderSlot::diagram, std::make_shared<DiagramBlockBuilder>(env, [editor = QPointer<RichDocEditor>(env->richEditor)] {
            return diagramCallbacksFor(editor.data());
        }));
    add(BuilderSlot::canvas, std::make_shared<CanvasBlockBuilder>(env, [editor = QPointer<RichDocEditor>(env->richEditor)](const QString& id) {
            return canvasHooksFor(editor.data(), id);
        }));
    if (env->richEditor && env->richEditor->configuration().inkStorage)
        add(BuilderSlot::inkCanvas, std::make_shared<InkCanvasBlockBuilder>(env, env->richEditor->configuration().inkStorage,
                                                                    env->richEditor->embeddedBlocks().inkCanvasStates(),
                                                                    env->richEditor->configuration().noteId,
                                                                    inkCanvasHooksFor(env->richEditor)));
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
    env->noteId = c.noteId;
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
    env->editorWidget = &editor;
    env->editorToast = [toasted = QPointer<RichDocEditor>(&editor)](const QString& message, const QColor& paper) {
        if (toasted) EditorToast::show(toasted, message, {}, paper);
    };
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
    env->questions = c.questions;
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
    env->math.unavailable = [drawing](const QString& latex) -> std::optional<QString> {
        if (!drawing) return std::nullopt;
        return drawing->latexPreview().renderer().unavailable(latex, true);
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
