#pragma once

// Building the note graph from notes and their links, and the colours and groups of its nodes.
// Links come through GraphLinkSource, which the derived index fulfils (DerivedGraphLinks);
// tag groups through GraphTagSource, which the tag service fulfils (TagServiceGraphTags).

#include "core/graph/graph_data.h"
#include "core/graph/graph_options.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

class DerivedService;
class TagServiceV2;

// One note as the graph needs it.
struct GraphNoteInput {
    QString id;
    QString title;
    qint64 createdMs = 0;  // 0: unknown
    QStringList tagNames;
    QString author;  // the note's author line; empty when none
};

class GraphLinkSource {
public:
    virtual ~GraphLinkSource() = default;
    virtual bool isInitialized() const = 0;
    // The note's outgoing link targets, in index order (a target may repeat).
    virtual void forEachOutgoingTarget(const QString& noteId, const std::function<void(const QString&)>& f) const = 0;
};

class DerivedGraphLinks final : public GraphLinkSource {
public:
    explicit DerivedGraphLinks(const DerivedService& derived) : derived_(derived) {}
    bool isInitialized() const override;
    void forEachOutgoingTarget(const QString& noteId, const std::function<void(const QString&)>& f) const override;

private:
    const DerivedService& derived_;
};

// A fixed table of links: source id to its targets in order.
class GraphLinkTable final : public GraphLinkSource {
public:
    bool initialized = true;
    QHash<QString, QStringList> links;
    bool isInitialized() const override { return initialized; }
    void forEachOutgoingTarget(const QString& noteId, const std::function<void(const QString&)>& f) const override {
        for (const QString& t : links.value(noteId)) f(t);
    }
};

class GraphTagSource {
public:
    virtual ~GraphTagSource() = default;
    virtual bool isLoaded() const = 0;
    virtual QStringList roots() const = 0;
    // The effective-parent chain, nearest first.
    virtual QStringList ancestors(const QString& tagId) const = 0;
};

class TagServiceGraphTags final : public GraphTagSource {
public:
    explicit TagServiceGraphTags(const TagServiceV2& tags) : tags_(tags) {}
    bool isLoaded() const override;
    QStringList roots() const override;
    QStringList ancestors(const QString& tagId) const override;

private:
    const TagServiceV2& tags_;
};

// Nodes in note order, edges in the order found; one edge per unordered pair (the direction
// first found), a self link one edge; with hideOrphans only linked notes and the current one.
std::unique_ptr<GraphData> buildGraphData(const std::vector<GraphNoteInput>& notes, const GraphLinkSource* links,
                                          const std::optional<QString>& currentNoteId, bool hideOrphans);

// Equal node id sets and equal edge key sets.
bool sameGraphStructure(const GraphData& a, const GraphData& b);

// Same structure: the present graph takes the fresh titles, keeping positions, radii and degrees.
void refreshTitles(GraphData& present, const GraphData& fresh);

void assignNodeColors(GraphData& graph, const std::vector<GraphNoteInput>& notes, NodeColorMode mode);
void assignGroups(GraphData& graph, const std::vector<GraphNoteInput>& notes, const GraphTagSource* tags);
void computeSameGroup(GraphData& graph);

// The "By Tag" colours of the notes' first tags, in the legend's order (sorted by name): the
// first twelve spread evenly round the hue wheel, each next one a wide step from the one before,
// so that legend neighbours never look alike; later tags fall between them. The same set of tags
// always gets the same colours.
constexpr int kTagPaletteSlots = 12;  // the legend lists as many
QHash<QString, QColor> tagPalette(const std::vector<GraphNoteInput>& notes);
// The hue in degrees of the tag at that place among `count` sorted tags.
double tagPaletteHue(int index, int count);
QColor degreeColor(int degree, int maxDegree);
QColor ageColor(double t);

}  // namespace skerrow
