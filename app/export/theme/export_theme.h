#pragma once

// The typographic model the vector PDF writer reads: the export theme (colours, type scale,
// spacing), the two derivations that make it follow the editor, and the per-block styles made
// from a theme. Plain values; lengths in points unless a name says px.

#include <QColor>
#include <QString>
#include <optional>

#include "export/models/export_options.h"

namespace skerrow {

struct ExportColorScheme {
    QColor text, textSecondary, textMuted, heading, background, surfaceAlt, accent, link, codeBackground, codeBorder,
        codeText, tableHeader, tableAlt, tableBorder, border, divider, quoteBorder;
    friend bool operator==(const ExportColorScheme&, const ExportColorScheme&) = default;
};

struct TypeScale {
    double base = 11.0;
    double ratio = 1.25;
    double extraSmall() const { return base / (ratio * ratio); }
    double small() const { return base / ratio; }
    double title() const;  // base × ratio⁷
    friend bool operator==(const TypeScale&, const TypeScale&) = default;
};

struct SpacingScale {
    double xs = 4, sm = 8, md = 12, lg = 16, xl = 24, xxl = 32;
    friend bool operator==(const SpacingScale&, const SpacingScale&) = default;
};

enum class ExportFontWeight { regular = 400, bold = 700 };
enum class ExportFontStyle { normal, italic };

struct ExportTheme {
    QString id;
    QString name;
    QString description;
    QString headingFontFamily;
    QString bodyFontFamily;
    QString monoFontFamily;
    TypeScale typeScale;
    ExportColorScheme colors;
    SpacingScale spacing;
    double baseLineHeight = 1.45;
    double headingLineHeight = 1.2;
    double codeLineHeight = 1.35;
    double borderRadius = 4.0;
    double borderWidth = 1.0;
    double listIndentPerLevel = 18.0;

    // The one built-in preset, "professional".
    static const ExportTheme& professional();
    friend bool operator==(const ExportTheme&, const ExportTheme&) = default;
};

// Two-digit lower-case "#rrggbb", alpha dropped.
QString exportHex(const QColor& c);
// The shortest text that reads back as the same double, ".0" after whole numbers.
QString exportNumber(double v);

// The editor's family, size (logical px) and line height applied; unchanged when all are
// absent. The id names the three values, so font sets of different settings stay apart.
ExportTheme withEditorTypography(const ExportTheme& theme, const ExportOptions& options);
// Colours derived from the editor's paper and ink; without ink, the paper's high-contrast ink.
ExportColorScheme editorColorScheme(const QString& paperHex, const std::optional<QString>& inkHex);
// The run's theme: the preset, editor colours when the mode asks for them and a paper is
// set, then the editor typography.
ExportTheme exportThemeFor(const ExportOptions& options);

struct TextBlockStyle {
    double fontSize = 11;
    double lineHeight = 1.45;
    int fontWeight = 400;
    double spaceBefore = 0;
    double spaceAfter = 0;
    std::optional<double> firstLineIndent;
};

struct CodeBlockStyle {
    double fontSize = 0, lineHeight = 1.4;
    QString fontFamily;
    QColor background, borderColor;
    double borderWidth = 0.5, borderRadius = 4, padding = 12, spaceBefore = 8, spaceAfter = 8;
};

struct QuoteBlockStyle {
    double fontSize = 0, lineHeight = 0;
    ExportFontStyle fontStyle = ExportFontStyle::normal;
    QColor borderColor;
    double borderWidth = 3, paddingLeft = 16, spaceBefore = 8, spaceAfter = 8;
};

struct TableBlockStyle {
    QColor headerBackground;
    int headerFontWeight = 700;
    QColor borderColor;
    double borderWidth = 1, cellPaddingH = 8, cellPaddingV = 4;
    QColor stripeColor;
    double spaceBefore = 16, spaceAfter = 16;
};

struct ListBlockStyle {
    double indentPerLevel = 18, itemSpacing = 4, spaceBefore = 4, spaceAfter = 4;
};

struct ImageBlockStyle {
    double spacing = 16;
    Qt::Alignment alignment = Qt::AlignHCenter;
    bool showCaption = true;
    double captionScale = 0.9;
    QColor captionColor;
    QString captionPrefix;
};

struct HrBlockStyle {
    double thickness = 1;
    QColor color;
    double spaceBefore = 16, spaceAfter = 16;
};

struct BlockStyleMap {
    TextBlockStyle body;
    TextBlockStyle headings[6];
    CodeBlockStyle code;
    QuoteBlockStyle quote;
    TableBlockStyle table;
    ListBlockStyle list;
    ImageBlockStyle image;
    double mathSpacing = 8;
    HrBlockStyle hr;

    // level 1..6; others clamp.
    const TextBlockStyle& heading(int level) const;
    static BlockStyleMap fromTheme(const ExportTheme& theme, bool noteFirstLineIndent = false);
};

}  // namespace skerrow
