#include "core/editor/model/nodes.h"

#include <QRandomGenerator>
#include <QUuid>

namespace skerrow::kit {

namespace {

QVariantMap withDefaultBlockType(QVariantMap metadata, const QString& type) {
    if (!metadata.contains(meta::blockType)) metadata.insert(meta::blockType, QVariant::fromValue(Attribution::named(type)));
    return metadata;
}

}  // namespace

QString newNodeId() {
    // Version 4 from the process's generator (seeded by the system): as unique as the system's
    // own, and a twentieth of its cost, which a paste of thousands of lines pays per block.
    quint32 w[4];
    QRandomGenerator::global()->fillRange(w);
    const QUuid id(w[0], ushort(w[1]), ushort(((w[1] >> 16) & 0x0fff) | 0x4000), uchar((w[2] & 0x3f) | 0x80),
                   uchar(w[2] >> 8), uchar(w[2] >> 16), uchar(w[2] >> 24), uchar(w[3]), uchar(w[3] >> 8),
                   uchar(w[3] >> 16), uchar(w[3] >> 24));
    return id.toString(QUuid::WithoutBraces);
}

QString Node::blockType() const {
    const QVariant v = metadata_.value(meta::blockType);
    if (v.canConvert<Attribution>() && v.metaType() == QMetaType::fromType<Attribution>())
        return v.value<Attribution>().id();
    if (v.typeId() == QMetaType::QString) return v.toString();
    return {};
}

NodePtr Node::withMetadata(const QVariantMap& metadata) const {
    auto copy = clone();
    copy->metadata_ = metadata;
    return copy;
}

NodePtr Node::withMetadataValue(const QString& key, const QVariant& value) const {
    auto copy = clone();
    if (value.isValid())
        copy->metadata_.insert(key, value);
    else
        copy->metadata_.remove(key);
    return copy;
}

NodePtr Node::withId(const QString& id) const {
    auto copy = clone();
    copy->id_ = id;
    return copy;
}

bool Node::contentEquals(const Node& other) const {
    return kind() == other.kind() && metadata_ == other.metadata_;
}

std::shared_ptr<const TextNode> TextNode::withText(const AttributedText& text) const {
    auto copy = std::static_pointer_cast<TextNode>(clone());
    copy->text_ = text;
    return copy;
}

std::shared_ptr<const TextNode> TextNode::withIndent(int indent) const {
    auto copy = std::static_pointer_cast<TextNode>(clone());
    copy->indent_ = std::max(0, indent);
    return copy;
}

bool TextNode::contentEquals(const Node& other) const {
    if (!Node::contentEquals(other)) return false;
    const auto& o = static_cast<const TextNode&>(other);
    return text_ == o.text_ && indent_ == o.indent_;
}

std::shared_ptr<const ParagraphNode> ParagraphNode::create(const QString& id, const AttributedText& text,
                                                           QVariantMap metadata, int indent) {
    return std::make_shared<ParagraphNode>(id, text, withDefaultBlockType(std::move(metadata), blocktype::paragraph),
                                           indent);
}

std::shared_ptr<const ListItemNode> ListItemNode::create(const QString& id, ListType type, const AttributedText& text,
                                                         int indent, QVariantMap metadata) {
    return std::make_shared<ListItemNode>(id, type, text, indent,
                                          withDefaultBlockType(std::move(metadata), blocktype::listItem));
}

std::shared_ptr<const ListItemNode> ListItemNode::withListType(ListType type) const {
    auto copy = std::make_shared<ListItemNode>(*this);
    copy->type_ = type;
    return copy;
}

bool ListItemNode::contentEquals(const Node& other) const {
    return TextNode::contentEquals(other) && type_ == static_cast<const ListItemNode&>(other).type_;
}

std::shared_ptr<const TaskNode> TaskNode::create(const QString& id, bool completed, const AttributedText& text,
                                                 int indent, QVariantMap metadata) {
    return std::make_shared<TaskNode>(id, completed, text, indent,
                                      withDefaultBlockType(std::move(metadata), blocktype::task));
}

std::shared_ptr<const TaskNode> TaskNode::withCompleted(bool completed) const {
    auto copy = std::make_shared<TaskNode>(*this);
    copy->completed_ = completed;
    return copy;
}

bool TaskNode::contentEquals(const Node& other) const {
    return TextNode::contentEquals(other) && completed_ == static_cast<const TaskNode&>(other).completed_;
}

std::shared_ptr<const ImageNode> ImageNode::create(const QString& id, const QString& url, const QString& altText,
                                                   QVariantMap metadata) {
    return std::make_shared<ImageNode>(id, url, altText, withDefaultBlockType(std::move(metadata), blocktype::image));
}

bool ImageNode::contentEquals(const Node& other) const {
    if (!Node::contentEquals(other)) return false;
    const auto& o = static_cast<const ImageNode&>(other);
    return url_ == o.url_ && alt_ == o.alt_;
}

std::shared_ptr<const HorizontalRuleNode> HorizontalRuleNode::create(const QString& id, QVariantMap metadata) {
    return std::make_shared<HorizontalRuleNode>(id, withDefaultBlockType(std::move(metadata), blocktype::horizontalRule));
}

NodePtr withText(const NodePtr& node, const AttributedText& text) {
    if (auto t = std::dynamic_pointer_cast<const TextNode>(node)) return t->withText(text);
    return ParagraphNode::create(node->id(), text, node->metadata());
}

NodePtr withIndent(const NodePtr& node, int indent) {
    if (auto t = std::dynamic_pointer_cast<const TextNode>(node)) return t->withIndent(indent);
    return node;
}

}  // namespace skerrow::kit
