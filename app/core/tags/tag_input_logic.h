#pragma once

// The arithmetic of the note's tag inputs, free of widgets: the smart input's scores and
// parent paths, and the quick popover's canonical ids, placement, chip order and parent
// candidates.

#include "core/tags/tag_graph.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow::taginput {

// ---- smart tag input ----

struct TagMatch {
    QString tagId;
    QString displayName;
    QStringList path;  // outermost ancestor first, the tag last
    double score = 0;
    bool exact = false;
    // The path without its last element joined by " > "; empty for a single element.
    QString pathDisplay() const;
};

// Subsequence score of lower-cased q in lower-cased s with a bonus for adjacent hits, in [0, 0.6].
double fuzzyScore(const QString& q, const QString& s);
// The score of one tag id for the typed text (not trimmed); exact is set for an equal id.
double matchScore(const QString& text, const QString& tagId, bool* exact = nullptr);
// The id's "/" segments, else the first-parent chain down to the id. A chain that comes back
// to a tag already on it (a loop that reached the graph from an import or a peer) stops there.
QStringList tagPath(const TagGraph& graph, const QString& tagId);
// The best matches over the live tags, best first, ids in existing skipped (exact compare);
// only scores above 0.3 are kept. Equal scores keep the graph's order.
QList<TagMatch> computeMatches(const TagGraph& graph, const QString& text, const QStringList& existing,
                               int limit = 8);

// ---- quick tag popover ----

// Every "#" removed, then trimmed.
QString canon(const QString& text);

struct PopoverPlacement {
    bool narrow = false;
    bool below = true;
    int top = 0;           // below: the card's top
    int bottomOffset = 0;  // above: from the window's lower edge to the card's lower edge
    int available = 0;
    int initialMaxHeight = 0;
    int width = 360;
};

// Where the card opens for an anchor box (window coordinates) in a window with safe margins.
PopoverPlacement placePopover(const QRect& anchor, const QSize& window, const QMargins& safe);

// The card's box at layout time for its content height; width is the stored width (the grip's).
QRect layoutPopover(const PopoverPlacement& placement, const QPoint& anchorPos, const QSize& window,
                    const QMargins& safe, int keyboardInset, int width, std::optional<int> heightOverride,
                    int contentHeight);

// The grip's new width (clamped) for a drag by dx.
int resizedWidth(int width, int dx);

// A chip dropped from index from onto the chip at to lands just before it.
void reorderChips(QStringList& list, int from, int to);

// Tags that may become parents of tagId: live ids without itself and its manual descendants,
// sorted by character code.
QStringList parentCandidates(const TagGraph& graph, const QString& tagId);

// The parent picker's top-left for an anchor point in a window.
QPoint placeParentPicker(const QPoint& anchor, const QSize& window);

}  // namespace skerrow::taginput
