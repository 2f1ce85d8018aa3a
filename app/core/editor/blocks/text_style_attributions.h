#pragma once

// The text styles of notes on top of the editor kit's attributions (font size,
// text colour, highlight, wiki link and the hidden wiki syntax are the kit's own
// attribution kinds): the two colour palettes, their name look-ups, the colour
// parser of stored colour texts, and the set of attributions whose characters the
// editor hides and never stores.

#include "core/editor/model/attribution.h"

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

struct PaletteColour {
    QString name;
    QString colour;  // "#RRGGBB"
    QString labelEn;
    QString labelZh;
};

const std::vector<PaletteColour>& textColorPalette();
const std::vector<PaletteColour>& highlightPalette();

// Palette name of a colour text, compared in upper case ("#" included); nothing when absent.
std::optional<QString> getTextColorName(const QString& colour);
std::optional<QString> getHighlightColorName(const QString& colour);

// "#RRGGBB" opaque, "#AARRGGBB" with its alpha (only the first "#" is removed; a
// three-digit form is not expanded). A stored text that is not hexadecimal gives
// nothing, never an error: the caller shows no colour.
std::optional<QColor> parseColorHex(const QString& colour);

// Named attributions the note format gives meaning to.
namespace noteattr {
inline const QString mathInline = QStringLiteral("math_inline");  // the text itself is LaTeX (older form)
inline const QString codeBlock = QStringLiteral("code_block");
inline const QString hrLine = QStringLiteral("hr_line");
inline const QString latexBlock = QStringLiteral("latex_block");
inline const QString tableLine = QStringLiteral("table_line");
inline const QString todoChecked = QStringLiteral("todo_checked");
inline const QString todoUnchecked = QStringLiteral("todo_unchecked");
inline const QString listUl = QStringLiteral("list_ul");
inline const QString listOl = QStringLiteral("list_ol");
inline const QString blockquote = QStringLiteral("blockquote");
inline const QString inlineCodeMarker = QStringLiteral("inline_code_marker");
inline const QString codeFenceMarker = QStringLiteral("code_fence_marker");
inline QString headingBody(int level) { return QStringLiteral("h%1_body").arg(level); }
}  // namespace noteattr

// The one wiki-syntax instance of the process: marks the hidden brackets of wiki links.
const kit::Attribution& sharedWikiSyntaxAttribution();
// Whether characters carrying this attribution are hidden: any wiki-syntax
// attribution, "inline_code_marker", "quote_prefix", "header_prefix", "h1_prefix"
// to "h6_prefix", "code_fence_marker", "latex_block", "hr_line", "table_line".
bool isHiddenAttribution(const kit::Attribution& a);

}  // namespace skerrow
