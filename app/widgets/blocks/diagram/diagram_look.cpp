#include "widgets/blocks/diagram/diagram_look.h"

#include <QWidget>

#include "widgets/qvtag_chip.h"

namespace skerrow::rich::diagram_look {

QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor primary(const QWidget& widget) { return widget.palette().color(QPalette::Highlight); }
QColor onSurface(const QWidget& widget) { return widget.palette().color(QPalette::WindowText); }
bool isDarkTheme(const QWidget& widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

QString glyph(const QString& name) { return tagIconGlyph(name); }
QFont glyphFont(int pixelSize) { return tagIconFont(pixelSize); }

QIcon glyphIcon(const QString& name, const QColor& color, int size) { return tagIconTextIcon(tagIconGlyph(name), color, size); }

}  // namespace skerrow::rich::diagram_look
