#include "widgets/editor/note_footer_component.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/editor/note_link_rows.h"

#include <QEvent>
#include <QVBoxLayout>

namespace skerrow {

namespace {

struct FooterViewModel final : kit::ViewModel {};

}  // namespace

NoteFooterWidget::NoteFooterWidget(QWidget* parent) : QWidget(parent), in_(std::make_shared<NoteFooterInputs>()) {
    setObjectName(QStringLiteral("noteFooter"));
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
    layout_ = new QVBoxLayout(this);
    // Room under the last line of text even without links.
    layout_->setContentsMargins(0, 16, 0, 12);
}

void NoteFooterWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
    if (built_) rebuild();
}

void NoteFooterWidget::setInputs(std::shared_ptr<const NoteFooterInputs> inputs) {
    const bool lookChanged = !in_ || !inputs || in_->paperColorHex != inputs->paperColorHex || in_->fontColorHex != inputs->fontColorHex;
    in_ = inputs ? std::move(inputs) : std::make_shared<NoteFooterInputs>();
    if (lookChanged && built_) rebuild();
}

void NoteFooterWidget::setLinks(const std::vector<BacklinkEntry>& incoming, const std::vector<BacklinkEntry>& outgoing) {
    if (built_ && incoming == incoming_ && outgoing == outgoing_) return;
    incoming_ = incoming;
    outgoing_ = outgoing;
    rebuild();
}

void NoteFooterWidget::rebuild() {
    built_ = true;
    delete body_;
    const QColor paper = QVcolorWithFallback(in_->paperColorHex, Qt::white);
    const QColor ink = QVgetSubtleInkColor(paper);
    // The tap goes through the inputs of the moment it happens.
    QPointer<NoteFooterWidget> self = this;
    body_ = buildNoteLinkRows(this, ink, incoming_, outgoing_, [self](const BacklinkEntry& e) {
        if (self && self->in_->openLink) self->in_->openLink(e);
    });
    layout_->addWidget(body_);
    body_->setVisible(!isEmpty());
    updateGeometry();
    adjustSize();
}

NoteFooterComponentBuilder::NoteFooterComponentBuilder(NoteFooterInputs inputs)
    : in_(std::make_shared<const NoteFooterInputs>(std::move(inputs))) {}

void NoteFooterComponentBuilder::setInputs(NoteFooterInputs inputs) {
    in_ = std::make_shared<const NoteFooterInputs>(std::move(inputs));
    if (widget_) widget_->setInputs(in_);
}

std::unique_ptr<kit::ViewModel> NoteFooterComponentBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (!dynamic_cast<const NoteFooterNode*>(node.get())) return nullptr;
    auto vm = std::make_unique<FooterViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    return vm;
}

std::unique_ptr<kit::BlockComponent> NoteFooterComponentBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    if (!dynamic_cast<FooterViewModel*>(&vm) || !context.widgetForKey) return nullptr;
    auto* widget = qobject_cast<NoteFooterWidget*>(context.widgetForKey(QStringLiteral("note_footer"), [] { return new NoteFooterWidget(); }));
    if (!widget) return nullptr;
    const auto& node = static_cast<const NoteFooterNode&>(*vm.node);
    widget->setInputs(in_);
    widget->setLinks(node.incomingLinks(), node.outgoingLinks());
    widget_ = widget;
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

}  // namespace skerrow
