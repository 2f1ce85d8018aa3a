#include "widgets/common/theme_roles.h"

#include "core/tags/tag_icons.h"
#include "widgets/qvtag_chip.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace skerrow {

UiColors UiColors::of(const QWidget& widget) {
    const QPalette& p = widget.palette();
    UiColors c;
    c.primary = p.color(QPalette::Highlight);
    c.onPrimary = p.color(QPalette::HighlightedText);
    c.surface = p.color(QPalette::Window);
    c.onSurface = p.color(QPalette::WindowText);
    c.outline = p.color(QPalette::Dark);
    c.outlineVariant = p.color(QPalette::Mid);
    c.error = p.color(QPalette::BrightText);
    c.surfaceHigh = p.color(QPalette::Midlight);
    c.base = p.color(QPalette::Base);
    c.dark = c.surface.lightness() < 128;
    return c;
}

QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString iconGlyph(const QString& name) {
    // Names of the toolkit's icon set that the font spells differently.
    if (name == QLatin1String("format_underline")) return tagIconGlyph(QStringLiteral("format_underlined"));
    QString n = name;
    for (const char* suffix : {"_outlined", "_rounded", "_outline"}) {
        if (n.endsWith(QLatin1String(suffix))) {
            n.chop(int(qstrlen(suffix)));
            break;
        }
    }
    for (const QString& candidate : {name, n}) {
        if (materialGlyph(candidate)) return tagIconGlyph(candidate);
    }
    return tagIconGlyph(QStringLiteral("apps"));
}

QFont iconFont(int pixelSize) { return tagIconFont(pixelSize); }

QIcon iconFontIcon(const QString& name, const QColor& color, int size) { return tagIconTextIcon(iconGlyph(name), color, size); }

void prepareIconFontIcons(const QList<IconRequest>& icons) {
    QList<IconTextRequest> texts;
    for (const IconRequest& icon : icons) texts.append({iconGlyph(icon.name), icon.color, icon.size});
    prepareTagIconTextIcons(texts);
}

QFont monoFont(int pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace skerrow
