#include "core/tags/tag_centre_engine.h"

#include "core/tags/tag_graph.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace skerrow {

TagCentreStats computeTagCentreStats(const TagGraph& graph) {
    const QList<TagNode> live = graph.nodes();
    // One pass over the parent lists instead of a child search per tag.
    QSet<QString> hasLiveChild;
    for (const TagNode& n : live)
        for (const QString& p : n.parents) hasLiveChild.insert(p);
    TagCentreStats stats;
    stats.tagCount = int(live.size());
    for (const TagNode& n : live)
        if (n.parents.isEmpty() && !hasLiveChild.contains(n.tagId)) ++stats.orphanCount;
    return stats;
}

TagCentreKey tagCentreKeyAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool searchEmpty,
                                bool tagSelected) {
    if (autoRepeat) return TagCentreKey::none;
    if (key == Qt::Key_F && (modifiers & Qt::ControlModifier)) return TagCentreKey::focusSearch;
    if (key == Qt::Key_Escape && !searchEmpty) return TagCentreKey::clearSearch;
    if (key == Qt::Key_Escape && tagSelected) return TagCentreKey::clearSelection;
    if (!tagSelected) return TagCentreKey::none;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return TagCentreKey::editStyle;
        case Qt::Key_Delete:
            return TagCentreKey::deleteTag;
        case Qt::Key_F2:
            return TagCentreKey::renameTag;
        default:
            return TagCentreKey::none;
    }
}

QMargins tagCentreDialogMargins(QSize window) {
    if (window.width() > 800) {
        const int h = int(std::lround(window.width() * 0.08));
        const int v = int(std::lround(window.height() * 0.05));
        return {h, v, h, v};
    }
    return {16, 24, 16, 24};
}

QPoint clampTagCentreOffset(QPoint offset, QPoint delta, QSize window) {
    const int limitX = int(window.width() * 0.4);
    const int limitY = int(window.height() * 0.4);
    return {std::clamp(offset.x() + delta.x(), -limitX, limitX), std::clamp(offset.y() + delta.y(), -limitY, limitY)};
}

}  // namespace skerrow
