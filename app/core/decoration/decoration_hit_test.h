#pragma once

// Which decoration a point on the note reaches, without widgets: boxes scaled about the centre
// of their unscaled box, hits inside the turned box, topmost z first, Alt's pick cycle through a
// stack, and ids for pasted copies that no decoration of the note holds yet.

#include "core/decoration/decoration_data.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <optional>

namespace skerrow {

// One decoration as drawn: its scaled, unturned box and its turn about the box's centre.
struct PlacedDecoration {
    QString id;
    QRectF box;
    double rotation = 0;  // radians, clockwise
    int zIndex = 0;
    bool locked = false;
};

// The box of a decoration whose anchor point (its unscaled top-left) is `anchor`, at scale k.
QRectF decorationVisualBox(QPointF anchor, QSizeF base, double k);
// Inside the box turned about its centre; left and top edges in, right and bottom out.
bool decorationBoxContains(const QRectF& box, double rotation, QPointF point);
// The topmost unlocked decoration under the point (higher z first, then later in the list).
std::optional<QString> hitTestDecorations(const QList<PlacedDecoration>& placed, QPointF point);
// Alt's pick at a point: with two or more under it, the one after the selected in z order from
// the top (the top when the selected is not among them), wrapping; none with fewer than two.
std::optional<QString> cyclePickAt(const QList<PlacedDecoration>& placed, QPointF point, const QString& selectedId);
// Placed before a block by an offset upward into it, that block being a canvas or ink canvas
// (given its type, none when unknown): the editor moves it with the canvas while exports cannot.
bool isVisuallyInsideCanvasBlock(const Decoration& d, const std::optional<QString>& blockType);
// `wanted` when no decoration holds it, else the first free "<wanted>-2", "-3", ...
QString uniqueDecorationId(const QString& wanted, const QSet<QString>& taken);

}  // namespace skerrow
