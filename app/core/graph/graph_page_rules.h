#pragma once

// The graph page's pure rules: which notes the note graph shows (overview or the local graph
// around the current note), which it dims for a tag filter, the statistics card, the tag
// counts, the legends, the title search, the info card's placement, the minimap's geometry and
// the wide/narrow breakpoint. No widgets: the page and its tests call these directly.

#include "core/graph/graph_building.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

enum class GraphViewMode { global, local };

// The vault's tag hierarchy as the page reads it; TagServiceTagTree fulfils it.
class GraphTagTree {
public:
    virtual ~GraphTagTree() = default;
    virtual bool isLoaded() const = 0;
    virtual QStringList roots() const = 0;
    virtual QStringList effectiveChildren(const QString& tagId) const = 0;
    // Along manual parent links (the tag filter's descendants).
    virtual QStringList descendants(const QString& tagId) const = 0;
    // Along primary parents (the tag counts' descendants).
    virtual QStringList effectiveDescendants(const QString& tagId) const = 0;
    // The tag node's name, or none when the hierarchy has no such tag.
    virtual std::optional<QString> nameOf(const QString& tagId) const = 0;
    // Live tags in graph order: (id, name).
    virtual std::vector<std::pair<QString, QString>> nodes() const = 0;
};

class TagServiceTagTree final : public GraphTagTree {
public:
    explicit TagServiceTagTree(const TagServiceV2& tags) : tags_(tags) {}
    bool isLoaded() const override;
    QStringList roots() const override;
    QStringList effectiveChildren(const QString& tagId) const override;
    QStringList descendants(const QString& tagId) const override;
    QStringList effectiveDescendants(const QString& tagId) const override;
    std::optional<QString> nameOf(const QString& tagId) const override;
    std::vector<std::pair<QString, QString>> nodes() const override;

private:
    const TagServiceV2& tags_;
};

// A fixed hierarchy for tests: parents of each tag (the first is the primary one).
class GraphTagTable final : public GraphTagTree {
public:
    bool loaded = true;
    std::vector<std::pair<QString, QString>> tags;  // (id, name) in graph order
    QHash<QString, QStringList> parents;
    bool isLoaded() const override { return loaded; }
    QStringList roots() const override;
    QStringList effectiveChildren(const QString& tagId) const override;
    QStringList descendants(const QString& tagId) const override;
    QStringList effectiveDescendants(const QString& tagId) const override;
    std::optional<QString> nameOf(const QString& tagId) const override;
    std::vector<std::pair<QString, QString>> nodes() const override { return tags; }
};

inline constexpr int kEgoGraphLimit = 200;

// The note and every note reached in at most depth link steps, both directions, stopping at
// 200 ids; only the note itself while the index is not initialised (or there is none).
QSet<QString> computeEgoGraph(const std::vector<GraphNoteInput>& notes, const GraphLinkSource* links,
                              const QString& noteId, int depth);

using GraphNotes = std::shared_ptr<const std::vector<GraphNoteInput>>;

// Overview (or no current note): the input list itself. Local: a new list of the input notes in
// the ego graph, in input order.
GraphNotes filteredNotes(const GraphNotes& notes, GraphViewMode mode, const std::optional<QString>& currentNoteId,
                         int depth, const GraphLinkSource* links);

QSet<QString> dimmedNodeIds(const std::vector<GraphNoteInput>& filtered, const QSet<QString>& selectedTagIds,
                            const GraphTagTree* tags);

bool hasFilter(const QSet<QString>& selectedTagIds, bool hideOrphans, GraphViewMode mode);

struct GraphHubNote {
    QString title;
    int inLinks = 0;
    int outLinks = 0;
    friend bool operator==(const GraphHubNote&, const GraphHubNote&) = default;
};

struct GraphStats {
    int totalNotes = 0;
    int links = 0;
    int orphans = 0;
    int connected = 0;
    std::vector<GraphHubNote> hubs;  // at most 5, most links first
};

GraphStats computeStats(const std::vector<GraphNoteInput>& filtered, const GraphLinkSource* links);

// Sorted distinct tag names of the notes.
QStringList availableTags(const std::vector<GraphNoteInput>& notes);

// Tag name -> notes of that tag and its descendants (each note once).
QHash<QString, int> computeTagNoteCounts(const std::vector<GraphNoteInput>& notes, const GraphTagTree* tags);

// The degree legend: the largest degree of the graph (at least 1; 1 without a graph), its five
// ticks and the ramp colour of a degree.
int legendMaxDegree(const GraphData* graph);
std::array<int, 5> degreeTicks(int maxDegree);
QColor colorForDegree(int degree, int maxDegree);
const std::array<QColor, 5>& degreeRamp();

struct TagLegendEntry {
    QString name;  // as shown
    QColor color;
};
struct TagLegend {
    std::vector<TagLegendEntry> entries;  // at most 12
    int more = 0;                         // entries left out
};
TagLegend tagLegend(const std::vector<GraphNoteInput>& filtered, const GraphTagTree* tags);

// Lower-cased, then trimmed.
QString normalizedSearchQuery(const QString& text);
// Ids of the notes whose lower-cased title contains the query, in note order; empty query: none.
QStringList searchMatches(const std::vector<GraphNoteInput>& filtered, const QString& query);

inline constexpr int kInfoCardWidth = 270;
// Top-left of the info card for an anchor in window coordinates.
QPointF infoCardTopLeft(const QPointF& anchor, const QSizeF& window);

// The page's layout: wide only above 600 logical pixels.
inline bool isWideGraphLayout(int windowWidth) { return windowWidth > 600; }

// The minimap's geometry.
struct MinimapGeometry {
    QSizeF mapSize;
    QRectF box;  // node centres widened by 40 graph units
    double k = 0;
    double mx = 0, my = 0;
    bool valid() const { return box.width() > 0 && box.height() > 0 && k > 0; }
    QPointF toMap(const QPointF& graphPoint) const;
    QPointF toGraph(const QPointF& mapPoint) const;
};
QSizeF minimapSize(double viewWidth);
std::optional<QRectF> minimapBoundingBox(const GraphData& graph);
MinimapGeometry minimapGeometry(const GraphData& graph, const QSizeF& mapSize);

}  // namespace skerrow
