#include "core/editor/model/document.h"

#include <QSet>
#include <algorithm>
#include <utility>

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

namespace {

// Labels run from 0 to kLabelEnd; a fresh document spreads them evenly over it, so a
// gap holds about 2^63 / n insertions before anything is relabelled.
constexpr quint64 kLabelEnd = quint64(1) << 62;
// A gap narrower than this per node is relabelled more widely.
constexpr quint64 kMinSpacing = 1 << 10;

}  // namespace

Document::Document(std::vector<NodePtr> nodes) {
    QSet<QString> seen;
    for (const auto& n : nodes) {
        if (!n) throw ArgumentError(QStringLiteral("null node"));
        if (seen.contains(n->id())) throw ArgumentError(QStringLiteral("duplicate node id ") + n->id());
        seen.insert(n->id());
    }
    nodes_ = std::move(nodes);
    labelAll();
}

void Document::labelAll() {
    index_.clear();
    index_.reserve(qsizetype(nodes_.size()));
    labels_.resize(nodes_.size());
    const quint64 step = kLabelEnd / (quint64(nodes_.size()) + 1);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        labels_[i] = step * (i + 1);
        index_.insert(nodes_[i]->id(), labels_[i]);
    }
}

void Document::labelRange(int first, int last) {
    const int n = nodeCount();
    // Widen the window [lo, hi) around the new nodes until the labels bounding it leave
    // room enough for every node inside.
    int lo = first, hi = last;
    int reach = 8;
    while (true) {
        const quint64 left = lo > 0 ? labels_[std::size_t(lo - 1)] : 0;
        const quint64 right = hi < n ? labels_[std::size_t(hi)] : kLabelEnd;
        const quint64 count = quint64(hi - lo) + 1;
        if (right > left && (right - left) / count >= kMinSpacing) {
            const quint64 step = (right - left) / count;
            for (int i = lo; i < hi; ++i) {
                const quint64 label = left + step * quint64(i - lo + 1);
                labels_[std::size_t(i)] = label;
                index_.insert(nodes_[std::size_t(i)]->id(), label);
            }
            return;
        }
        if (lo == 0 && hi == n) {
            labelAll();  // not reached below 2^52 nodes, kept for safety
            return;
        }
        lo = std::max(0, lo - reach);
        hi = std::min(n, hi + reach);
        reach *= 2;
    }
}

NodePtr Document::nodeAt(int index) const {
    if (index < 0 || index >= nodeCount()) return nullptr;
    return nodes_[std::size_t(index)];
}

int Document::indexOf(const QString& id) const {
    const auto it = index_.constFind(id);
    if (it == index_.cend()) return -1;
    const auto at = std::lower_bound(labels_.begin(), labels_.end(), *it);
    if (at == labels_.end() || *at != *it) return -1;
    return int(at - labels_.begin());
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

void Document::checkNewIds(const std::vector<NodePtr>& nodes) const {
    QSet<QString> seen;
    for (const auto& n : nodes) {
        if (!n) throw ArgumentError(QStringLiteral("null node"));
        if (index_.contains(n->id()) || (nodes.size() > 1 && seen.contains(n->id())))
            throw ArgumentError(QStringLiteral("duplicate node id ") + n->id());
        if (nodes.size() > 1) seen.insert(n->id());
    }
}

void Document::doInsert(int index, std::vector<NodePtr> nodes) {
    if (nodes.empty()) return;
    const int count = int(nodes.size());
    nodes_.insert(nodes_.begin() + index, nodes.begin(), nodes.end());
    labels_.insert(labels_.begin() + index, std::size_t(count), 0);
    labelRange(index, index + count);
    // Written down before anyone hears, so that a listener's own edits come after it.
    if (journalDepth_ > 0) journal({DocumentEdit::Kind::insert, index, 0, nodes});
    for (const auto& n : nodes) record(NodeChange::Type::inserted, n->id());
}

void Document::doRemove(int from, int to) {
    if (from >= to) return;
    std::vector<NodePtr> removed(nodes_.begin() + from, nodes_.begin() + to);
    nodes_.erase(nodes_.begin() + from, nodes_.begin() + to);
    labels_.erase(labels_.begin() + from, labels_.begin() + to);
    for (const auto& n : removed) index_.remove(n->id());
    if (journalDepth_ > 0) journal({DocumentEdit::Kind::remove, from, 0, removed});
    for (const auto& n : removed) record(NodeChange::Type::deleted, n->id());
}

void Document::doReplace(int index, NodePtr node) {
    NodePtr before = std::exchange(nodes_[std::size_t(index)], node);
    const QString id = node->id();
    if (journalDepth_ > 0) journal({DocumentEdit::Kind::replace, index, 0, {std::move(before), std::move(node)}});
    record(NodeChange::Type::replaced, id);
}

void Document::doMove(int from, int to) {
    if (from == to) return;
    NodePtr n = nodes_[std::size_t(from)];
    nodes_.erase(nodes_.begin() + from);
    labels_.erase(labels_.begin() + from);
    nodes_.insert(nodes_.begin() + to, n);
    labels_.insert(labels_.begin() + to, 0);
    labelRange(to, to + 1);
    if (journalDepth_ > 0) journal({DocumentEdit::Kind::move, from, to, {n}});
    record(NodeChange::Type::moved, n->id());
}

void Document::insertNode(int index, NodePtr node) {
    if (!node) throw ArgumentError(QStringLiteral("null node"));
    if (index < 0 || index > nodeCount()) throw ArgumentError(QStringLiteral("node index out of range"));
    checkNewIds({node});
    doInsert(index, {std::move(node)});
}

void Document::insertNodes(int index, std::vector<NodePtr> nodes) {
    if (index < 0 || index > nodeCount()) throw ArgumentError(QStringLiteral("node index out of range"));
    checkNewIds(nodes);
    DocumentBatch batch(*this);
    doInsert(index, std::move(nodes));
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
    doReplace(i, std::move(node));
}

void Document::deleteNode(const QString& id) {
    const int i = indexOf(id);
    if (i < 0) throw ArgumentError(QStringLiteral("unknown node id ") + id);
    doRemove(i, i + 1);
}

void Document::deleteNodes(int from, int to) {
    if (from < 0 || to > nodeCount() || from > to) throw ArgumentError(QStringLiteral("node range out of range"));
    DocumentBatch batch(*this);
    doRemove(from, to);
}

void Document::moveNode(const QString& id, int newIndex) {
    const int i = indexOf(id);
    if (i < 0) throw ArgumentError(QStringLiteral("unknown node id ") + id);
    if (newIndex < 0 || newIndex >= nodeCount()) throw ArgumentError(QStringLiteral("node index out of range"));
    doMove(i, newIndex);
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
    if (journalDepth_ > 0) {
        journal({DocumentEdit::Kind::remove, 0, 0, nodes_});
        journal({DocumentEdit::Kind::insert, 0, 0, nodes});
    }
    std::vector<NodePtr> old = std::move(nodes_);
    nodes_ = std::move(nodes);
    labelAll();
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

void Document::journal(DocumentEdit edit) {
    // Typing replaces one node again and again: consecutive replacements of it are one step.
    if (edit.kind == DocumentEdit::Kind::replace && !journal_.empty()) {
        DocumentEdit& last = journal_.back();
        if (last.kind == DocumentEdit::Kind::replace && last.index == edit.index && last.nodes[1] == edit.nodes[0]) {
            last.nodes[1] = std::move(edit.nodes[1]);
            return;
        }
    }
    journal_.push_back(std::move(edit));
}

void Document::openJournal() { ++journalDepth_; }

EditJournal Document::takeJournal() {
    if (journalDepth_ == 0) return {};
    if (--journalDepth_ > 0) return {};
    return std::exchange(journal_, {});
}

namespace {

DocumentEdit inverseOf(const DocumentEdit& e) {
    switch (e.kind) {
    case DocumentEdit::Kind::insert: return {DocumentEdit::Kind::remove, e.index, 0, e.nodes};
    case DocumentEdit::Kind::remove: return {DocumentEdit::Kind::insert, e.index, 0, e.nodes};
    case DocumentEdit::Kind::replace: return {DocumentEdit::Kind::replace, e.index, 0, {e.nodes[1], e.nodes[0]}};
    case DocumentEdit::Kind::move: return {DocumentEdit::Kind::move, e.to, e.index, e.nodes};
    }
    return e;
}

}  // namespace

bool Document::canApply(const DocumentEdit& e) const {
    const int n = nodeCount();
    switch (e.kind) {
    case DocumentEdit::Kind::insert:
        if (e.index < 0 || e.index > n) return false;
        for (const auto& node : e.nodes)
            if (!node || index_.contains(node->id())) return false;
        return true;
    case DocumentEdit::Kind::remove:
        if (e.index < 0 || e.index + int(e.nodes.size()) > n) return false;
        for (std::size_t i = 0; i < e.nodes.size(); ++i)
            if (nodes_[std::size_t(e.index) + i] != e.nodes[i]) return false;
        return true;
    case DocumentEdit::Kind::replace:
        return e.index >= 0 && e.index < n && e.nodes.size() == 2 && e.nodes[1] && nodes_[std::size_t(e.index)] == e.nodes[0];
    case DocumentEdit::Kind::move:
        return e.index >= 0 && e.index < n && e.to >= 0 && e.to < n && e.nodes.size() == 1 &&
               nodes_[std::size_t(e.index)] == e.nodes[0];
    }
    return false;
}

void Document::apply(const DocumentEdit& e) {
    switch (e.kind) {
    case DocumentEdit::Kind::insert: doInsert(e.index, e.nodes); break;
    case DocumentEdit::Kind::remove: doRemove(e.index, e.index + int(e.nodes.size())); break;
    case DocumentEdit::Kind::replace: doReplace(e.index, e.nodes[1]); break;
    case DocumentEdit::Kind::move: doMove(e.index, e.to); break;
    }
}

void Document::applyAll(const std::vector<DocumentEdit>& edits) {
    DocumentBatch batch(*this);
    std::size_t done = 0;
    for (; done < edits.size(); ++done) {
        if (!canApply(edits[done])) break;
        apply(edits[done]);
    }
    if (done == edits.size()) return;
    // The document is not as the steps expect (changed behind the history's back): put
    // back what was applied and refuse, rather than damage it.
    while (done > 0) apply(inverseOf(edits[--done]));
    throw ArgumentError(QStringLiteral("the document no longer matches the edit history"));
}

void Document::revert(const EditJournal& steps) {
    std::vector<DocumentEdit> edits;
    edits.reserve(steps.size());
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) edits.push_back(inverseOf(*it));
    applyAll(edits);
}

void Document::replay(const EditJournal& steps) { applyAll(steps); }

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
