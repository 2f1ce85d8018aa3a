#include "markdown/outline_tree.h"

#include <algorithm>

namespace skerrow::markdown {

std::vector<OutlineNode> OutlineHelper::buildTree(const std::vector<OutlineItem>& items) {
    std::vector<OutlineNode> roots;
    // The open headings from a root down to the last one placed.
    std::vector<OutlineNode*> stack;
    for (const OutlineItem& item : items) {
        OutlineNode node{item, {}, std::max(0, std::min(item.level - 1, 6))};
        while (!stack.empty() && stack.back()->item.level >= item.level) stack.pop_back();
        std::vector<OutlineNode>& into = stack.empty() ? roots : stack.back()->children;
        // A list grows only once its last node has left the stack, so no pointer held there
        // moves (a moved node keeps its children's storage).
        into.push_back(std::move(node));
        stack.push_back(&into.back());
    }
    return roots;
}

namespace {

void flattenInto(const std::vector<OutlineNode>& nodes, const QSet<int>& collapsed, std::vector<FlatRow>& out) {
    for (const OutlineNode& n : nodes) {
        out.push_back({&n, n.depth});
        if (!collapsed.contains(n.item.offset)) flattenInto(n.children, collapsed, out);
    }
}

void parentsInto(const std::vector<OutlineNode>& nodes, QSet<int>& out) {
    for (const OutlineNode& n : nodes) {
        if (n.children.empty()) continue;
        out.insert(n.item.offset);
        parentsInto(n.children, out);
    }
}

}  // namespace

std::vector<FlatRow> OutlineHelper::flattenVisible(const std::vector<OutlineNode>& roots, const QSet<int>& collapsed) {
    std::vector<FlatRow> out;
    flattenInto(roots, collapsed, out);
    return out;
}

QSet<int> OutlineHelper::parentOffsets(const std::vector<OutlineNode>& roots) {
    QSet<int> out;
    parentsInto(roots, out);
    return out;
}

std::optional<int> OutlineHelper::activeOffset(const std::vector<OutlineItem>& items, int currentOffset) {
    if (currentOffset < 0) return std::nullopt;
    std::optional<int> active;
    for (const OutlineItem& item : items) {
        if (item.offset > currentOffset) break;
        active = item.offset;
    }
    return active;
}

}  // namespace skerrow::markdown
