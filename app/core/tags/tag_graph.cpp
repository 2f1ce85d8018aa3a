#include "core/tags/tag_graph.h"

#include <QSet>
#include <deque>
#include <functional>

namespace skerrow {

namespace {

QStringList breadthFirstOver(const QString& start, const std::function<QStringList(const QString&)>& next) {
    QStringList result;
    QSet<QString> seen;
    std::deque<QString> queue;
    for (const QString& id : next(start)) queue.push_back(id);
    while (!queue.empty()) {
        const QString id = queue.front();
        queue.pop_front();
        if (seen.contains(id)) continue;
        seen.insert(id);
        result.push_back(id);
        for (const QString& n : next(id)) queue.push_back(n);
    }
    return result;
}

}  // namespace

const CycleCheckResult& CycleCheckResult::none() {
    static const CycleCheckResult result;
    return result;
}

QString CycleCheckResult::toString() const {
    if (!hasCycle) return QStringLiteral("No cycle");
    return QStringLiteral("Cycle detected: ") + path.join(QStringLiteral(" \u2192 "));
}

// ---- document ----

TagGraph TagGraph::fromJson(const json::Object& doc) {
    TagGraph g;
    const qint64 version = json::optIntTruncating(doc, "version").value_or(1);
    if (const json::Object* tags = json::optObject(doc, "tags")) {
        for (const auto& m : *tags) {
            if (!m.value().is_object()) continue;
            TagNode n = TagNode::fromJson(m.value().get_object());
            // The member's key is where the node lives; the node's id follows it so
            // that the next save writes it under the same key.
            const QString key = json::toQString(m.key());
            n.tagId = key;
            const int i = g.indexOf(key);
            if (i >= 0) {
                g.nodes_[std::size_t(i)] = std::move(n);
            } else {
                g.nodeIndex_.insert(key, int(g.nodes_.size()));
                g.nodes_.push_back(std::move(n));
            }
        }
    }
    if (version <= 2) return g;

    OrderedSet blocked;
    if (const json::Array* a = json::optArray(doc, "blocked_edges"))
        for (const auto& v : *a)
            if (v.is_string()) blocked.insert(json::toQString(v.get_string()));
    OrderedMap<qint64> suppressed;
    if (const json::Object* s = json::optObject(doc, "suppressed_edges"))
        for (const auto& m : *s) suppressed.insert(json::toQString(m.key()), json::getIntTruncating(*s, m.key()));
    OrderedSet allowed;
    if (const json::Array* a = json::optArray(doc, "allowed_super_parents"))
        for (const auto& v : *a)
            if (v.is_string()) allowed.insert(json::toQString(v.get_string()));
    g.inference_.setGraphSets(std::move(blocked), std::move(suppressed), std::move(allowed));
    return g;
}

json::Object TagGraph::toJson() const {
    json::Object doc;
    doc["version"] = kDocumentVersion;
    json::Object tags;
    tags.reserve(nodes_.size());
    // The key is the id the node is stored under; keep the node's own id in step.
    for (const auto& n : nodes_) tags[json::str(n.tagId)] = n.toJson();
    doc["tags"] = std::move(tags);
    if (!inference_.blockedEdges().isEmpty()) {
        json::Array a;
        for (const QString& k : inference_.blockedEdges()) a.emplace_back(json::str(k));
        doc["blocked_edges"] = std::move(a);
    }
    if (!inference_.suppressedEdges().isEmpty()) {
        json::Object o;
        for (const auto& [k, v] : inference_.suppressedEdges()) o[json::str(k)] = std::int64_t(v);
        doc["suppressed_edges"] = std::move(o);
    }
    if (!inference_.allowedSuperParents().isEmpty()) {
        json::Array a;
        for (const QString& k : inference_.allowedSuperParents()) a.emplace_back(json::str(k));
        doc["allowed_super_parents"] = std::move(a);
    }
    doc["inference_version"] = 1;
    return doc;
}

// ---- membership ----

int TagGraph::indexOf(const QString& tagId) const { return nodeIndex_.value(tagId, -1); }

void TagGraph::reindexNodes() {
    nodeIndex_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i) nodeIndex_.insert(nodes_[i].tagId, int(i));
}

const TagNode* TagGraph::node(const QString& tagId) const {
    const int i = indexOf(tagId);
    return i < 0 ? nullptr : &nodes_[std::size_t(i)];
}

void TagGraph::addTag(const TagNode& n) {
    const int i = indexOf(n.tagId);
    if (i >= 0) {
        nodes_[std::size_t(i)] = n;
    } else {
        nodeIndex_.insert(n.tagId, int(nodes_.size()));
        nodes_.push_back(n);
    }
    rebuildEffectiveIndex();
}

void TagGraph::updateNode(const QString& tagId, const TagNode& n) {
    const int i = indexOf(tagId);
    if (i < 0) return;
    nodes_[std::size_t(i)] = n;
    nodes_[std::size_t(i)].tagId = tagId;  // the node stays under its key
}

void TagGraph::removeTag(const QString& tagId) {
    const int i = indexOf(tagId);
    if (i >= 0) {
        nodes_.erase(nodes_.begin() + i);
        reindexNodes();
    }
    for (auto& n : nodes_) n.parents.removeOne(tagId);
    inference_.forgetTag(tagId);
    rebuildEffectiveIndex();
}

void TagGraph::softDeleteTag(const QString& tagId, qint64 nowMs) {
    const int i = indexOf(tagId);
    if (i < 0 || !nodes_[std::size_t(i)].isLive()) return;
    nodes_[std::size_t(i)] = nodes_[std::size_t(i)].copyWith({.deletedAt = nowMs});
    rebuildEffectiveIndex();
}

void TagGraph::restoreTag(const QString& tagId) {
    const int i = indexOf(tagId);
    if (i < 0 || nodes_[std::size_t(i)].isLive()) return;
    nodes_[std::size_t(i)] = nodes_[std::size_t(i)].copyWith({.clearDeletedAt = true});
    rebuildEffectiveIndex();
}

void TagGraph::permanentlyDeleteTag(const QString& tagId) {
    const TagNode* n = node(tagId);
    if (!n || n->isLive()) return;
    removeTag(tagId);
}

void TagGraph::emptyRecycleBin() {
    for (const QString& id : deletedTagIds()) removeTag(id);
}

QList<TagNode> TagGraph::nodes() const {
    QList<TagNode> out;
    for (const auto& n : nodes_)
        if (n.isLive()) out.push_back(n);
    return out;
}

QStringList TagGraph::tagIds() const {
    QStringList out;
    for (const auto& n : nodes_)
        if (n.isLive()) out.push_back(n.tagId);
    return out;
}

QList<TagNode> TagGraph::deletedNodes() const {
    QList<TagNode> out;
    for (const auto& n : nodes_)
        if (!n.isLive()) out.push_back(n);
    return out;
}

QStringList TagGraph::deletedTagIds() const {
    QStringList out;
    for (const auto& n : nodes_)
        if (!n.isLive()) out.push_back(n.tagId);
    return out;
}

// ---- manual hierarchy ----

std::optional<QString> TagGraph::addParent(const QString& child, const QString& parent) {
    const int ci = indexOf(child);
    if (ci < 0) return QStringLiteral("Child tag not found: ") + child;
    if (indexOf(parent) < 0) return QStringLiteral("Parent tag not found: ") + parent;
    if (nodes_[std::size_t(ci)].parents.contains(parent)) return std::nullopt;
    const CycleCheckResult cycle = wouldCreateCycle(child, parent);
    if (cycle.hasCycle) return cycle.toString();
    nodes_[std::size_t(ci)].parents.prepend(parent);
    rebuildEffectiveIndex();
    return std::nullopt;
}

void TagGraph::removeParent(const QString& child, const QString& parent) {
    const int ci = indexOf(child);
    if (ci < 0) return;
    nodes_[std::size_t(ci)].parents.removeOne(parent);
    rebuildEffectiveIndex();
}

QHash<QString, QStringList> TagGraph::childrenMap() const {
    QHash<QString, QStringList> map;
    for (const auto& n : nodes_) {
        if (!n.isLive()) continue;
        QSet<QString> listed;  // a parent named twice still lists the child once
        for (const QString& p : n.parents)
            if (!listed.contains(p)) {
                listed.insert(p);
                map[p].push_back(n.tagId);
            }
    }
    return map;
}

QStringList TagGraph::getChildren(const QString& tagId) const {
    QStringList out;
    for (const auto& n : nodes_)
        if (n.isLive() && n.parents.contains(tagId)) out.push_back(n.tagId);
    return out;
}

QStringList TagGraph::getDescendants(const QString& tagId) const {
    const auto children = childrenMap();
    return breadthFirstOver(tagId, [&](const QString& id) { return children.value(id); });
}

QStringList TagGraph::getAncestors(const QString& tagId) const {
    if (!node(tagId)) return {};
    return breadthFirstOver(tagId, [&](const QString& id) {
        const TagNode* n = node(id);
        return n ? n->parents : QStringList();
    });
}

std::optional<QStringList> TagGraph::findPath(const QString& from, const QString& to) const {
    if (from == to) return QStringList{from};
    const auto children = childrenMap();
    std::deque<QStringList> queue{{from}};
    QSet<QString> expanded;
    while (!queue.empty()) {
        QStringList path = std::move(queue.front());
        queue.pop_front();
        const QString last = path.back();
        if (expanded.contains(last)) continue;
        expanded.insert(last);
        for (const QString& c : children.value(last)) {
            QStringList next = path;
            next.push_back(c);
            if (c == to) return next;
            queue.push_back(std::move(next));
        }
    }
    return std::nullopt;
}

CycleCheckResult TagGraph::wouldCreateCycle(const QString& child, const QString& parent) const {
    if (child == parent) return {true, {child, parent}};
    if (getDescendants(child).contains(parent)) {
        if (auto path = findPath(child, parent)) {
            path->push_back(child);
            return {true, *path};
        }
        return {true, {child, QStringLiteral("..."), parent, child}};
    }
    return CycleCheckResult::none();
}

CycleCheckResult TagGraph::validateNoCycles() const {
    const auto children = childrenMap();
    QSet<QString> visited;
    QSet<QString> onPath;
    QStringList path;
    std::optional<QStringList> found;
    // Iterative depth-first search: a deep chain must not exhaust the stack.
    struct Frame {
        QString id;
        int next = 0;
    };
    for (const auto& start : nodes_) {
        if (visited.contains(start.tagId)) continue;
        std::vector<Frame> stack{{start.tagId}};
        visited.insert(start.tagId);
        onPath.insert(start.tagId);
        path.push_back(start.tagId);
        while (!stack.empty()) {
            Frame& top = stack.back();
            const QStringList& kids = children[top.id];
            if (top.next < kids.size()) {
                const QString c = kids[top.next++];
                if (onPath.contains(c)) {
                    QStringList cycle = path;
                    cycle.push_back(c);
                    return {true, cycle};
                }
                if (visited.contains(c)) continue;
                visited.insert(c);
                onPath.insert(c);
                path.push_back(c);
                stack.push_back({c});
            } else {
                onPath.remove(top.id);
                path.pop_back();
                stack.pop_back();
            }
        }
    }
    return CycleCheckResult::none();
}

void TagGraph::reorderSiblings(const QStringList& orderedIds) {
    for (int i = 0; i < orderedIds.size(); ++i) {
        const int ni = indexOf(orderedIds[i]);
        if (ni < 0) continue;
        nodes_[std::size_t(ni)] = nodes_[std::size_t(ni)].copyWith({.sortOrder = 100 * qint64(i + 1)});
    }
}

// ---- effective hierarchy ----

std::optional<QString> TagGraph::getEffectiveParent(const QString& tagId) const {
    const TagNode* n = node(tagId);
    if (!n || !n->isLive()) return std::nullopt;
    if (!n->parents.isEmpty()) return n->parents.front();
    if (!inference_.isReady()) return std::nullopt;
    auto isLive = [this](const QString& id) {
        const TagNode* p = node(id);
        return p && p->isLive();
    };
    if (auto current = inference_.primaryCurrent(tagId); current && isLive(*current)) return current;
    for (const auto& e : inference_.edges(tagId))
        if ((e.state == InferredEdgeState::active || e.state == InferredEdgeState::pending) && isLive(e.parentId))
            return e.parentId;
    return std::nullopt;
}

void TagGraph::rebuildEffectiveIndex() {
    effectiveChildren_.clear();
    effectiveRoots_.clear();
    for (const auto& n : nodes_) {
        if (!n.isLive()) continue;
        if (auto p = getEffectiveParent(n.tagId))
            effectiveChildren_[*p].push_back(n.tagId);
        else
            effectiveRoots_.push_back(n.tagId);
    }
    effectiveIndexBuilt_ = true;
}

QStringList TagGraph::getEffectiveChildren(const QString& tagId) const {
    if (effectiveIndexBuilt_) return effectiveChildren_.value(tagId);
    QStringList out;
    for (const auto& n : nodes_)
        if (n.isLive() && getEffectiveParent(n.tagId) == tagId) out.push_back(n.tagId);
    return out;
}

QStringList TagGraph::getRoots() const {
    if (effectiveIndexBuilt_) return effectiveRoots_;
    QStringList out;
    for (const auto& n : nodes_)
        if (n.isLive() && !getEffectiveParent(n.tagId)) out.push_back(n.tagId);
    return out;
}

QStringList TagGraph::getEffectiveAncestors(const QString& tagId) const {
    QStringList result;
    QSet<QString> walked{tagId};
    QString current = tagId;
    while (auto p = getEffectiveParent(current)) {
        result.push_back(*p);
        if (walked.contains(*p)) break;
        walked.insert(*p);
        current = *p;
    }
    return result;
}

QStringList TagGraph::getEffectiveDescendants(const QString& tagId) const {
    return breadthFirstOver(tagId, [this](const QString& id) { return getEffectiveChildren(id); });
}

// ---- inference ----

void TagGraph::recomputeInference(qint64 nowMs) {
    inference_.recompute(*this, nowMs);
    rebuildEffectiveIndex();
}

void TagGraph::blockEdge(const QString& child, const QString& parent) {
    inference_.blockEdge(child, parent);
    rebuildEffectiveIndex();
}

void TagGraph::confirmInferredEdge(const QString& child, const QString& parent) {
    const int ci = indexOf(child);
    if (ci < 0) return;
    if (!nodes_[std::size_t(ci)].parents.contains(parent)) nodes_[std::size_t(ci)].parents.prepend(parent);
    inference_.forgetConfirmedEdge(child, parent);
    rebuildEffectiveIndex();
}

void TagGraph::importInferenceCache(const json::Object& cache) {
    inference_.importCache(cache);
    rebuildEffectiveIndex();
}

}  // namespace skerrow
