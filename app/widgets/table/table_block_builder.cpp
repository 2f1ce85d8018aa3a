#include "widgets/table/table_block_builder.h"

#include "widgets/table/table_block_widget.h"

namespace skerrow::rich {

std::unique_ptr<kit::ViewModel> TableBlockBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    auto table = std::dynamic_pointer_cast<const QVTableNode>(node);
    if (!table || !env_ || !env_->tableHost) return nullptr;
    auto vm = std::make_unique<TableViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->table = std::move(table);
    return vm;
}

std::unique_ptr<kit::BlockComponent> TableBlockBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    auto* t = dynamic_cast<TableViewModel*>(&vm);
    if (!t || !context.widgetForKey) return nullptr;
    installTableAccessibility();
    const QString id = vm.nodeId;
    auto* widget = qobject_cast<TableBlockWidget*>(context.widgetForKey(QStringLiteral("table:") + id, [] { return new TableBlockWidget(); }));
    if (!widget) return nullptr;
    auto env = env_;
    widget->disconnect(widget, &TableBlockWidget::heightChanged, nullptr, nullptr);
    QObject::connect(widget, &TableBlockWidget::heightChanged, widget, [env, id] {
        if (env->refreshBlock) env->refreshBlock(id);
    });
    widget->setEnvironment(env_, env_->tableHost);
    widget->setNode(t->table);
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

}  // namespace skerrow::rich
