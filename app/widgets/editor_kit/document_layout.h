#pragma once

// The laid-out document: one entry per node with its component and geometry.
// Components are built and laid out lazily, only for the blocks someone looks
// at (painting, a query); the others carry an estimated height, so a document
// of thousands of blocks costs little until it is scrolled through. An entry is
// rebuilt when its node (an immutable value) is replaced, or its list number
// changes; everything else keeps its component and geometry.

#include <QHash>
#include <QRectF>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/editor_kit/component.h"

namespace skerrow::kit {

class DocumentLayout {
public:
    DocumentLayout(const Document& document, const StyleSheet& styleSheet);
    ~DocumentLayout();
    DocumentLayout(const DocumentLayout&) = delete;
    DocumentLayout& operator=(const DocumentLayout&) = delete;

    void setBuilders(BuilderList builders);
    const BuilderList& builders() const { return builders_; }
    void setStyleSheet(const StyleSheet& sheet);
    const StyleSheet& styleSheet() const { return sheet_; }
    void setTaskToggleHandler(std::function<void(const QString&, bool)> handler);
    // Display-only text for a node (the composing IME text); empty clears it.
    void setInsertions(const QString& nodeId, std::vector<DisplayInsertion> insertions);
    std::vector<DisplayInsertion> insertionsFor(const QString& nodeId) const { return insertions_.value(nodeId); }
    void clearInsertions();

    void setWidth(double width);
    double width() const { return width_; }

    // Follows a document change: new, gone and moved nodes, replaced ones rebuilt.
    void sync(const DocumentChangeLog& log);
    // Drops every component (new builders, new style sheet).
    void invalidateAll();
    // Builds one block again at its next layout (its content arrived late, say).
    void invalidateNode(const QString& nodeId);

    // Lays out every block that meets [top, bottom) (document coordinates). When more than
    // maxBuilt blocks are built, components far from that range are dropped (their measured
    // heights stay); a widget kept by key survives, an owned one is made again when needed.
    void ensureLaidOut(double top, double bottom);
    static constexpr int maxBuilt = 800;
    double totalHeight();

    int blockCount() const { return int(entries_.size()); }
    int builtCount() const;
    bool isBuilt(int index) const { return index >= 0 && index < blockCount() && entries_[std::size_t(index)].component; }
    int indexOf(const QString& nodeId) const;
    int indexAtY(double y);
    // Block geometry in document coordinates (laying the block out first).
    QRectF blockRect(int index);
    QRectF blockRect(const QString& nodeId);
    BlockComponent* component(int index);
    BlockComponent* componentOf(const QString& nodeId);

    // Queries in document coordinates.
    std::optional<DocumentPosition> positionAt(const QPointF& point);
    QRectF caretRect(const DocumentPosition& position);
    std::vector<QRectF> selectionRects(const DocumentSelection& selection);
    std::optional<DocumentPosition> moveLeft(const DocumentPosition& p, MoveUnit unit);
    std::optional<DocumentPosition> moveRight(const DocumentPosition& p, MoveUnit unit);
    std::optional<DocumentPosition> moveUp(const DocumentPosition& p, double x);
    std::optional<DocumentPosition> moveDown(const DocumentPosition& p, double x);
    std::optional<DocumentPosition> documentBeginning();
    std::optional<DocumentPosition> documentEnd();
    std::optional<Attribution> attributionAt(const QPointF& point, const AttributionPredicate& pred);

    // A layer painted over the blocks (document coordinates), from the laid-out document:
    // highlights, markers, drop indicators.
    using ContentLayer = std::function<void(QPainter&, DocumentLayout&, const QRectF& exposed)>;
    int addContentLayer(ContentLayer layer);
    void removeContentLayer(int id);

    // Drops a widget kept by key (its block is gone for good).
    void releaseWidget(const QString& key);

    // Paints the blocks meeting exposed (document coordinates) with the selection.
    void paint(QPainter& painter, const QRectF& exposed, const std::optional<DocumentSelection>& selection);
    // Hosted widgets of built blocks with their rectangles (document coordinates).
    std::vector<std::pair<QWidget*, QRectF>> hostedWidgets();

private:
    struct Entry {
        NodePtr node;
        int ordinal = 1;
        std::unique_ptr<BlockComponent> component;
        // The component of a long text block before its node was replaced, until the new one is
        // laid out: the lines the edit did not touch are kept.
        std::unique_ptr<BlockComponent> previous;
        double y = 0;
        double height = 0;
        double x = 0;
        double blockWidth = 0;
        bool measured = false;
    };

    void rebuildEntries();
    // Drops an entry's component; a long text block's is kept for the next build to reuse.
    static void retire(Entry& e);
    void evictFarFrom(double top, double bottom);
    // Numbers of ordered items, for the lists that meet the entries [from, to).
    void computeOrdinals(int from, int to);
    double estimateHeight(const Entry& e) const;
    Entry& measure(int index);
    void markOffsetsDirty(int from) { offsetsDirtyFrom_ = std::min(offsetsDirtyFrom_, from); }
    void updateOffsets();
    BuildContext buildContext() const;
    double defaultBlockWidth() const;

    const Document& document_;
    StyleSheet sheet_;
    BuilderList builders_;
    std::function<void(const QString&, bool)> taskToggle_;
    QHash<QString, std::vector<DisplayInsertion>> insertions_;
    std::vector<Entry> entries_;
    double width_ = 600;
    int offsetsDirtyFrom_ = 0;
    std::map<int, ContentLayer> layers_;
    int builtSinceEviction_ = 0;  // the eviction scan runs only after this many builds
    QHash<QString, QPointer<QWidget>> keptWidgets_;
    int nextLayer_ = 1;
};

}  // namespace skerrow::kit
