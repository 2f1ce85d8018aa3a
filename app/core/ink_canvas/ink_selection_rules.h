#pragma once

// The select tool's rules without its widgets: what can be selected, the marquee and lasso
// rules, the union of the selection, which gesture a press starts, where the action bar
// floats, and the move and transform commits (new lists, the undo diff and the areas to repaint).

#include "core/ink_canvas/ink_selection_transforms.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity.h"
#include "models/ink_canvas/ink_undo_stack.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <optional>

namespace skerrow {

struct InkSelectionIds {
    QSet<qint64> strokes;
    QSet<qint64> entities;  // fills and text boxes only
    bool empty() const { return strokes.isEmpty() && entities.isEmpty(); }
    friend bool operator==(const InkSelectionIds&, const InkSelectionIds&) = default;
};

// The minimum and maximum of the points; the zero rectangle for none.
QRectF inkPolygonBounds(const QList<InkVertex>& polygon);
// A fill's polygon bounds or a text box's unrotated box; none for other kinds and for the zero
// rectangle (such an entity is never selected).
std::optional<QRectF> inkEntityBounds(const InkEntity& entity);
// Even-odd; false for fewer than three points.
bool inkPointInPolygon(QPointF point, const QList<QPointF>& polygon);

// Which items may be selected: on a visible, unlocked layer, or on a layer the drawing does not
// list; never the text box under edit.
class InkSelectionRules {
public:
    InkSelectionRules(QList<InkLayer> layers, std::optional<qint64> editedTextBox = std::nullopt)
        : layers_(std::move(layers)), editedTextBox_(editedTextBox) {}

    bool isStrokeEditable(const InkStroke& stroke) const { return layerEditable(stroke.layerId); }
    bool isEntityEditable(const InkEntity& entity) const;

    // Items whose bounds overlap the rectangle spanned by the corners with positive area.
    InkSelectionIds marquee(QPointF a, QPointF b, const QList<InkStroke>& strokes, const QList<InkEntity>& entities) const;
    // Items whose bounds' centre lies inside the loop; empty for fewer than three points.
    InkSelectionIds lasso(const QList<QPointF>& loop, const QList<InkStroke>& strokes, const QList<InkEntity>& entities) const;

private:
    bool layerEditable(int layerId) const;
    QList<InkLayer> layers_;
    std::optional<qint64> editedTextBox_;
};

// The union of the selected items' bounds, in list order; none without any.
std::optional<QRectF> inkSelectedUnionBounds(const InkSelectionIds& ids, const QList<InkStroke>& strokes,
                                             const QList<InkEntity>& entities);
// The union grown by 8; left and top inclusive, right and bottom exclusive.
bool inkPointInSelectedBounds(QPointF point, const std::optional<QRectF>& unionBounds);

// The floating bar of Copy, Cut, Delete and Paste: 144 × 36, 76 above the selection, centred on
// it, following a move, inside the canvas.
constexpr double kInkActionBarWidth = 144;
constexpr double kInkActionBarHeight = 36;
QRectF inkActionBarRect(const QRectF& unionBounds, QPointF moveDelta, QSizeF canvas);
// The same bar on screen, where it keeps its 144 × 36: centred over the selection (`unionInView`,
// moved), its bottom clear of the rotate handle's reach and 4 more (the handles keep their
// size on screen: 76 above at any zoom); below the selection when there is no room above;
// inside the view.
QRectF inkActionBarViewRect(const QRectF& unionInView, QSizeF view);

enum class InkSelectPress { ignored, actionBar, handle, move, newLasso, newMarquee };

// What a press of the select tool starts. The action bar takes its own press: a press on it
// starting a marquee too would clear what Copy had just copied.
InkSelectPress inkSelectPressGesture(QPointF point, bool primary, const InkSelectionIds& ids,
                                     const std::optional<QRectF>& unionBounds, std::optional<QRectF> actionBar, bool lassoMode,
                                     SelectionHandle* handle = nullptr, double unit = 1.0);

// A committed move or transform: the whole new lists, one undo step, and the stroke areas to
// repaint (the old and new bounds of every replaced stroke).
struct InkSelectionCommit {
    QList<InkStroke> strokes;
    QList<InkEntity> entities;
    InkEntityDiff diff;
    QList<QRectF> invalidated;
};

// None when nothing moves: a zero delta, an empty selection, or no item of a movable kind.
std::optional<InkSelectionCommit> inkCommitMove(QPointF delta, const InkSelectionIds& ids, const QList<InkStroke>& strokes,
                                                const QList<InkEntity>& entities);

struct InkTransform {
    QPointF pivot;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;  // radians
    bool isIdentity() const { return scaleX == 1 && scaleY == 1 && rotation == 0; }
};

// Widths × the smaller |scale| within 0.25..64, font sizes within 2..512. None for the identity
// or when no captured item is found.
std::optional<InkSelectionCommit> inkCommitTransform(const InkTransform& t, const InkSelectionIds& captured,
                                                     const QList<InkStroke>& strokes, const QList<InkEntity>& entities);

constexpr double kInkMinStrokeWidth = 0.25;
constexpr double kInkMaxStrokeWidth = 64;
constexpr double kInkMinFontSize = 2;
constexpr double kInkMaxFontSize = 512;

}  // namespace skerrow
