#pragma once

// The ordered list of nodes with an id index, and the change log its listeners
// receive. Changes made inside a batch reach listeners once, when the outermost
// batch ends. Every edit costs in proportion to what it changes: the id index holds
// an order label per node (a lookup is a hash and a binary search), so inserting or
// deleting a run of nodes never renumbers the rest. While a journal is open, every
// change is also written down as a step that can be reverted and replayed exactly
// (the edit history keeps these instead of copies of the node list).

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

// One change to the node list, with what it needs to be undone: the nodes inserted
// or removed at index, a node replaced (nodes = {before, after}) or one (nodes = {it})
// moved from index to the index "to".
struct DocumentEdit {
    enum class Kind : quint8 { insert, remove, replace, move };
    Kind kind = Kind::insert;
    int index = 0;
    int to = 0;
    std::vector<NodePtr> nodes;
};
using EditJournal = std::vector<DocumentEdit>;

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
    // Inserts a run of nodes at index in one step.
    void insertNodes(int index, std::vector<NodePtr> nodes);
    void replaceNode(NodePtr node);  // the node with the same id
    void deleteNode(const QString& id);
    // Deletes the nodes at [from, to) in one step.
    void deleteNodes(int from, int to);
    void moveNode(const QString& id, int newIndex);
    // Replaces every node (a load); logs what differs.
    void resetNodes(std::vector<NodePtr> nodes);

    // Journals (nested calls share the outermost): every change made while one is open
    // is written down. takeJournal closes it and hands the steps over.
    void openJournal();
    EditJournal takeJournal();
    // Reverts the steps (last first) or replays them; the document must be as they left
    // it, or as they found it, else ArgumentError and nothing changes. Listeners hear as
    // for any change.
    void revert(const EditJournal& journal);
    void replay(const EditJournal& journal);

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
    void journal(DocumentEdit edit);
    void flush();
    void checkNewIds(const std::vector<NodePtr>& nodes) const;
    // Order labels for the nodes at [first, last), whose labels are not set yet: spread in
    // the gap around them, widened over neighbours (relabelled) until it is roomy enough.
    void labelRange(int first, int last);
    void labelAll();
    // The primitive changes, without checks; journals and logs them.
    void doInsert(int index, std::vector<NodePtr> nodes);
    void doRemove(int from, int to);
    void doReplace(int index, NodePtr node);
    void doMove(int from, int to);
    bool canApply(const DocumentEdit& edit) const;
    void apply(const DocumentEdit& edit);
    void applyAll(const std::vector<DocumentEdit>& edits);

    std::vector<NodePtr> nodes_;
    std::vector<quint64> labels_;     // increasing along nodes_
    QHash<QString, quint64> index_;  // node id -> its label
    int journalDepth_ = 0;
    EditJournal journal_;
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
