#include "core/editor/blocks/header_presets.h"

#include <array>

namespace skerrow {

namespace {

HeaderStyleMeta row(HeaderStyle style, const char* id, const char* nameKey, const char* icon, MetaDisplayMode mode,
                    QStringList featured, bool subtitle, bool author, bool abstractText, bool cover) {
    return {style,          QString::fromLatin1(id),  QString::fromLatin1(nameKey), QString::fromLatin1(icon), mode,
            std::move(featured), subtitle, author, abstractText, cover};
}

const std::array<HeaderStyleMeta, 7>& table() {
    using M = MetaDisplayMode;
    static const std::array<HeaderStyleMeta, 7> rows = {
        row(HeaderStyle::defaultStyle, "defaultStyle", "header_style_default", "notes", M::always, {}, false, false, false, false),
        row(HeaderStyle::minimal, "minimal", "header_style_minimal", "title", M::hoverFadeIn, {}, false, false, false, false),
        row(HeaderStyle::classic, "classic", "header_style_classic", "short_text", M::hoverFadeIn, {}, false, false, false, false),
        row(HeaderStyle::magazine, "magazine", "header_style_magazine", "article", M::hoverFadeIn, {QStringLiteral("subtitle")}, true, false, false, true),
        row(HeaderStyle::newspaper, "newspaper", "header_style_newspaper", "newspaper", M::hoverFadeIn, {}, true, false, false, true),
        row(HeaderStyle::academic, "academic", "header_style_academic", "school", M::hoverFadeIn,
            {QStringLiteral("subtitle"), QStringLiteral("authorLine"), QStringLiteral("abstractText")}, true, true, true, false),
        row(HeaderStyle::creative, "creative", "header_style_creative", "palette", M::always, {}, true, true, true, true),
    };
    return rows;
}

}  // namespace

const std::vector<HeaderStyle>& HeaderPresetRegistry::availableStyles() {
    static const std::vector<HeaderStyle> styles = {HeaderStyle::defaultStyle, HeaderStyle::minimal,   HeaderStyle::classic,
                                                    HeaderStyle::magazine,     HeaderStyle::newspaper, HeaderStyle::academic};
    return styles;
}

const HeaderStyleMeta& HeaderPresetRegistry::getMeta(HeaderStyle style) { return table()[std::size_t(style)]; }

}  // namespace skerrow
