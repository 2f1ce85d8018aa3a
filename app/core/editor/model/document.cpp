#include "core/editor/model/document.h"

#include <QSet>

#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::kit {

bool DocumentChangeLog::touches(const QString& nodeId) const {
    for (const auto& c : changes)
        if (c.nodeId == nodeId) return true;
    return false;
}

bool DocumentChangeLog::changesStructure() const {
    for (const auto& c : changes)
        if (c.type != NodeChange::Type::replaced) return true;
    return false;
}

Document::Document(std::vector<NodePtr> nodes) {
    QSet<QString> seen;
    for (const auto& n : nodes) {
        if (!n) throw ArgumentError(QStringLiteral("null node"));
        if (seen.contains(n->id())) throw ArgumentError(QStringLiteral("duplicate node id ") + n->id());
        seen.insert(n->id());
    }
    nodes_ = std::move(nodes);
}

NodePtr Document::nodeAt(int index) const {
    if (index < 0 || index >= nodeCount()) return nullptr;
    return nodes_[std::size_t(index)];
}

void Document::rebuildIndex() const {
    index_.clear();
    index_.reserve(qsizetype(nodes_.size()));
    for (int i = 0; i < nodeCount(); ++i) index_.insert(nodes_[std::size_t(i)]->id(), i);
    indexDirty_ = false;
}

int Document::indexOf(const QString& id) const {
    if (indexDirty_) rebuildIndex();
    return index_.value(id, -1);
}

NodePtr Document::nodeById(const QString& id) const { return nodeAt(indexOf(id)); }
NodePtr Document::nodeBefore(const QString& id) const {
    const int i = indexOf(id);
    return i > 0 ? nodeAt(i - 1) : nullptr;
}
NodePtr Document::nodeAfter(const QString& id) const {
    const int i = indexOf(id);
    return i >= 0 ? nodeAt(i + 1) : nullptr;
}

void Document::insertNode(int index, NodePtr node) {
    if (!node) throw ArgumentError(QStringLiteral("null node"));
    if (index < 0 || index > nodeCount()) throw ArgumentError(QStringLiteral("node index out of range"));
    if (indexOf(node->id()) >= 0) throw ArgumentError(QStringLiteral("duplicate node id ") + node->id());
    const QString id = node->id();
    nodes_.insert(nodes_.begin() + index, std::move(node));
    indexDirty_ = true;
    record(NodeChange::Type::inserted, id);
}

void Document::insertNodeAfter(const QString& existingId, NodePtr node) {
    const int i = indexOf(existingId);
    if (i < 0) throw ArgumentError(QStringLiteral("unknown node id ") + existingId);
    insertNode(i + 1, std::move(node));
}

void Document::replaceNode(NodePtr node) {
    if (!node) throw ArgumentError(QStringLiteral("null node"));
    const int i = indexOf(node->id());
    if (i < 0) throw ArgumentError(QStringLiteral("unknown node id ") + node->id());
    if (nodes_[std::size_t(i)] == node) return;
    const QString id = node->id();
    nodes_[std::size_t(i)] = std::move(node);
    record(NodeChange::Type::replaced, id);
}

void Document::deleteNode(const QString& id) {
    const int i = indexOf(id);
    if (i < 0) throw ArgumentError(QStringLiteral("unknown node id ") + id);
    nodes_.erase(nodes_.begin() + i);
    indexDirty_ = true;
    record(NodeChange::Type::deleted, id);
}

void Document::moveNode(const QString& id, int newIndex) {
    const int i = indexOf(id);
    if (i < 0) throw ArgumentError(QStringLiteral("unknown node id ") + id);
    if (newIndex < 0 || newIndex >= nodeCount()) throw ArgumentError(QStringLiteral("node index out of range"));
    if (i == newIndex) return;
    NodePtr n = nodes_[std::size_t(i)];
    nodes_.erase(nodes_.begin() + i);
    nodes_.insert(nodes_.begin() + newIndex, std::move(n));
    indexDirty_ = true;
    record(NodeChange::Type::moved, id);
}

void Document::resetNodes(std::vector<NodePtr> nodes) {
    QHash<QString, NodePtr> before;
    for (const auto& n : nodes_) before.insert(n->id(), n);
    QSet<QString> seen;
    for (const auto& n : nodes) {
        if (!n) throw ArgumentError(QStringLiteral("null node"));
        if (seen.contains(n->id())) throw ArgumentError(QStringLiteral("duplicate node id ") + n->id());
        seen.insert(n->id());
    }
    std::vector<NodePtr> old = std::move(nodes_);
    nodes_ = std::move(nodes);
    indexDirty_ = true;
    DocumentBatch batch(*this);
    for (const auto& n : old)
        if (!seen.contains(n->id())) record(NodeChange::Type::deleted, n->id());
    bool sameOrder = old.size() == nodes_.size();
    for (std::size_t i = 0; sameOrder && i < old.size(); ++i) sameOrder = old[i]->id() == nodes_[i]->id();
    for (const auto& n : nodes_) {
        const NodePtr prev = before.value(n->id());
        if (!prev)
            record(NodeChange::Type::inserted, n->id());
        else if (prev != n)
            record(NodeChange::Type::replaced, n->id());
        if (prev && !sameOrder) record(NodeChange::Type::moved, n->id());
    }
}

void Document::record(NodeChange::Type type, const QString& id) {
    pending_.changes.push_back({type, id});
    if (batchDepth_ == 0) flush();
}

void Document::beginBatch() { ++batchDepth_; }

void Document::endBatch() {
    if (batchDepth_ == 0) return;
    if (--batchDepth_ == 0) flush();
}

void Document::flush() {
    if (pending_.isEmpty()) return;
    DocumentChangeLog log = std::move(pending_);
    pending_ = {};
    // A listener may remove itself or others while being told: iterate over a copy.
    const auto listeners = listeners_;
    for (const auto& [id, l] : listeners)
        if (listeners_.contains(id)) l(log);
}

Document::ListenerId Document::addListener(Listener listener) {
    const ListenerId id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Document::removeListener(ListenerId id) { listeners_.erase(id); }

int Document::compare(const DocumentPosition& a, const DocumentPosition& b) const {
    int ia = indexOf(a.nodeId), ib = indexOf(b.nodeId);
    if (ia < 0) ia = nodeCount();
    if (ib < 0) ib = nodeCount();
    if (ia != ib) return ia < ib ? -1 : 1;
    auto rank = [](const NodePosition& p) -> int {
        if (const auto* t = std::get_if<TextPosition>(&p)) return t->offset;
        return std::get<BlockPosition>(p).edge == BlockEdge::upstream ? -1 : 1 << 30;
    };
    const int ra = rank(a.position), rb = rank(b.position);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

SelectionRange Document::ordered(const DocumentSelection& s) const {
    if (compare(s.base, s.extent) <= 0) return {s.base, s.extent};
    return {s.extent, s.base};
}

std::optional<DocumentPosition> Document::clamp(const DocumentPosition& p) const {
    const NodePtr n = nodeById(p.nodeId);
    if (!n) return std::nullopt;
    if (const auto* t = n->text()) {
        if (const auto* tp = std::get_if<TextPosition>(&p.position))
            return DocumentPosition::text(n->id(), std::clamp(tp->offset, 0, t->length()), tp->affinity);
        const bool down = std::get<BlockPosition>(p.position).edge == BlockEdge::downstream;
        return DocumentPosition::text(n->id(), down ? t->length() : 0);
    }
    if (std::holds_alternative<BlockPosition>(p.position)) return p;
    return DocumentPosition::block(n->id(), std::get<TextPosition>(p.position).offset > 0 ? BlockEdge::downstream
                                                                                           : BlockEdge::upstream);
}

std::optional<DocumentSelection> Document::clamp(const DocumentSelection& s) const {
    auto b = clamp(s.base), e = clamp(s.extent);
    if (!b || !e) return std::nullopt;
    return DocumentSelection{*b, *e};
}

DocumentPosition Document::beginningOf(const NodePtr& node) const {
    if (node->hasText()) return DocumentPosition::text(node->id(), 0);
    return DocumentPosition::block(node->id(), BlockEdge::upstream);
}

DocumentPosition Document::endOf(const NodePtr& node) const {
    if (const auto* t = node->text()) return DocumentPosition::text(node->id(), t->length());
    return DocumentPosition::block(node->id(), BlockEdge::downstream);
}

}  // namespace skerrow::kit
