#include "core/ink_canvas/ink_settings_rules.h"

#include "config/s.h"
#include "models/color_catalogues.h"

#include <cctype>
#include <cmath>

namespace skerrow {

const QStringList& inkOfferedPaperStyles() {
    static const QStringList list{QStringLiteral("blank"), QStringLiteral("line"), QStringLiteral("grid"), QStringLiteral("dotgrid"),
                                  QStringLiteral("cornell")};
    return list;
}

const QStringList& inkKnownPaperStyles() {
    static const QStringList list = inkOfferedPaperStyles() + QStringList{QStringLiteral("todo"), QStringLiteral("cream"), QStringLiteral("kraft")};
    return list;
}

bool inkPaperIsRuled(const QString& s) {
    return s == QLatin1String("line") || s == QLatin1String("grid") || s == QLatin1String("dotgrid") ||
           s == QLatin1String("cornell") || s == QLatin1String("todo");
}

bool inkPaperHasGrid(const QString& s) { return s == QLatin1String("grid") || s == QLatin1String("dotgrid"); }

const QList<double>& inkLineSpacings() {
    static const QList<double> list{20, 24, 28, 32, 36, 40, 48, 60};
    return list;
}

const QStringList& inkQuickLineColors() {
    static const QStringList list{QStringLiteral("#9E9E9E"), QStringLiteral("#757575"), QStringLiteral("#3F3F3F"), QStringLiteral("#212121"),
                                  QStringLiteral("#2C3E50"), QStringLiteral("#004D40"), QStringLiteral("#8B4513"), QStringLiteral("#D4AF37")};
    return list;
}

std::span<const PaperColorOption> inkLineColorPalette() { return lineColorCatalogue(); }

std::optional<QColor> inkParseLineColor(const QString& text) {
    QString s = text.trimmed();
    if (s.isEmpty()) return std::nullopt;
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() == 6) s.prepend(QStringLiteral("FF"));
    if (s.size() != 8) return std::nullopt;
    for (QChar c : s)
        if (!std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g')) return std::nullopt;
    bool ok = false;
    const quint32 v = s.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(v);
}

QString inkLineColorText(const QString& hex) {
    if (hex.isEmpty()) return localized(QStringLiteral("Follow paper"), QStringLiteral("跟随纸面"));
    return hex.toUpper();
}

QString inkLineSpacingText(double spacing) { return QString::number(qint64(std::round(spacing))) + QStringLiteral(" px"); }

std::optional<InkCanvasAttrsChanges> inkPickPaperStyle(const InkCanvasAttrs& current, const QString& style) {
    if (current.paperStyle == style) return std::nullopt;
    return InkCanvasAttrsChanges{.paperStyle = style};
}

std::optional<InkCanvasAttrsChanges> inkPickLineStyle(const InkCanvasAttrs& current, const QString& style) {
    if (current.lineStyle == style) return std::nullopt;
    return InkCanvasAttrsChanges{.lineStyle = style};
}

std::optional<InkCanvasAttrsChanges> inkPickLineColor(const InkCanvasAttrs& current, const QString& hex) {
    if (current.lineColorHex.toUpper() == hex.toUpper()) return std::nullopt;
    return InkCanvasAttrsChanges{.lineColorHex = hex};
}

std::optional<InkCanvasAttrsChanges> inkPickLineSpacing(const InkCanvasAttrs& current, double spacing) {
    if (std::abs(current.lineHeight - spacing) < 0.5) return std::nullopt;
    return InkCanvasAttrsChanges{.lineHeight = spacing};
}

InkCanvasAttrsChanges inkSetShapeSnap(bool on) { return {.shapeSnapEnabled = on}; }
InkCanvasAttrsChanges inkSetSnapToGrid(bool on) { return {.snapToGrid = on}; }

InkCanvasAttrsChanges inkResetToPage(const QString& pageStyle, const QString& pageLineStyle, const QString& pageLineColor) {
    return {.paperStyle = inkKnownPaperStyles().contains(pageStyle) ? pageStyle : QStringLiteral("dotgrid"),
            .lineStyle = pageLineStyle,
            .lineColorHex = pageLineColor,
            .lineHeight = 28.0};
}

InkCanvasAttrsChanges inkSetCanvasSize(double width, double height) { return {.width = width, .height = height}; }

}  // namespace skerrow
