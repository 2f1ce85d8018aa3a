#include "widgets/blocks/diagram/diagram_look.h"

#include <QPainter>
#include <QPixmap>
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

QIcon glyphIcon(const QString& name, const QColor& color, int size) {
    constexpr qreal kScale = 2;
    QPixmap pm(int(size * kScale), int(size * kScale));
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(tagIconFont(size));
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, tagIconGlyph(name));
    return QIcon(pm);
}

}  // namespace skerrow::rich::diagram_look
