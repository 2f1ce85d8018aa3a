#pragma once

// Block styling: rules of a block-type selector and a styler, applied in order,
// each refining the properties the earlier ones left (later rules override, and
// padding is merged side by side). Inline runs are styled by an inline text
// styler from the attributions on them and the block's text style.

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <functional>
#include <optional>
#include <vector>

#include "core/editor/model/attribution.h"

namespace skerrow::kit {

class Document;
class Node;

enum class VerticalShift : quint8 { none, superscript, subscript };

struct TextStyle {
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontPixelSize = 16.0;
    int weight = QFont::Normal;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool monospace = false;
    QColor color = QColor(0x22, 0x22, 0x22);
    QColor background;  // invalid: none
    double letterSpacing = 0.0;  // absolute, in pixels
    double lineHeight = 1.25;    // factor on the font's line height
    VerticalShift shift = VerticalShift::none;
    // Font size of a shifted run, raised or lowered by a share of its height; 0: two thirds
    // of fontPixelSize in the layout's own superscript or subscript position.
    double shiftedPixelSize = 0;
    bool ligatures = true;  // off: no ligatures (nor other cosmetic shaping)

    QFont font() const;
    QTextCharFormat charFormat() const;
    bool operator==(const TextStyle&) const = default;
};

struct Padding {
    std::optional<double> left, top, right, bottom;
    double l() const { return left.value_or(0); }
    double t() const { return top.value_or(0); }
    double r() const { return right.value_or(0); }
    double b() const { return bottom.value_or(0); }
};

struct StyleProps {
    TextStyle textStyle;
    Padding padding;
    double minHeight = 0;
    double heightStep = 0;  // > 0: the block's height is rounded up to whole steps (ruled paper)
    double maxWidth = 0;  // 0: as wide as the view
    QColor backgroundColor;
    double borderRadius = 0;
    QString decoration;  // a program's own decoration name; the kit draws "quoteBar"
    Qt::Alignment textAlign = Qt::AlignLeft;
    QColor caretColor = QColor(0x20, 0x60, 0xe0);
    QColor selectionColor = QColor(0x9c, 0xc4, 0xff, 0xa0);
};

// A rule refines the properties of the blocks its selector matches: a block type
// id ("paragraph", "header1", "listItem", ...) or "*" for every block.
using Styler = std::function<void(const Document&, const Node&, StyleProps&)>;
struct StyleRule {
    QString selector;
    Styler styler;
};

// The style of a run from the attributions on it and the block's style.
using InlineTextStyler = std::function<TextStyle(const AttributionSet&, const TextStyle& base)>;
TextStyle defaultInlineStyle(const AttributionSet& attributions, const TextStyle& base);

class StyleSheet {
public:
    std::vector<StyleRule> rules;
    InlineTextStyler inlineStyler = defaultInlineStyle;
    bool highlightEmptyBlocksWhenSelected = true;

    StyleProps resolve(const Document& document, const Node& node) const;
    // The kit's own sheet: readable defaults for every built-in block type.
    static StyleSheet defaults();
    // Rules of the kit's own sheet, for a program that puts its rules around them.
    static std::vector<StyleRule> defaultRules();
};

// "left", "center", "right", "justify" (the "textAlign" values) as a Qt alignment.
Qt::Alignment alignmentFromText(const QString& text);

}  // namespace skerrow::kit
