#include "core/tags/tag_input_logic.h"

#include <QSet>
#include <algorithm>

namespace skerrow::taginput {

QString TagMatch::pathDisplay() const {
    if (path.size() <= 1) return {};
    return path.mid(0, path.size() - 1).join(QStringLiteral(" > "));
}

double fuzzyScore(const QString& q, const QString& s) {
    if (q.isEmpty() || s.isEmpty()) return 0;
    qsizetype j = 0;
    qsizetype last = -2;
    int adjacent = 0;
    for (qsizetype i = 0; i < s.size() && j < q.size(); ++i) {
        if (s.at(i) == q.at(j)) {
            if (i == last + 1) ++adjacent;
            last = i;
            ++j;
        }
    }
    if (j < q.size()) return 0;
    const double score = (double(j) / double(s.size())) * 0.5 + adjacent * 0.05;
    return std::clamp(score, 0.0, 0.6);
}

double matchScore(const QString& text, const QString& tagId, bool* exact) {
    const QString q = text.toLower();
    const QString s = tagId.toLower();
    if (exact) *exact = false;
    if (s == q) {
        if (exact) *exact = true;
        return 1.0;
    }
    if (s.startsWith(q)) return 0.9 - double(tagId.size() - text.size()) * 0.01;
    const qsizetype at = s.indexOf(q);
    if (at >= 0) return 0.7 - double(at) * 0.01;
    return fuzzyScore(q, s);
}

QStringList tagPath(const TagGraph& graph, const QString& tagId) {
    if (tagId.contains(QLatin1Char('/'))) return tagId.split(QLatin1Char('/'));
    QStringList chain{tagId};
    QSet<QString> seen{tagId};
    QString at = tagId;
    while (const TagNode* n = graph.node(at)) {
        if (n->parents.isEmpty()) break;
        const QString up = n->parents.front();
        if (seen.contains(up)) break;
        seen.insert(up);
        chain.prepend(up);
        at = up;
    }
    return chain;
}

QList<TagMatch> computeMatches(const TagGraph& graph, const QString& text, const QStringList& existing, int limit) {
    QList<TagMatch> kept;
    if (text.isEmpty()) return kept;
    for (const QString& id : graph.tagIds()) {
        if (existing.contains(id)) continue;
        bool exact = false;
        const double score = matchScore(text, id, &exact);
        if (!(score > 0.3)) continue;
        kept.push_back(TagMatch{id, id, tagPath(graph, id), score, exact});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TagMatch& a, const TagMatch& b) { return a.score > b.score; });
    if (kept.size() > limit) kept.resize(limit);
    return kept;
}

QString canon(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('#'));
    return out.trimmed();
}

PopoverPlacement placePopover(const QRect& anchor, const QSize& window, const QMargins& safe) {
    PopoverPlacement p;
    const int W = window.width();
    const int H = window.height();
    p.narrow = W < 500;
    const int wanted = p.narrow ? W - 16 : 360;
    // Below 296 there is no room for the least width: the window's width less its margins wins.
    p.width = std::max(0, std::min(std::max(wanted, 280), W - 16));
    const int base = p.narrow ? 560 : 440;
    const int edge = H - safe.bottom() - 8;
    const int anchorBottom = anchor.y() + anchor.height();
    p.below = edge > anchorBottom + base;
    if (p.narrow) {
        p.available = edge - (safe.top() + 8);
    } else if (p.below) {
        p.top = anchorBottom + 6;
        p.available = edge - (anchorBottom + 6);
    } else {
        p.bottomOffset = H - anchor.y() + 6;
        p.available = anchor.y() - (safe.top() + 8) - 6;
    }
    p.initialMaxHeight = std::clamp(p.available, 160, base);
    return p;
}

QRect layoutPopover(const PopoverPlacement& placement, const QPoint& anchorPos, const QSize& window,
                    const QMargins& safe, int keyboardInset, int width, std::optional<int> heightOverride,
                    int contentHeight) {
    const int W = window.width();
    const int H = window.height();
    const bool narrow = W < 500;
    const int extra = narrow && keyboardInset > 50 ? 42 : 0;
    const int cap = std::clamp(placement.available - keyboardInset - extra, 240, 800);
    const int maxHeight = std::clamp(heightOverride.value_or(placement.initialMaxHeight), 240, cap);
    const int height = std::min(contentHeight, maxHeight);
    if (narrow) {
        const int w = std::max(0, std::min(std::clamp(W - 16, 280, 520), W));
        const int bottom = H - (keyboardInset > 50 ? keyboardInset + 50 : safe.bottom() + 8);
        return QRect((W - w) / 2, bottom - height, w, height);
    }
    const int left = std::clamp(anchorPos.x(), 8, std::max(8, W - width - 8));
    if (placement.below) return QRect(left, placement.top, width, height);
    const int bottom = H - (placement.bottomOffset + keyboardInset);
    return QRect(left, bottom - height, width, height);
}

int resizedWidth(int width, int dx) { return std::clamp(width + dx, 280, 520); }

void reorderChips(QStringList& list, int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= list.size() || to >= list.size()) return;
    const QString moved = list.takeAt(from);
    list.insert(from < to ? to - 1 : to, moved);
}

QStringList parentCandidates(const TagGraph& graph, const QString& tagId) {
    const QStringList below = graph.getDescendants(tagId);
    const QSet<QString> excluded(below.begin(), below.end());
    QStringList out;
    for (const QString& id : graph.tagIds())
        if (id != tagId && !excluded.contains(id)) out << id;
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    return out;
}

QPoint placeParentPicker(const QPoint& anchor, const QSize& window) {
    const int x = anchor.x() + 260 > window.width() ? window.width() - 260 - 8 : anchor.x();
    const int y = anchor.y() + 24 + 300 > window.height() ? anchor.y() - 300 : anchor.y() + 24;
    return {x, y};
}

}  // namespace skerrow::taginput
