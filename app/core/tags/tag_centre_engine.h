#pragma once

// The tag centre's decisions that need no widget: its statistics, what a key does, the
// dialog's margins and narrow layout, and how far the movable frame may be dragged.

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <Qt>

namespace skerrow {

class TagGraph;

struct TagCentreStats {
    int tagCount = 0;
    // Live tags with no manual parent that are nobody's manual parent.
    int orphanCount = 0;
    friend bool operator==(const TagCentreStats&, const TagCentreStats&) = default;
};

TagCentreStats computeTagCentreStats(const TagGraph& graph);

enum class TagCentreKey { none, focusSearch, clearSearch, clearSelection, editStyle, deleteTag, renameTag };

// The page's key table, rows tested in order. Only Control counts for F; repeats do nothing.
TagCentreKey tagCentreKeyAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool searchEmpty,
                                bool tagSelected);

// Narrow below 600 logical px: no sidebar, a View menu.
inline bool isNarrowTagCentre(int windowWidth) { return windowWidth < 600; }

// Wide (over 800): 8 % of the width left and right, 5 % of the height top and bottom; else 16/24.
QMargins tagCentreDialogMargins(QSize window);

// The frame's offset after a drag by delta, each axis clamped to 40 % of the window.
QPoint clampTagCentreOffset(QPoint offset, QPoint delta, QSize window);

}  // namespace skerrow
