#pragma once

// The page style tab's small pictures: a paper thumbnail with an optional text sample, the
// 16 px icons of its first three segments and a one-line preview of a ruled-line style. Each
// draws only from the values it is given, at the painter's origin, in a w x h box.

#include "utils/app_api.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>

class QPainter;

namespace skerrow {

struct PaperThumbnail {
    QString paperStyle;  // "blank", "line", "grid", "dotgrid", "cornell", "todo"
    QColor lineColor;
    QColor textColor;
    bool lined = false;
    QString lineStyle;  // drawn solid whatever it says
    bool showText = false;

    // Whether a painter with these inputs draws differently from one with the other's.
    bool operator==(const PaperThumbnail&) const = default;
};

// The pattern in the line colour at 0.45 opacity, no background; the text sample on any
// paper but blank.
SKERROW_APP_API void paintPaperThumbnail(QPainter& painter, QSizeF size, const PaperThumbnail& in);

SKERROW_APP_API void paintPresetIcon(QPainter& painter, QSizeF size, const QColor& color);
SKERROW_APP_API void paintHeaderIcon(QPainter& painter, QSizeF size, const QColor& color);
SKERROW_APP_API void paintLinedPaperIcon(QPainter& painter, QSizeF size, const QColor& color);
// The sparkle's outline: point k at k x 45 degrees from straight up, clockwise, at R for even
// k and 0.36 R for odd.
SKERROW_APP_API std::array<QPointF, 8> sparklePoints(QPointF centre, double outerRadius);

// One line through the middle of the box in the style, 1.5 wide.
SKERROW_APP_API void paintLinePreview(QPainter& painter, QSizeF size, const QString& lineStyleId, const QColor& color);

}  // namespace skerrow
