#pragma once

// The theme's colour roles as a widget sees them through its palette (the theme
// writes its scheme into the palette), for components that paint themselves.

#include "utils/app_api.h"

#include <QColor>
#include <QIcon>
#include <QFont>
#include <QList>
#include <QString>

class QWidget;

namespace skerrow {

struct SKERROW_APP_API UiColors {
    QColor primary, onPrimary, surface, onSurface, outline, outlineVariant, error, surfaceHigh, base;
    bool dark = false;
    static UiColors of(const QWidget& widget);
};

// colour with its alpha multiplied by opacity.
SKERROW_APP_API QColor faded(QColor color, double opacity);
// The icon-set glyph for a glyph name ("note_add_outlined" falls back to "note_add",
// then to a generic glyph), and the icon font at a pixel size.
SKERROW_APP_API QString iconGlyph(const QString& name);
SKERROW_APP_API QFont iconFont(int pixelSize);
// That glyph drawn in a colour as an icon of size pixels, sharp on high-density screens.
SKERROW_APP_API QIcon iconFontIcon(const QString& name, const QColor& color, int size);
// Those icons drawn ahead on the calling thread (prepareTagIconTextIcons).
struct IconRequest {
    QString name;
    QColor color;
    int size = 0;
};
SKERROW_APP_API void prepareIconFontIcons(const QList<IconRequest>& icons);
// A monospace face at a pixel size.
SKERROW_APP_API QFont monoFont(int pixelSize);

}  // namespace skerrow
