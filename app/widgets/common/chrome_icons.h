#pragma once

// The few line icons of the note and block chrome, drawn with the painter so
// they need no font: an up arrow, a lock, a push pin and the two full-screen marks.

#include <QColor>
#include <QRectF>

class QPainter;

namespace skerrow::chrome {

enum class Icon { arrowUp, lock, pushPin, fullscreen, fullscreenExit };

void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color);

}  // namespace skerrow::chrome
