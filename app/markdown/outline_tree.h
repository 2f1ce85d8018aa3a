#pragma once

// The heading tree of a note's outline and its display rows: a heading's parent is the nearest
// earlier heading of a lower level; a row is indented by the heading's level, not by its depth
// in the tree. Views key their collapsed headings by offset, which is unique within one list.

#include "markdown/note_outline.h"
#include "utils/app_api.h"

#include <QSet>
#include <optional>
#include <vector>

namespace skerrow::markdown {

struct OutlineNode {
    OutlineItem item;
    std::vector<OutlineNode> children;
    int depth = 0;  // level - 1, clamped to 0..6
};

struct FlatRow {
    const OutlineNode* node = nullptr;  // into the tree the rows were made from
    int depth = 0;
    bool hasChildren() const { return node && !node->children.empty(); }
};

class SKERROW_APP_API OutlineHelper {
public:
    static std::vector<OutlineNode> buildTree(const std::vector<OutlineItem>& items);
    // Pre-order; a collapsed heading is listed, its descendants are not.
    static std::vector<FlatRow> flattenVisible(const std::vector<OutlineNode>& roots, const QSet<int>& collapsed);
    // The offsets of every heading that has children (what "Collapse All" collapses).
    static QSet<int> parentOffsets(const std::vector<OutlineNode>& roots);
    // The last heading at or before the offset; none before the first or for a negative offset.
    static std::optional<int> activeOffset(const std::vector<OutlineItem>& items, int currentOffset);
};

}  // namespace skerrow::markdown
