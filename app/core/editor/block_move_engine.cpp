#include "core/editor/block_move_engine.h"

#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/model/nodes.h"

#include <QUuid>
#include <algorithm>

namespace skerrow::rich {

namespace {

bool isVirtualId(const QString& id) { return id == kNoteHeaderNodeId || id == kNoteFooterNodeId; }

kit::DocumentPosition startOf(const kit::NodePtr& node) {
    return node->hasText() ? kit::DocumentPosition::text(node->id(), 0)
                           : kit::DocumentPosition::block(node->id(), kit::BlockEdge::upstream);
}

}  // namespace

std::vector<QString> BlockMoveEngine::getSelectedBodyNodeIds(const kit::Document& doc,
                                                             const kit::DocumentSelection& selection) {
    const int a = doc.indexOf(selection.base.nodeId), b = doc.indexOf(selection.extent.nodeId);
    std::vector<QString> out;
    if (a < 0 || b < 0) return out;
    for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        if (const kit::NodePtr n = doc.nodeAt(i); !isVirtualId(n->id())) out.push_back(n->id());
    return out;
}

int BlockMoveEngine::lastBodyNodeIndex(const kit::Document& doc) {
    for (int i = doc.nodeCount() - 1; i >= 0; --i)
        if (!isVirtualId(doc.nodeAt(i)->id())) return i;
    return -1;
}

bool BlockMoveEngine::moveBlocks(BlockMoveContext& ctx, const std::vector<QString>& ids, std::optional<int> direction,
                                 std::optional<int> targetIndex) {
    if (ids.empty() || direction.has_value() == targetIndex.has_value()) return false;
    if (direction && *direction != -1 && *direction != 1) return false;
    const kit::Document& doc = ctx.document();
    std::vector<int> indices;
    indices.reserve(ids.size());
    for (const QString& id : ids) {
        if (isVirtualId(id)) return false;
        const int i = doc.indexOf(id);
        if (i < 0) return false;
        indices.push_back(i);
    }
    std::sort(indices.begin(), indices.end());
    for (std::size_t k = 1; k < indices.size(); ++k)
        if (indices[k] != indices[k - 1] + 1) return false;  // a gap or a duplicate
    const int first = indices.front(), last = indices.back();
    int target = direction ? (*direction < 0 ? first - 1 : last + 2) : *targetIndex;
    const int lastBody = lastBodyNodeIndex(doc);
    if (lastBody < 0) return false;
    const int header = ctx.virtualHeaderOffset();

    // Run order in the document, whatever order the ids came in.
    std::vector<QString> run;
    run.reserve(indices.size());
    for (int i : indices) run.push_back(doc.nodeAt(i)->id());

    if (direction && *direction < 0 && target < header) return executeMove(ctx, run, header, header);
    const bool pastBottom = (direction && *direction > 0 && target > lastBody + 1) ||
                            (!direction && target >= lastBody + 1 && last == lastBody);
    if (pastBottom) return executeMove(ctx, run, lastBody + 2, lastBody + 1);
    if (target < header) return false;
    target = std::min(std::clamp(target, header, doc.nodeCount()), lastBody + 1);
    if (target >= first && target <= last + 1) return false;
    return executeMove(ctx, run, target, std::nullopt);
}

bool BlockMoveEngine::executeMove(BlockMoveContext& ctx, const std::vector<QString>& run, int target,
                                  std::optional<int> edgeParagraphAt) {
    kit::Document& doc = ctx.document();
    const std::optional<kit::DocumentSelection> selection = ctx.getCurrentSelection();
    std::optional<kit::DocumentPosition> extent;
    bool extentMoved = false;
    if (selection) {
        extent = selection->extent;
        extentMoved = std::find(run.begin(), run.end(), extent->nodeId) != run.end();
    }
    // Taken before the edge paragraph goes in, so that undo gives back the document as it
    // was and leaves no stray empty paragraph behind.
    ctx.pushHistorySnapshot(true, kTag);
    const int from = doc.indexOf(run.front());
    {
        kit::DocumentBatch batch(doc);
        if (edgeParagraphAt) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            doc.insertNode(std::clamp(*edgeParagraphAt, 0, doc.nodeCount()), kit::ParagraphNode::create(id, {}));
        }
        const int first = doc.indexOf(run.front());
        const int count = int(run.size());
        const int last = first + count - 1;
        const int at = target > last ? target - count : target;
        const auto place = [&](int k) {
            doc.moveNode(run[std::size_t(k)], std::clamp(at + k, 0, doc.nodeCount() - 1));
        };
        // Down: the run's tail goes first so that its head still stands where it was.
        if (at > first)
            for (int k = count - 1; k >= 0; --k) place(k);
        else
            for (int k = 0; k < count; ++k) place(k);
    }
    ctx.blocksMoved(run, from, doc.indexOf(run.front()));
    ctx.invalidateCaches();
    ctx.markDirtyAndSerialize(kTag);
    if (extentMoved)
        restoreSelectionKeepOffset(ctx, extent->nodeId, extent);
    else
        restoreSelectionToNode(ctx, run.front());
    ctx.ensureNodeVisible(run.front());
    ctx.refreshUI();
    return true;
}

void BlockMoveEngine::restoreSelectionToNode(BlockMoveContext& ctx, const QString& nodeId) {
    const kit::NodePtr node = ctx.document().nodeById(nodeId);
    if (!node) return;
    ctx.setSelection(kit::DocumentSelection::collapsed(startOf(node)));
}

void BlockMoveEngine::restoreSelectionKeepOffset(BlockMoveContext& ctx, const QString& nodeId,
                                                 const std::optional<kit::DocumentPosition>& old) {
    const kit::NodePtr node = ctx.document().nodeById(nodeId);
    if (!node) return;
    if (!node->hasText()) {
        ctx.setSelection(kit::DocumentSelection::collapsed(startOf(node)));
        return;
    }
    const int offset = old && old->isText() ? std::clamp(old->offset(), 0, node->text()->length()) : 0;
    ctx.setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), offset)));
}

}  // namespace skerrow::rich
