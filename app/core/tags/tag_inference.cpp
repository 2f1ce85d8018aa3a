#include "core/tags/tag_inference.h"

#include "core/tags/tag_graph.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <deque>

namespace skerrow {

namespace {

const char* const kStateNames[] = {"pending", "active", "fading"};

InferredEdgeState parseEdgeState(const std::optional<QString>& text) {
    if (text == QLatin1String("active")) return InferredEdgeState::active;
    if (text == QLatin1String("fading")) return InferredEdgeState::fading;
    return InferredEdgeState::pending;
}

double log2Of(double x) { return std::log(x) / 0.6931471805599453; }

json::Value optText(const std::optional<QString>& text) {
    if (!text) return nullptr;
    return json::str(*text);
}

// An object member that must be an object when present.
const json::Object* objectMember(const json::Object& o, std::string_view key) { return json::optObject(o, key); }

OrderedMap<qint64> readCounts(const json::Object& cache, std::string_view key) {
    OrderedMap<qint64> out;
    if (const json::Object* o = objectMember(cache, key))
        for (const auto& m : *o) out.insert(json::toQString(m.key()), json::getIntTruncating(*o, m.key()));
    return out;
}

}  // namespace

QString inferredEdgeStateName(InferredEdgeState state) { return QLatin1String(kStateNames[int(state)]); }

QString tagPairKey(const QString& a, const QString& b) {
    return a < b ? a + QStringLiteral("::") + b : b + QStringLiteral("::") + a;
}

QString tagEdgeKey(const QString& child, const QString& parent) { return child + QStringLiteral("::") + parent; }

// ---- records ----

json::Object InferredEdge::toJson() const {
    json::Object o;
    o["parent_id"] = json::str(parentId);
    o["support"] = std::int64_t(support);
    o["child_total"] = std::int64_t(childTotal);
    o["parent_total"] = std::int64_t(parentTotal);
    o["contain"] = contain;
    o["reverse"] = reverse;
    o["asym"] = asym;
    o["lift"] = lift;
    o["score"] = score;
    o["state"] = kStateNames[int(state)];
    return o;
}

InferredEdge InferredEdge::fromJson(const json::Object& o) {
    InferredEdge e;
    e.parentId = json::stringOr(o, "parent_id", QString());
    e.support = json::optIntTruncating(o, "support").value_or(0);
    e.childTotal = json::optIntTruncating(o, "child_total").value_or(0);
    e.parentTotal = json::optIntTruncating(o, "parent_total").value_or(0);
    e.contain = json::optDouble(o, "contain").value_or(0);
    e.reverse = json::optDouble(o, "reverse").value_or(0);
    e.asym = json::optDouble(o, "asym").value_or(0);
    e.lift = json::optDouble(o, "lift").value_or(0);
    e.score = json::optDouble(o, "score").value_or(0);
    e.state = parseEdgeState(json::optString(o, "state"));
    return e;
}

json::Object TagInference::EdgeStateRecord::toJson() const {
    json::Object o;
    o["state"] = kStateNames[int(state)];
    o["consecutive_count"] = std::int64_t(consecutiveCount);
    o["last_transition_ms"] = std::int64_t(lastTransitionMs);
    return o;
}

TagInference::EdgeStateRecord TagInference::EdgeStateRecord::fromJson(const json::Object& o) {
    EdgeStateRecord r;
    r.state = parseEdgeState(json::optString(o, "state"));
    r.consecutiveCount = json::optIntTruncating(o, "consecutive_count").value_or(0);
    r.lastTransitionMs = json::optIntTruncating(o, "last_transition_ms").value_or(0);
    return r;
}

json::Object TagInference::PrimaryState::toJson() const {
    json::Object o;
    o["current"] = optText(current);
    o["pending"] = optText(pending);
    o["pending_count"] = std::int64_t(pendingCount);
    o["last_switch_ms"] = std::int64_t(lastSwitchMs);
    return o;
}

TagInference::PrimaryState TagInference::PrimaryState::fromJson(const json::Object& o) {
    PrimaryState s;
    s.current = json::optString(o, "current");
    s.pending = json::optString(o, "pending");
    s.pendingCount = json::optIntTruncating(o, "pending_count").value_or(0);
    s.lastSwitchMs = json::optIntTruncating(o, "last_switch_ms").value_or(0);
    return s;
}

// ---- counts ----

void TagInference::rebuildCounts(const NoteTagSets& notes) {
    tagCounts_.clear();
    coCounts_.clear();
    totalNotes_ = qint64(notes.size());
    QStringList sorted;
    for (const auto& [noteId, tags] : notes) {
        sorted = tags;
        sorted.sort();
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());  // a set: each tag once
        // Count in the note's own order so that tag counts keep first-seen order.
        QSet<QString> counted;
        for (const QString& t : tags)
            if (!counted.contains(t)) {
                counted.insert(t);
                ++tagCounts_[t];
            }
        for (int i = 0; i < sorted.size(); ++i)
            for (int j = i + 1; j < sorted.size(); ++j)
                ++coCounts_[sorted[i] + QStringLiteral("::") + sorted[j]];
    }
    buildNeighborIndex();
}

void TagInference::buildNeighborIndex() {
    neighbors_.clear();
    for (const auto& [key, count] : coCounts_) {
        if (count < 3) continue;
        const QStringList parts = key.split(QStringLiteral("::"));
        if (parts.size() != 2) continue;
        neighbors_[parts[0]].insert(parts[1]);
        neighbors_[parts[1]].insert(parts[0]);
    }
}

// ---- one run ----

bool TagInference::isSuppressed(const QString& edgeKey, qint64 pairCount) {
    const qint64* s = suppressed_.find(edgeKey);
    if (!s) return false;
    if (pairCount < *s + 3) return true;
    suppressed_.remove(edgeKey);
    return false;
}

QStringList TagInference::activeParents(const QString& child) const {
    QStringList out;
    if (const auto* list = inferredParents_.find(child))
        for (const auto& e : *list)
            if (e.state == InferredEdgeState::active) out.push_back(e.parentId);
    return out;
}

// Climbs from the starts through manual parents and active inferred edges of
// the previous run; true when the climb reaches target.
bool TagInference::climbReaches(const TagGraph& graph, const QStringList& starts, const QString& target) const {
    QSet<QString> visited;
    std::deque<QString> queue(starts.begin(), starts.end());
    while (!queue.empty()) {
        const QString id = queue.front();
        queue.pop_front();
        if (visited.contains(id)) continue;
        visited.insert(id);
        if (id == target) return true;
        if (const TagNode* n = graph.node(id))
            for (const QString& p : n->parents) queue.push_back(p);
        for (const QString& p : activeParents(id)) queue.push_back(p);
    }
    return false;
}

void TagInference::applyDamping(const QString& child, QList<InferredEdge>& edges, qint64 nowMs,
                                QSet<QString>& seen) {
    for (auto& e : edges) {
        const QString key = tagEdgeKey(child, e.parentId);
        seen.insert(key);
        EdgeStateRecord* r = records_.find(key);
        if (!r || r->state == InferredEdgeState::fading) {
            records_.insert(key, {InferredEdgeState::pending, 1, nowMs});
            e.state = InferredEdgeState::pending;
        } else if (r->state == InferredEdgeState::active) {
            e.state = InferredEdgeState::active;
        } else if (++r->consecutiveCount >= 2) {
            *r = {InferredEdgeState::active, 0, nowMs};
            e.state = InferredEdgeState::active;
        } else {
            e.state = InferredEdgeState::pending;
        }
    }
}

void TagInference::cleanupMissingEdges(const QSet<QString>& seen, qint64 nowMs) {
    records_.removeIf([&](const QString& key, EdgeStateRecord& r) {
        if (seen.contains(key)) return false;
        if (r.state == InferredEdgeState::active) {
            r.state = InferredEdgeState::fading;
            r.lastTransitionMs = nowMs;
            return false;
        }
        return true;
    });
}

void TagInference::recompute(const TagGraph& graph, qint64 nowMs) {
    if (totalNotes_ < kMinNotes) {
        inferredParents_.clear();
        ready_ = true;
        return;
    }
    const double total = double(totalNotes_);
    OrderedMap<QList<InferredEdge>> result;
    QSet<QString> seen;
    for (const auto& [child, childCount] : tagCounts_) {
        if (childCount < 5) continue;
        const TagNode* childNode = graph.node(child);
        if (!childNode || !childNode->isLive()) continue;
        const OrderedSet* neighbours = neighbors_.find(child);
        if (!neighbours) continue;

        QSet<QString> excluded;
        for (const QString& p : childNode->parents) {
            excluded.insert(p);
            // Manual ancestors, soft-deleted tags walked through.
            for (const QString& a : graph.getAncestors(p)) excluded.insert(a);
        }

        QList<InferredEdge> candidates;
        for (const QString& parent : *neighbours) {
            if (parent == child || excluded.contains(parent)) continue;
            const QString key = tagEdgeKey(child, parent);
            if (blocked_.contains(key)) continue;
            const qint64 k = coCount(child, parent);
            if (isSuppressed(key, k)) continue;
            const TagNode* parentNode = graph.node(parent);
            if (!parentNode || !parentNode->isLive()) continue;
            const qint64 parentCount = tagCounts_.value(parent, 0);
            if (parentCount == 0 || k < 3) continue;

            InferredEdge e;
            e.parentId = parent;
            e.support = k;
            e.childTotal = childCount;
            e.parentTotal = parentCount;
            e.contain = double(k + 1) / double(childCount + 2);
            e.reverse = double(k + 1) / double(parentCount + 2);
            e.asym = e.contain - e.reverse;
            if (e.contain < 0.6 || e.asym < 0.2) continue;
            e.lift = double(k) * total / (double(childCount) * double(parentCount));
            double liftFactor = std::clamp(e.lift, 0.0, 5.0) / 5.0;
            if (double(parentCount) / total > 0.7 && !allowedSuperParents_.contains(parent)) liftFactor *= 0.3;
            e.score = e.contain * e.asym * log2Of(double(k + 1)) * liftFactor;
            candidates.push_back(e);
        }
        if (candidates.isEmpty()) continue;

        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const InferredEdge& a, const InferredEdge& b) { return a.score > b.score; });
        if (candidates.size() > 2) candidates.resize(2);

        if (candidates.size() == 2) {
            // Transitive reduction: a candidate already reachable by another route goes.
            const QStringList manual = childNode->parents;
            const QStringList active = activeParents(child);
            bool drop[2] = {false, false};
            for (int i = 0; i < 2; ++i) {
                const QString& cand = candidates[i].parentId;
                QStringList starts;
                for (const QString& s : manual + QStringList{candidates[1 - i].parentId} + active)
                    if (s != cand) starts.push_back(s);
                drop[i] = climbReaches(graph, starts, cand);
            }
            QList<InferredEdge> kept;
            for (int i = 0; i < 2; ++i)
                if (!drop[i]) kept.push_back(candidates[i]);
            candidates = kept;
        }
        // Cycle filter: the child must not be reachable upwards from the candidate. (A named
        // capture: clang 14, which builds the fuzz targets, cannot capture a structured binding.)
        candidates.removeIf([&, &node = child](const InferredEdge& e) { return climbReaches(graph, {e.parentId}, node); });

        applyDamping(child, candidates, nowMs, seen);
        if (!candidates.isEmpty()) result.insert(child, candidates);
    }
    cleanupMissingEdges(seen, nowMs);
    inferredParents_ = std::move(result);
    updatePrimaryStates(graph, nowMs);
    ready_ = true;
}

void TagInference::updatePrimaryStates(const TagGraph& graph, qint64 nowMs) {
    for (const auto& [child, edges] : inferredParents_) {
        const InferredEdge* best = nullptr;
        for (const auto& e : edges)
            if (e.state == InferredEdgeState::active && e.score > 0 && (!best || e.score > best->score)) best = &e;
        const TagNode* n = graph.node(child);
        if (n && !n->parents.isEmpty()) continue;

        PrimaryState* s = primaryStates_.find(child);
        if (!s) {
            if (best) primaryStates_.insert(child, {std::nullopt, best->parentId, 1, 0});
            continue;
        }
        auto propose = [&](const QString& id) {
            if (s->pending == id) {
                if (++s->pendingCount >= 2) {
                    s->current = id;
                    s->pending.reset();
                    s->pendingCount = 0;
                    s->lastSwitchMs = nowMs;
                }
            } else {
                s->pending = id;
                s->pendingCount = 1;
            }
        };
        if (!best) {
            if (s->current) {
                s->current.reset();
                s->pending.reset();
                s->pendingCount = 0;
            }
        } else if (!s->current) {
            propose(best->parentId);
        } else if (*s->current == best->parentId) {
            s->pending.reset();
            s->pendingCount = 0;
        } else {
            double currentScore = 0;
            for (const auto& e : edges)
                if (e.parentId == *s->current) {
                    currentScore = e.score;
                    break;
                }
            if (best->score >= currentScore + 0.08 && nowMs - s->lastSwitchMs > kSwitchCooldownMs) {
                propose(best->parentId);
            } else {
                s->pending.reset();
                s->pendingCount = 0;
            }
        }
    }
    primaryStates_.removeIf([this](const QString& child, const PrimaryState&) {
        return !inferredParents_.contains(child);
    });
}

// ---- queries and verdicts ----

std::optional<QString> TagInference::inferredParent(const QString& child) const {
    if (const auto* list = inferredParents_.find(child))
        for (const auto& e : *list)
            if (e.state == InferredEdgeState::active) return e.parentId;
    return std::nullopt;
}

int TagInference::pendingCount() const {
    int n = 0;
    for (const auto& [child, list] : inferredParents_)
        for (const auto& e : list)
            if (e.state != InferredEdgeState::fading) ++n;
    return n;
}

std::optional<QString> TagInference::primaryCurrent(const QString& child) const {
    const PrimaryState* s = primaryStates_.find(child);
    return s ? s->current : std::nullopt;
}

std::optional<InferredEdgeState> TagInference::recordState(const QString& edgeKey) const {
    const EdgeStateRecord* r = records_.find(edgeKey);
    if (!r) return std::nullopt;
    return r->state;
}

void TagInference::blockEdge(const QString& child, const QString& parent) {
    const QString key = tagEdgeKey(child, parent);
    blocked_.insert(key);
    if (auto* list = inferredParents_.find(child)) {
        list->removeIf([&](const InferredEdge& e) { return e.parentId == parent; });
        if (list->isEmpty()) inferredParents_.remove(child);
    }
    records_.remove(key);
    if (PrimaryState* s = primaryStates_.find(child); s && s->current == parent) {
        s->current.reset();
        s->pending.reset();
        s->pendingCount = 0;
    }
}

void TagInference::forgetConfirmedEdge(const QString& child, const QString& parent) {
    const QString key = tagEdgeKey(child, parent);
    if (auto* list = inferredParents_.find(child)) {
        list->removeIf([&](const InferredEdge& e) { return e.parentId == parent; });
        if (list->isEmpty()) inferredParents_.remove(child);
    }
    suppressed_.remove(key);
    blocked_.remove(key);
    records_.remove(key);
    if (const PrimaryState* s = primaryStates_.find(child); s && s->current == parent) primaryStates_.remove(child);
}

void TagInference::forgetTag(const QString& tagId) {
    inferredParents_.remove(tagId);
    primaryStates_.remove(tagId);
    const QString head = tagId + QStringLiteral("::");
    const QString tail = QStringLiteral("::") + tagId;
    auto names = [&](const QString& key) { return key.startsWith(head) || key.endsWith(tail); };
    blocked_.removeIf(names);
    suppressed_.removeIf([&](const QString& key, qint64) { return names(key); });
    records_.removeIf([&](const QString& key, const EdgeStateRecord&) { return names(key); });
}

void TagInference::setGraphSets(OrderedSet blocked, OrderedMap<qint64> suppressed, OrderedSet allowed) {
    blocked_ = std::move(blocked);
    suppressed_ = std::move(suppressed);
    allowedSuperParents_ = std::move(allowed);
}

// ---- cache document ----

json::Object TagInference::exportCache() const {
    json::Object doc;
    doc["cache_version"] = 1;
    doc["total_notes"] = std::int64_t(totalNotes_);
    json::Object counts;
    counts.reserve(std::size_t(tagCounts_.size()));
    for (const auto& [k, v] : tagCounts_) counts[json::str(k)] = std::int64_t(v);
    doc["tag_counts"] = std::move(counts);
    json::Object co;
    co.reserve(std::size_t(coCounts_.size()));
    for (const auto& [k, v] : coCounts_) co[json::str(k)] = std::int64_t(v);
    doc["co_counts"] = std::move(co);
    json::Object inferred;
    for (const auto& [child, list] : inferredParents_) {
        json::Array a;
        for (const auto& e : list) a.emplace_back(e.toJson());
        inferred[json::str(child)] = std::move(a);
    }
    doc["inferred_parents"] = std::move(inferred);
    json::Object primary;
    for (const auto& [child, s] : primaryStates_) primary[json::str(child)] = s.toJson();
    doc["primary_states"] = std::move(primary);
    json::Object records;
    for (const auto& [key, r] : records_) records[json::str(key)] = r.toJson();
    doc["edge_state_records"] = std::move(records);
    return doc;
}

void TagInference::importCache(const json::Object& cache) {
    if (json::optIntTruncating(cache, "cache_version").value_or(0) <= 0) return;
    totalNotes_ = json::optIntTruncating(cache, "total_notes").value_or(0);
    tagCounts_ = readCounts(cache, "tag_counts");
    coCounts_ = readCounts(cache, "co_counts");
    buildNeighborIndex();

    OrderedMap<QList<InferredEdge>> inferred;
    if (const json::Object* o = objectMember(cache, "inferred_parents")) {
        for (const auto& m : *o) {
            QList<InferredEdge> list;
            if (!m.value().is_null()) {
                for (const auto& v : json::asArray(m.value(), m.key()))
                    if (v.is_object()) list.push_back(InferredEdge::fromJson(v.get_object()));
            }
            inferred.insert(json::toQString(m.key()), list);
        }
    }
    inferredParents_ = std::move(inferred);

    primaryStates_.clear();
    records_.clear();
    if (const json::Object* o = objectMember(cache, "primary_states"))
        for (const auto& m : *o)
            if (m.value().is_object())
                primaryStates_.insert(json::toQString(m.key()), PrimaryState::fromJson(m.value().get_object()));
    if (const json::Object* o = objectMember(cache, "edge_state_records"))
        for (const auto& m : *o)
            if (m.value().is_object())
                records_.insert(json::toQString(m.key()), EdgeStateRecord::fromJson(m.value().get_object()));
    ready_ = true;
}

}  // namespace skerrow
