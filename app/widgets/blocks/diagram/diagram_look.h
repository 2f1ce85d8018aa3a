#pragma once

// What the diagram tools draw with: the palette's roles, colours at an opacity and glyphs of
// the application's icon font (the tag chips' font, one layer below the block components).

#include <QColor>
#include <QIcon>
#include <QString>

class QWidget;

namespace skerrow::rich::diagram_look {

QColor faded(QColor color, double opacity);
// The palette's accent (highlight) and text colours, and whether its window colour is dark.
QColor primary(const QWidget& widget);
QColor onSurface(const QWidget& widget);
bool isDarkTheme(const QWidget& widget);
// A glyph of the icon font by its name, and that glyph as an icon of a size and colour.
QString glyph(const QString& name);
QFont glyphFont(int pixelSize);
QIcon glyphIcon(const QString& name, const QColor& color, int size);

}  // namespace skerrow::rich::diagram_look
