#include "core/editor/blocks/text_style_attributions.h"

#include <QSet>

namespace skerrow {

const std::vector<PaletteColour>& textColorPalette() {
    static const std::vector<PaletteColour> palette = {
        {"red", "#F44336", "Red", "红色"},          {"crimson", "#D32F2F", "Crimson", "深红"},
        {"orange", "#FF9800", "Orange", "橙色"},    {"amber", "#FFC107", "Amber", "琥珀"},
        {"yellow", "#FDD835", "Yellow", "黄色"},    {"green", "#4CAF50", "Green", "绿色"},
        {"teal", "#009688", "Teal", "蓝绿"},        {"brown", "#795548", "Brown", "棕色"},
        {"blue", "#2196F3", "Blue", "蓝色"},        {"indigo", "#3F51B5", "Indigo", "青黛"},
        {"purple", "#9C27B0", "Purple", "紫色"},    {"violet", "#7B1FA2", "Violet", "紫罗兰"},
        {"pink", "#E91E63", "Pink", "粉色"},        {"cyan", "#00BCD4", "Cyan", "青色"},
        {"gray", "#757575", "Gray", "灰色"},        {"black", "#000000", "Black", "黑色"},
    };
    return palette;
}

const std::vector<PaletteColour>& highlightPalette() {
    static const std::vector<PaletteColour> palette = {
        {"yellow", "#FFEB3B", "Yellow", "黄色"},    {"gold", "#FFD54F", "Gold", "金色"},
        {"orange", "#FFE0B2", "Orange", "橙色"},    {"peach", "#FFCCBC", "Peach", "蜜桃"},
        {"red", "#FFCDD2", "Red", "红色"},          {"pink", "#F8BBD0", "Pink", "粉色"},
        {"rose", "#F48FB1", "Rose", "玫红"},        {"magenta", "#CE93D8", "Magenta", "洋红"},
        {"purple", "#E1BEE7", "Purple", "紫色"},    {"lavender", "#D1C4E9", "Lavender", "薰衣草"},
        {"blue", "#BBDEFB", "Blue", "蓝色"},        {"cyan", "#B2EBF2", "Cyan", "青色"},
        {"teal", "#B2DFDB", "Teal", "蓝绿"},        {"green", "#C8E6C9", "Green", "绿色"},
        {"lime", "#DCEDC8", "Lime", "黄绿"},        {"gray", "#E0E0E0", "Gray", "灰色"},
    };
    return palette;
}

namespace {

std::optional<QString> nameIn(const std::vector<PaletteColour>& palette, const QString& colour) {
    const QString upper = colour.toUpper();
    for (const PaletteColour& p : palette)
        if (p.colour.toUpper() == upper) return p.name;
    return std::nullopt;
}

}  // namespace

std::optional<QString> getTextColorName(const QString& colour) { return nameIn(textColorPalette(), colour); }
std::optional<QString> getHighlightColorName(const QString& colour) { return nameIn(highlightPalette(), colour); }

std::optional<QColor> parseColorHex(const QString& colour) {
    QString digits = colour;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0) digits.remove(hash, 1);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    bool ok = false;
    const quint64 value = (QStringLiteral("FF") + digits).toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    const quint32 argb = quint32(value & 0xFFFFFFFFu);
    return QColor::fromRgba(argb);
}

const kit::Attribution& sharedWikiSyntaxAttribution() {
    static const kit::Attribution shared = kit::Attribution::wikiSyntax();
    return shared;
}

bool isHiddenAttribution(const kit::Attribution& a) {
    if (a.kind() == kit::AttributionKind::wikiSyntax) return true;
    if (a.kind() != kit::AttributionKind::named) return false;
    static const QSet<QString> hidden = {
        noteattr::inlineCodeMarker, QStringLiteral("quote_prefix"), QStringLiteral("header_prefix"),
        QStringLiteral("h1_prefix"), QStringLiteral("h2_prefix"), QStringLiteral("h3_prefix"),
        QStringLiteral("h4_prefix"), QStringLiteral("h5_prefix"), QStringLiteral("h6_prefix"),
        noteattr::codeFenceMarker, noteattr::latexBlock, noteattr::hrLine, noteattr::tableLine,
    };
    return hidden.contains(a.id());
}

}  // namespace skerrow
