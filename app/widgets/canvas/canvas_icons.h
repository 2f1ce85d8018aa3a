#pragma once

// The board's menu and toolbar icons, drawn as thin line glyphs with the painter.

#include "core/canvas/canvas_menu_specs.h"
#include "utils/app_api.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace skerrow {

SKERROW_APP_API void paintCanvasIcon(QPainter& painter, CanvasIcon icon, const QRectF& box, const QColor& color);

}  // namespace skerrow
