#include "widgets/blocks/ink_canvas_block_builder.h"

#include "config/s.h"
#include "core/editor/blocks/kinds/ink_canvas_kind.h"
#include "widgets/ink_canvas/ink_canvas_block.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QMenu>
#include <QPointer>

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
                    auto* menu = new QMenu(block);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    InkCanvasState& st = block->state();
                    menu->addAction(
                        st.editing() ? localizedOrEnglish(QStringLiteral("Done editing"), QStringLiteral("完成编辑"))
                                     : localizedOrEnglish(QStringLiteral("Edit drawing"), QStringLiteral("编辑绘图")),
                        block, [block] { block->state().setEditing(!block->state().editing()); });
                    menu->addAction(localizedOrEnglish(QStringLiteral("Full screen"), QStringLiteral("全屏")), block,
                                    [block] {
                                        block->state().setEditing(true);
                                        block->openFullscreen();
                                    });
                    menu->addSeparator();
                    menu->addAction(localizedOrEnglish(QStringLiteral("Delete drawing"), QStringLiteral("删除绘图")),
                                    block, [editor, nodeId] {
                                        if (editor) editor->onInkCanvasDeleteBlock(nodeId);
                                    });
                    menu->popup(at);
                },
        });
        state->load();
        return block;
    });
    auto* block = qobject_cast<InkCanvasBlock*>(w);
    if (!block) return nullptr;
    block->state().setAttrs(attrs);
    block->setPaperColor(env->paper);
    block->setHeightSnap([env](double h) { return env->snapToRule(h); });
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, block, false);
}

}  // namespace skerrow::rich
