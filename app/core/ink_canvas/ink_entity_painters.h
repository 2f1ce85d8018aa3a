#pragma once

// Painters of single ink entities in canvas units: a pen stroke as a filled
// variable-width outline (with a deterministic grain for textured strokes), a
// shape fill as a polygon with a thick rim, a text box as wrapped text in its
// rotated box. Stateless: a stroke looks the same in every tile and export.

#include "models/ink_canvas/ink_entity.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <optional>
#include <vector>

class QPainter;

namespace skerrow {

struct EntityPaintContext {
    bool isLive = false;  // the stroke being drawn: its end is not finished
    QColor paper;         // the paper under the entity (see inkOnPaper); invalid: colours as stored
};

// The default inks of the tools that have one: on light paper and on dark paper.
struct InkDefaultInk {
    InkTool tool;
    quint32 light, dark;
};
inline constexpr InkDefaultInk kInkDefaultInks[] = {{InkTool::pen, 0xFF111111u, 0xFFEEEEEEu},
                                                    {InkTool::pencil, 0xFF2C2C2Cu, 0xFFBDBDBDu},
                                                    {InkTool::text, 0xFF111111u, 0xFFEEEEEEu}};

// Whether ink on this paper takes the dark paper's colours (HSL lightness at most 0.5).
bool inkPaperIsDark(const QColor& paper);

// The colour an ink is drawn in on a paper; what is stored never changes. On dark paper a near
// black or dark grey ink is drawn as its light counterpart (the default black as the paper's
// ink) and any ink below 4.5:1 against the paper is lightened until it reaches it; on light
// paper the dark paper's default inks are drawn as the light paper's. Alpha is kept.
quint32 inkOnPaper(quint32 argb, const QColor& paper);

class EntityPainter {
public:
    virtual ~EntityPainter() = default;
    // Paints the entity when it is of the painter's kind; anything else is ignored.
    virtual void paintEntity(QPainter& painter, const InkEntity& entity, const EntityPaintContext& context) const = 0;
};

// The painter of a kind; none for the kinds that are not painted (the reserved shapes and bezier strokes).
const EntityPainter* entityPainterFor(InkEntityKind kind);

// Convenience: the entity through its kind's painter.
void paintInkEntity(QPainter& painter, const InkEntity& entity, const EntityPaintContext& context = {});

// The closed outline of a stroke (non-zero fill); none without points or for an eraser stroke.
std::optional<QPainterPath> strokeOutlinePath(const InkStroke& stroke, bool complete);

// The outline's points as the stroke painter fills them (non-zero, antialiased, no pen); empty
// when nothing is painted. Laid out as strokeOutline describes.
std::vector<QPointF> strokeOutlinePoints(const InkStroke& stroke, bool complete);

// The brush of an untextured stroke's outline: its colour (as drawn on the paper) at strokeAlpha.
QColor strokeFillColor(const InkStroke& stroke, const QColor& paper = {});

// A stroke's fill alpha: the colour's alpha times the opacity of its tool (highlighter 0.45, pencil 0.85).
double strokeAlpha(const InkStroke& stroke);

// The opacity of a tool's ink: highlighter 0.45, pencil 0.85, others 1.
double inkToolOpacity(InkTool tool);

// The font weight of a text box for a numeric weight (clamped to 100..900, then bucketed).
QFont::Weight resolveOverlayFontWeight(int weight);

}  // namespace skerrow
