#pragma once

// The ordered list of nodes with an id index, and the change log its listeners
// receive. Changes made inside a batch reach listeners once, when the outermost
// batch ends.

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "core/editor/model/nodes.h"
#include "core/editor/model/position.h"

namespace skerrow::kit {

struct NodeChange {
    enum class Type : quint8 { inserted, replaced, deleted, moved };
    Type type;
    QString nodeId;
    bool operator==(const NodeChange&) const = default;
};

struct DocumentChangeLog {
    std::vector<NodeChange> changes;
    bool isEmpty() const { return changes.empty(); }
    bool touches(const QString& nodeId) const;
    // Whether any node was inserted, deleted or moved (indexes shifted).
    bool changesStructure() const;
};

// Ordered positions of a selection: start comes first in the document.
struct SelectionRange {
    DocumentPosition start;
    DocumentPosition end;
};

class Document {
public:
    using Listener = std::function<void(const DocumentChangeLog&)>;
    using ListenerId = int;

    Document() = default;
    explicit Document(std::vector<NodePtr> nodes);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int nodeCount() const { return int(nodes_.size()); }
    bool isEmpty() const { return nodes_.empty(); }
    const std::vector<NodePtr>& nodes() const { return nodes_; }
    NodePtr nodeAt(int index) const;  // nullptr when out of range
    NodePtr nodeById(const QString& id) const;
    int indexOf(const QString& id) const;  // -1 when absent
    NodePtr nodeBefore(const QString& id) const;
    NodePtr nodeAfter(const QString& id) const;

    // Mutations. Bad arguments (unknown id, index out of range, a duplicate id, a
    // null node) raise ArgumentError and leave the document as it was.
    void insertNode(int index, NodePtr node);
    void insertNodeAfter(const QString& existingId, NodePtr node);
    void replaceNode(NodePtr node);  // the node with the same id
    void deleteNode(const QString& id);
    void moveNode(const QString& id, int newIndex);
    // Replaces every node (an undo restore, a load); logs what differs.
    void resetNodes(std::vector<NodePtr> nodes);

    void beginBatch();
    void endBatch();

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    // Document order of two positions: negative, 0 or positive. Unknown nodes order last.
    int compare(const DocumentPosition& a, const DocumentPosition& b) const;
    SelectionRange ordered(const DocumentSelection& selection) const;
    // A position that exists: the offset clamped into its text, a text position in a
    // non-text node turned into its upstream edge. nullopt when the node is gone.
    std::optional<DocumentPosition> clamp(const DocumentPosition& p) const;
    std::optional<DocumentSelection> clamp(const DocumentSelection& s) const;
    DocumentPosition beginningOf(const NodePtr& node) const;
    DocumentPosition endOf(const NodePtr& node) const;

private:
    void record(NodeChange::Type type, const QString& id);
    void rebuildIndex() const;
    void flush();

    std::vector<NodePtr> nodes_;
    mutable QHash<QString, int> index_;
    mutable bool indexDirty_ = true;
    int batchDepth_ = 0;
    DocumentChangeLog pending_;
    std::map<ListenerId, Listener> listeners_;
    ListenerId nextListener_ = 1;
};

// RAII batch: listeners hear once when the outermost scope ends.
class DocumentBatch {
public:
    explicit DocumentBatch(Document& d) : doc_(d) { doc_.beginBatch(); }
    ~DocumentBatch() { doc_.endBatch(); }
    DocumentBatch(const DocumentBatch&) = delete;
    DocumentBatch& operator=(const DocumentBatch&) = delete;

private:
    Document& doc_;
};

}  // namespace skerrow::kit
