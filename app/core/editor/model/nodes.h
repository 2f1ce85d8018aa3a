#pragma once

// Document nodes: immutable values shared as std::shared_ptr<const Node>. An edit
// never changes a node; it replaces it by a new node of the same id, so pointer
// identity tells a view whether a block changed.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "core/editor/model/attributed_text.h"
#include "core/editor/model/position.h"

namespace skerrow::kit {

enum class NodeKind : quint8 { paragraph, listItem, task, image, horizontalRule, block };
enum class ListType : quint8 { unordered, ordered };

class Node;
using NodePtr = std::shared_ptr<const Node>;

// Metadata keys the kit itself reads and writes.
namespace meta {
inline const QString blockType = QStringLiteral("blockType");
inline const QString textAlign = QStringLiteral("textAlign");
}  // namespace meta

// Named block types used as "blockType" values.
namespace blocktype {
inline const QString paragraph = QStringLiteral("paragraph");
inline const QString blockquote = QStringLiteral("blockquote");
inline const QString listItem = QStringLiteral("listItem");
inline const QString task = QStringLiteral("task");
inline const QString image = QStringLiteral("image");
inline const QString horizontalRule = QStringLiteral("horizontalRule");
inline QString header(int level) { return QStringLiteral("header%1").arg(level); }
}  // namespace blocktype

// A new node id: a UUID version 4 text.
QString newNodeId();

class Node {
public:
    virtual ~Node() = default;

    const QString& id() const { return id_; }
    virtual NodeKind kind() const = 0;
    const QVariantMap& metadata() const { return metadata_; }
    QVariant metadataValue(const QString& key) const { return metadata_.value(key); }
    // The "blockType" metadata as an attribution id ("paragraph", "header1", ...), or empty.
    QString blockType() const;

    // Text nodes (paragraph, list item, task) hold an attributed text and an indent.
    virtual const AttributedText* text() const { return nullptr; }
    bool hasText() const { return text() != nullptr; }
    virtual int indent() const { return 0; }

    NodePtr withMetadata(const QVariantMap& metadata) const;
    NodePtr withMetadataValue(const QString& key, const QVariant& value) const;
    NodePtr withId(const QString& id) const;

    // Equal content (kind, text with spans, metadata, own fields), ids ignored.
    virtual bool contentEquals(const Node& other) const;

    // A block may reshape a user's selection whose base or extent lies in it (a title
    // block that only ever holds a caret at its upstream edge collapses any selection
    // inside it there). Asked by ChangeSelectionRequest, first for the extent's node,
    // then for the base's; the default keeps the selection.
    virtual DocumentSelection adjustSelection(const DocumentSelection& selection) const { return selection; }

protected:
    Node(QString id, QVariantMap metadata) : id_(std::move(id)), metadata_(std::move(metadata)) {}
    Node(const Node&) = default;
    // A copy of this node of the same dynamic type, for the with* builders.
    virtual std::shared_ptr<Node> clone() const = 0;

private:
    QString id_;
    QVariantMap metadata_;
};

class TextNode : public Node {
public:
    const AttributedText* text() const override { return &text_; }
    const AttributedText& attributedText() const { return text_; }
    int indent() const override { return indent_; }

    std::shared_ptr<const TextNode> withText(const AttributedText& text) const;
    std::shared_ptr<const TextNode> withIndent(int indent) const;
    bool contentEquals(const Node& other) const override;

protected:
    TextNode(QString id, AttributedText text, QVariantMap metadata, int indent)
        : Node(std::move(id), std::move(metadata)), text_(std::move(text)), indent_(std::max(0, indent)) {}

private:
    AttributedText text_;
    int indent_ = 0;
};

class ParagraphNode final : public TextNode {
public:
    // Default metadata: "blockType" = "paragraph".
    static std::shared_ptr<const ParagraphNode> create(const QString& id, const AttributedText& text,
                                                       QVariantMap metadata = {}, int indent = 0);
    NodeKind kind() const override { return NodeKind::paragraph; }
    ParagraphNode(QString id, AttributedText text, QVariantMap metadata, int indent)
        : TextNode(std::move(id), std::move(text), std::move(metadata), indent) {}

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<ParagraphNode>(*this); }
};

class ListItemNode final : public TextNode {
public:
    static std::shared_ptr<const ListItemNode> create(const QString& id, ListType type, const AttributedText& text,
                                                      int indent = 0, QVariantMap metadata = {});
    NodeKind kind() const override { return NodeKind::listItem; }
    ListType listType() const { return type_; }
    std::shared_ptr<const ListItemNode> withListType(ListType type) const;
    bool contentEquals(const Node& other) const override;
    ListItemNode(QString id, ListType type, AttributedText text, int indent, QVariantMap metadata)
        : TextNode(std::move(id), std::move(text), std::move(metadata), indent), type_(type) {}

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<ListItemNode>(*this); }

private:
    ListType type_;
};

class TaskNode final : public TextNode {
public:
    static std::shared_ptr<const TaskNode> create(const QString& id, bool completed, const AttributedText& text,
                                                  int indent = 0, QVariantMap metadata = {});
    NodeKind kind() const override { return NodeKind::task; }
    bool isCompleted() const { return completed_; }
    std::shared_ptr<const TaskNode> withCompleted(bool completed) const;
    bool contentEquals(const Node& other) const override;
    TaskNode(QString id, bool completed, AttributedText text, int indent, QVariantMap metadata)
        : TextNode(std::move(id), std::move(text), std::move(metadata), indent), completed_(completed) {}

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<TaskNode>(*this); }

private:
    bool completed_ = false;
};

class ImageNode final : public Node {
public:
    // Metadata may carry "width", "align", "resource_id"; "blockType" defaults to "image".
    static std::shared_ptr<const ImageNode> create(const QString& id, const QString& url, const QString& altText = {},
                                                   QVariantMap metadata = {});
    NodeKind kind() const override { return NodeKind::image; }
    const QString& imageUrl() const { return url_; }
    const QString& altText() const { return alt_; }
    bool contentEquals(const Node& other) const override;
    ImageNode(QString id, QString url, QString alt, QVariantMap metadata)
        : Node(std::move(id), std::move(metadata)), url_(std::move(url)), alt_(std::move(alt)) {}

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<ImageNode>(*this); }

private:
    QString url_;
    QString alt_;
};

class HorizontalRuleNode final : public Node {
public:
    static std::shared_ptr<const HorizontalRuleNode> create(const QString& id, QVariantMap metadata = {});
    NodeKind kind() const override { return NodeKind::horizontalRule; }
    HorizontalRuleNode(QString id, QVariantMap metadata) : Node(std::move(id), std::move(metadata)) {}

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<HorizontalRuleNode>(*this); }
};

// The extension point for a program's own blocks (tables, collapsible blocks,
// canvases, headers). Subclasses implement clone() and contentEquals().
class BlockNode : public Node {
public:
    NodeKind kind() const override { return NodeKind::block; }
    // A short type name the program uses to tell its blocks apart ("table", ...).
    virtual QString blockName() const = 0;
    // Plain text of the block for copy and search; empty by default.
    virtual QString plainText() const { return {}; }

protected:
    using Node::Node;
};

// Builds a node of the same kind as textNode with the given text (and its other fields);
// a non-text node yields a paragraph with the same id and metadata.
NodePtr withText(const NodePtr& node, const AttributedText& text);
// Indent of a text node, moved by delta and kept at 0 or more; other nodes unchanged.
NodePtr withIndent(const NodePtr& node, int indent);

}  // namespace skerrow::kit
