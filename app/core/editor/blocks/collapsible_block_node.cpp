#include "core/editor/blocks/collapsible_block_node.h"

namespace skerrow {

std::shared_ptr<const QVCollapsibleBlockNode> QVCollapsibleBlockNode::create(const QString& id, kit::AttributedText titleText,
                                                                              kit::AttributedText contentText, bool isExpanded,
                                                                              QVariantMap metadata) {
    return std::make_shared<QVCollapsibleBlockNode>(id, std::move(titleText), std::move(contentText), isExpanded,
                                                    std::move(metadata));
}

bool QVCollapsibleBlockNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const QVCollapsibleBlockNode*>(&other);
    return o && metadata() == o->metadata() && titleText_ == o->titleText_ && contentText_ == o->contentText_ &&
           expanded_ == o->expanded_;
}

}  // namespace skerrow
