#pragma once

// Parents inferred from how tags occur together on notes. When most notes that
// carry tag T also carry P, while P also occurs widely without T, P is proposed
// as a parent of T. Runs are damped: an edge becomes active in the second run
// that finds it, fades for one run before it goes, and the inferred primary
// parent changes only after two runs agree and a week has passed.
//
// The tag graph owns one of these and forwards its inference operations to it.

#include "utils/ordered_map.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {

class TagGraph;

enum class InferredEdgeState { pending, active, fading };
QString inferredEdgeStateName(InferredEdgeState state);

struct InferredEdge {
    QString parentId;
    qint64 support = 0;
    qint64 childTotal = 0;
    qint64 parentTotal = 0;
    double contain = 0;
    double reverse = 0;
    double asym = 0;
    double lift = 0;
    double score = 0;
    InferredEdgeState state = InferredEdgeState::pending;

    json::Object toJson() const;
    static InferredEdge fromJson(const json::Object& json);
};

// Note id and the set of that note's tag ids, for every note with a tag.
using NoteTagSets = std::vector<std::pair<QString, QStringList>>;

// "a::b" with the ids in ascending order of their code units.
QString tagPairKey(const QString& a, const QString& b);
// "child::parent".
QString tagEdgeKey(const QString& child, const QString& parent);

class TagInference {
public:
    static constexpr int kMinNotes = 10;
    static constexpr qint64 kSwitchCooldownMs = 604'800'000;  // 7 days

    void rebuildCounts(const NoteTagSets& notes);
    void recompute(const TagGraph& graph, qint64 nowMs);

    QList<InferredEdge> edges(const QString& child) const { return inferredParents_.value(child); }
    std::optional<QString> inferredParent(const QString& child) const;
    int pendingCount() const;
    // The inferred primary parent in force for a child, if any.
    std::optional<QString> primaryCurrent(const QString& child) const;
    bool isReady() const { return ready_; }

    void blockEdge(const QString& child, const QString& parent);
    // The inference half of confirming an edge; the graph makes the parent manual.
    void forgetConfirmedEdge(const QString& child, const QString& parent);
    // Drops what names a tag removed for good.
    void forgetTag(const QString& tagId);

    json::Object exportCache() const;
    // TypeError when a member has the wrong kind of value; members replaced before stay.
    void importCache(const json::Object& cache);

    // Members of the graph document.
    const OrderedSet& blockedEdges() const { return blocked_; }
    const OrderedMap<qint64>& suppressedEdges() const { return suppressed_; }
    const OrderedSet& allowedSuperParents() const { return allowedSuperParents_; }
    void setGraphSets(OrderedSet blocked, OrderedMap<qint64> suppressed, OrderedSet allowed);

    const OrderedMap<qint64>& tagCounts() const { return tagCounts_; }
    const OrderedMap<qint64>& coCounts() const { return coCounts_; }
    qint64 totalNotes() const { return totalNotes_; }
    qint64 coCount(const QString& a, const QString& b) const { return coCounts_.value(tagPairKey(a, b), 0); }
    // True when an edge record exists for the key (tests of the damping).
    std::optional<InferredEdgeState> recordState(const QString& edgeKey) const;

private:
    struct EdgeStateRecord {
        InferredEdgeState state = InferredEdgeState::pending;
        qint64 consecutiveCount = 0;
        qint64 lastTransitionMs = 0;
        json::Object toJson() const;
        static EdgeStateRecord fromJson(const json::Object& json);
    };
    struct PrimaryState {
        std::optional<QString> current;
        std::optional<QString> pending;
        qint64 pendingCount = 0;
        qint64 lastSwitchMs = 0;
        json::Object toJson() const;
        static PrimaryState fromJson(const json::Object& json);
    };

    void buildNeighborIndex();
    bool isSuppressed(const QString& edgeKey, qint64 pairCount);
    QStringList activeParents(const QString& child) const;
    bool climbReaches(const TagGraph& graph, const QStringList& starts, const QString& target) const;
    void applyDamping(const QString& child, QList<InferredEdge>& edges, qint64 nowMs, QSet<QString>& seen);
    void cleanupMissingEdges(const QSet<QString>& seen, qint64 nowMs);
    void updatePrimaryStates(const TagGraph& graph, qint64 nowMs);

    OrderedMap<QList<InferredEdge>> inferredParents_;
    OrderedSet blocked_;
    OrderedMap<qint64> suppressed_;
    OrderedMap<PrimaryState> primaryStates_;
    OrderedMap<EdgeStateRecord> records_;
    OrderedSet allowedSuperParents_;
    bool ready_ = false;
    OrderedMap<qint64> tagCounts_;
    OrderedMap<qint64> coCounts_;
    qint64 totalNotes_ = 0;
    OrderedMap<OrderedSet> neighbors_;
};

}  // namespace skerrow
