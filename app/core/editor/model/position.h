#pragma once

// Positions inside a document: a text offset (with affinity) in a text node, or
// an edge of a non-text block. A selection is a base and an extent; its order in
// the document is answered by Document, which knows the node order.

#include <QString>
#include <optional>
#include <variant>

namespace skerrow::kit {

enum class TextAffinity : quint8 { upstream, downstream };
enum class BlockEdge : quint8 { upstream, downstream };

struct TextPosition {
    int offset = 0;
    TextAffinity affinity = TextAffinity::downstream;
    // Affinity only tells which line a caret at a soft wrap sits on; it is not part of identity.
    bool operator==(const TextPosition& o) const { return offset == o.offset; }
};

struct BlockPosition {
    BlockEdge edge = BlockEdge::upstream;
    bool operator==(const BlockPosition&) const = default;
};

using NodePosition = std::variant<TextPosition, BlockPosition>;

inline bool isTextPosition(const NodePosition& p) { return std::holds_alternative<TextPosition>(p); }
// The text offset, or -1 for a block position.
inline int textOffset(const NodePosition& p) {
    return isTextPosition(p) ? std::get<TextPosition>(p).offset : -1;
}

struct DocumentPosition {
    QString nodeId;
    NodePosition position = TextPosition{};

    static DocumentPosition text(const QString& id, int offset, TextAffinity affinity = TextAffinity::downstream) {
        return {id, TextPosition{offset, affinity}};
    }
    static DocumentPosition block(const QString& id, BlockEdge edge) { return {id, BlockPosition{edge}}; }

    bool isText() const { return isTextPosition(position); }
    int offset() const { return textOffset(position); }
    bool operator==(const DocumentPosition&) const = default;
};

struct DocumentSelection {
    DocumentPosition base;
    DocumentPosition extent;

    static DocumentSelection collapsed(const DocumentPosition& p) { return {p, p}; }
    bool isCollapsed() const { return base == extent; }
    bool withinOneNode() const { return base.nodeId == extent.nodeId; }
    bool operator==(const DocumentSelection&) const = default;
};

}  // namespace skerrow::kit
