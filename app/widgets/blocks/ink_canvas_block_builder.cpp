#include "widgets/blocks/ink_canvas_block_builder.h"

#include "config/s.h"
#include "core/editor/blocks/kinds/ink_canvas_kind.h"
#include "widgets/ink_canvas/ink_canvas_block.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace skerrow::rich {

namespace {

struct InkCanvasViewModel : kit::ViewModel {
    InkCanvasAttrs attrs;
};

// The drawing's own menu: edit or leave it, full screen, delete.
void showInkMenu(InkCanvasBlock& block, const QPointer<RichDocEditor>& editor, const QString& nodeId, QPoint at) {
    auto* menu = new QMenu(&block);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    InkCanvasBlock* b = &block;
    menu->addAction(block.state().editing() ? localizedOrEnglish(QStringLiteral("Done editing"), QStringLiteral("完成编辑"))
                                            : localizedOrEnglish(QStringLiteral("Edit drawing"), QStringLiteral("编辑绘图")),
                    b, [b] { b->state().setEditing(!b->state().editing()); });
    if (!block.fullscreenOpen() && block.state().phase() == InkLoadPhase::ready)
        menu->addAction(localizedOrEnglish(QStringLiteral("Full screen"), QStringLiteral("全屏")), b, [b] {
            b->state().setEditing(true);
            b->openFullscreen();
        });
    menu->addSeparator();
    menu->addAction(localizedOrEnglish(QStringLiteral("Delete drawing"), QStringLiteral("删除绘图")), b,
                    [b, editor, nodeId] {
                        b->closeFullscreen();
                        if (editor) editor->onInkCanvasDeleteBlock(nodeId);
                    });
    menu->popup(at);
}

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
    if (!ink || !context.widgetForKey) return nullptr;
    const NoteBlockEnvironmentPtr env = env_;
    const std::shared_ptr<InkCanvasStorage> storage = storage_;
    const QString noteId = noteId_;
    const QString nodeId = vm.nodeId;
    const InkCanvasAttrs attrs = ink->attrs;
    QPointer<RichDocEditor> editor(env->richEditor);
    QWidget* w = context.widgetForKey(QStringLiteral("ink_") + nodeId, [&]() -> QWidget* {
        auto state = InkCanvasStateRegistry::acquire(noteId, nodeId, attrs, storage.get());
        auto* block = new InkCanvasBlock(state);
        block->setStorage(storage);
        // Queued: the editor may be restoring a step when the drawing corrects its attributes.
        QObject::connect(
            state.get(), &InkCanvasState::attrsChangeRequested, block,
            [editor, nodeId](const InkCanvasAttrs& next) {
                if (editor) editor->onInkCanvasAttrsChanged(nodeId, next.toJson());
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
                    if (!block->fullscreenOpen()) skipNextEditorTap() = true;
                    QPointer<InkCanvasBlock> live(block);
                    QTimer::singleShot(0, block, [live, editor, nodeId, at] {
                        if (live) showInkMenu(*live, editor, nodeId, at);
                    });
                },
        });
        if (editor)
            QObject::connect(block, &QObject::destroyed, editor.data(), [editor, nodeId] {
                if (editor) editor->embeddedBlocks().registerEmbeddedBlockMenu(nodeId, nullptr);
            });
        state->load();
        return block;
    });
    auto* block = qobject_cast<InkCanvasBlock*>(w);
    if (!block) return nullptr;
    // At every build: the menu key on the selected drawing opens its menu.
    if (editor)
        editor->embeddedBlocks().registerEmbeddedBlockMenu(
            nodeId, [live = QPointer<InkCanvasBlock>(block), editor, nodeId](QPointF at) {
                if (live) showInkMenu(*live, editor, nodeId, at.toPoint());
            });
    block->state().setAttrs(attrs);
    block->setPaperColor(env->paper);
    block->setHeightSnap([env](double h) { return env->snapToRule(h); });
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, block, false);
}

}  // namespace skerrow::rich
