#include "widgets/ink_canvas/ink_canvas_block_builder.h"

#include "config/s.h"
#include "core/editor/blocks/ink_canvas_kind.h"
#include "widgets/ink_canvas/ink_canvas_block.h"

#include <QPointer>
#include <QTimer>

namespace skerrow::rich {

namespace {

struct InkCanvasViewModel : kit::ViewModel {
    InkCanvasAttrs attrs;
};

}  // namespace

std::unique_ptr<kit::ViewModel> InkCanvasBlockBuilder::createViewModel(const kit::BuildContext& context,
                                                                       const kit::NodePtr& node) {
    if (!storage_ || !context.widgetForKey || !InkCanvasMeta::marks(*node)) return nullptr;
    auto vm = std::make_unique<InkCanvasViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->attrs = InkCanvasAttrs::fromJson(InkCanvasMeta::read(*node).attrs);
    return vm;
}

std::unique_ptr<kit::BlockComponent> InkCanvasBlockBuilder::createComponent(const kit::BuildContext& context,
                                                                            kit::ViewModel& vm) {
    auto* ink = dynamic_cast<InkCanvasViewModel*>(&vm);
    if (!ink || !context.widgetForKey || !states_) return nullptr;
    const NoteBlockEnvironmentPtr env = env_;
    const std::shared_ptr<InkCanvasStorage> storage = storage_;
    const std::shared_ptr<InkCanvasStates> states = states_;
    const QString noteId = noteId_;
    const QString nodeId = vm.nodeId;
    const InkCanvasAttrs attrs = ink->attrs;
    const InkCanvasEditorHooks editor = editor_;
    QWidget* w = context.widgetForKey(QStringLiteral("ink_") + nodeId, [&]() -> QWidget* {
        auto state = states->acquire(noteId, nodeId, attrs, storage.get());
        auto* block = new InkCanvasBlock(state);
        block->setStorage(storage);
        // Queued: the editor may be restoring a step when the drawing corrects its attributes.
        QObject::connect(
            state.get(), &InkCanvasState::attrsChangeRequested, block,
            [editor, nodeId](const InkCanvasAttrs& next) {
                if (editor.attrsChanged) editor.attrsChanged(nodeId, next.toJson());
            },
            Qt::QueuedConnection);
        QObject::connect(block, &InkCanvasBlock::heightChanged, block, [env, nodeId] {
            if (env->refreshBlock) env->refreshBlock(nodeId);
        });
        block->setHooks({
            .flush =
                [s = std::weak_ptr<InkCanvasState>(state)] {
                    if (auto live = s.lock()) live->flush();
                },
            .openMenu =
                [block, editor, nodeId](QPoint at) {
                    // Inline, the editor hears the same click after the drawing: it must not
                    // move the caret or open its own menu for it.
                    if (!block->fullscreenOpen() && editor.skipNextEditorTap) editor.skipNextEditorTap();
                    QPointer<InkCanvasBlock> live(block);
                    QTimer::singleShot(0, block, [live, at] {
                        if (live) live->showContextMenu(at);
                    });
                },
            .showSnack =
                [env](QString text, int ms) {
                    if (env->hooks.showSnack) env->hooks.showSnack(std::move(text), ms);
                },
            .showToast =
                [env](QString text) {
                    if (env->hooks.showToast) env->hooks.showToast(std::move(text));
                },
            .deleteBlock =
                [editor, nodeId] {
                    if (editor.deleteBlock) editor.deleteBlock(nodeId);
                },
            .reveal =
                [block, editor](QRect inBlock) {
                    if (editor.reveal) editor.reveal(block, inBlock);
                },
            .questions = env->questions,
        });
        if (editor.editor && editor.registerMenu)
            QObject::connect(block, &QObject::destroyed, editor.editor.data(), [editor, nodeId] {
                editor.registerMenu(nodeId, nullptr);
            });
        state->load();
        return block;
    });
    auto* block = qobject_cast<InkCanvasBlock*>(w);
    if (!block) return nullptr;
    // At every build: the menu key on the selected drawing opens its menu.
    if (editor.registerMenu)
        editor.registerMenu(nodeId, [live = QPointer<InkCanvasBlock>(block)](QPointF at) {
            if (live) live->showContextMenu(at.toPoint());
        });
    block->state().setAttrs(attrs);
    block->setPaperColor(env->paper);
    // The page tells only whether it is ruled: its paper reads as lined or blank, solid lines.
    block->setPagePaper({env->lined ? QStringLiteral("line") : QStringLiteral("blank"), QStringLiteral("solid"), QString()});
    block->setHeightSnap([env](double h) { return env->snapToRule(h); });
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, block, false);
}

}  // namespace skerrow::rich
