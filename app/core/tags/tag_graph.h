#pragma once

// Every tag of the open vault and the hierarchy between them. A tag may have
// several manual parents (the first is its primary parent); tags without one
// may get parents inferred from co-occurrence. The graph combines both into one
// effective parent per tag, which the tree views follow. Deleting is a soft
// delete into a recycle bin. The graph does no I/O and raises no events.

#include "utils/ordered_map.h"
#include "core/tags/tag_inference.h"
#include "core/tags/tag_node.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow {

struct CycleCheckResult {
    bool hasCycle = false;
    QStringList path;  // empty without a cycle

    static const CycleCheckResult& none();
    // "No cycle", or "Cycle detected: a → b → a".
    QString toString() const;
};

class TagGraph {
public:
    static constexpr int kDocumentVersion = 3;

    TagGraph() = default;
    static TagGraph empty() { return TagGraph(); }

    // The "tag_graph_v2" document. Reading raises TypeError for members of the
    // wrong kind and does not build the effective-children index.
    static TagGraph fromJson(const json::Object& document);
    json::Object toJson() const;

    // Membership.
    void addTag(const TagNode& node);
    void updateNode(const QString& tagId, const TagNode& node);
    void removeTag(const QString& tagId);
    void softDeleteTag(const QString& tagId, qint64 nowMs);
    void restoreTag(const QString& tagId);
    void permanentlyDeleteTag(const QString& tagId);
    void emptyRecycleBin();

    const TagNode* node(const QString& tagId) const;
    bool contains(const QString& tagId) const { return node(tagId) != nullptr; }
    QList<TagNode> nodes() const;          // live, graph order
    QStringList tagIds() const;            // live
    QList<TagNode> deletedNodes() const;   // soft-deleted, graph order
    QStringList deletedTagIds() const;
    // Every stored tag, live and soft-deleted, in graph order.
    const std::vector<TagNode>& allNodes() const { return nodes_; }

    // Manual hierarchy.
    std::optional<QString> addParent(const QString& child, const QString& parent);
    void removeParent(const QString& child, const QString& parent);
    CycleCheckResult wouldCreateCycle(const QString& child, const QString& parent) const;
    CycleCheckResult validateNoCycles() const;
    QStringList getChildren(const QString& tagId) const;
    QStringList getDescendants(const QString& tagId) const;
    QStringList getAncestors(const QString& tagId) const;
    void reorderSiblings(const QStringList& orderedIds);

    // Effective hierarchy.
    std::optional<QString> getEffectiveParent(const QString& tagId) const;
    QStringList getEffectiveChildren(const QString& tagId) const;
    QStringList getRoots() const;
    QStringList getEffectiveAncestors(const QString& tagId) const;
    QStringList getEffectiveDescendants(const QString& tagId) const;

    // Inference (see TagInference).
    void rebuildCounts(const NoteTagSets& notes) { inference_.rebuildCounts(notes); }
    void recomputeInference(qint64 nowMs);
    QList<InferredEdge> getInferredEdges(const QString& child) const { return inference_.edges(child); }
    std::optional<QString> getInferredParent(const QString& child) const { return inference_.inferredParent(child); }
    int pendingInferredCount() const { return inference_.pendingCount(); }
    void blockEdge(const QString& child, const QString& parent);
    void confirmInferredEdge(const QString& child, const QString& parent);
    json::Object exportInferenceCache() const { return inference_.exportCache(); }
    void importInferenceCache(const json::Object& cache);
    const TagInference& inference() const { return inference_; }

private:
    int indexOf(const QString& tagId) const;
    void reindexNodes();
    void rebuildEffectiveIndex();
    // Live children of every tag, in graph order.
    QHash<QString, QStringList> childrenMap() const;
    std::optional<QStringList> findPath(const QString& from, const QString& to) const;

    std::vector<TagNode> nodes_;  // graph order
    QHash<QString, int> nodeIndex_;
    TagInference inference_;
    // Effective parent to children, and the roots; unused until first built.
    QHash<QString, QStringList> effectiveChildren_;
    QStringList effectiveRoots_;
    bool effectiveIndexBuilt_ = false;
};

}  // namespace skerrow
