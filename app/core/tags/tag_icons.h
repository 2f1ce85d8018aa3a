#pragma once

// The icon font of tag styles and the names it draws. Tag icons are named by
// their own short names ("briefcase"); each maps to a glyph of the rounded
// Material Symbols font kept in the application's resources.

#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {

// The family name under which the icon font is registered.
inline constexpr const char* kTagIconFontFamily = "Skerrow Tag Icons";
// Resource path of the font file.
inline constexpr const char* kTagIconFontResource = ":/fonts/material-symbols-rounded-tags.ttf";

// Code point of a glyph of the icon font by its glyph name ("business_center").
std::optional<char32_t> materialGlyph(QStringView glyphName);
// The tag icon names in table order, each with its glyph name.
const std::vector<std::pair<QString, QString>>& tagIconTable();

}  // namespace skerrow
