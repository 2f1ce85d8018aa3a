#pragma once

// A sticky note: a 120 x 120 sheet (times the scale) with a soft shadow and its text, which
// runs out of the bottom rather than being cut.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace skerrow {

struct StickyNoteInputs {
    QString text;
    std::optional<QColor> background;  // #FFEB3B when none
    std::optional<QColor> textColour;  // #212121 when none
    double scale = 1.0;
    bool locked = false;
};

// Paints the note at its own size, 120 x scale square, from (0, 0).
void paintStickyNote(QPainter& p, const StickyNoteInputs& in);

// The face of a sticky note on a picker tile: a 36 x 36 square centred in the box.
void paintStickyNoteTilePreview(QPainter& p, const QString& resourceId, const QColor& ink, const QSizeF& box);

// A soft shadow of the rounded rectangle, drawn under it (blurred by stacked strokes).
void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, QPointF offset, double blur, const QColor& colour);

}  // namespace skerrow
