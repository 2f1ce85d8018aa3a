#include "widgets/editor_kit/stylesheet.h"

#include "core/editor/model/document.h"

namespace skerrow::kit {

QFont TextStyle::font() const {
    QFont f(fontFamily);
    if (monospace) {
        f.setFamily(QStringLiteral("DejaVu Sans Mono"));
        f.setStyleHint(QFont::Monospace);
    }
    double px = fontPixelSize;
    if (shift != VerticalShift::none) px = shiftedPixelSize > 0 ? shiftedPixelSize : px * 2.0 / 3.0;
    f.setPixelSize(std::max(1, int(px + 0.5)));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    if (letterSpacing != 0.0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (!ligatures) f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QTextCharFormat TextStyle::charFormat() const {
    QTextCharFormat fmt;
    fmt.setFont(font(), QTextCharFormat::FontPropertiesAll);
    fmt.setForeground(color);
    if (background.isValid()) fmt.setBackground(background);
    if (shift != VerticalShift::none && shiftedPixelSize > 0) {
        // A size of its own: raised or lowered by a share of the run's height, without the
        // layout shrinking it once more as it does for its own superscript alignment.
        fmt.setBaselineOffset(shift == VerticalShift::superscript ? 45.0 : -20.0);
    } else if (shift == VerticalShift::superscript) {
        fmt.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    } else if (shift == VerticalShift::subscript) {
        fmt.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    }
    return fmt;
}

TextStyle defaultInlineStyle(const AttributionSet& attributions, const TextStyle& base) {
    TextStyle s = base;
    for (const auto& a : attributions) {
        switch (a.kind()) {
        case AttributionKind::named:
            if (a.id() == attr::bold) s.weight = QFont::Bold;
            else if (a.id() == attr::italics) s.italic = true;
            else if (a.id() == attr::underline) s.underline = true;
            else if (a.id() == attr::strikethrough) s.strikeOut = true;
            else if (a.id() == attr::superscript) s.shift = VerticalShift::superscript;
            else if (a.id() == attr::subscript) s.shift = VerticalShift::subscript;
            else if (a.id() == attr::inlineCode) {
                s.monospace = true;
                s.background = QColor(0xee, 0xee, 0xee);
            }
            break;
        case AttributionKind::link:
        case AttributionKind::wikiLink:
            s.color = QColor(0x1a, 0x5f, 0xd0);
            s.underline = true;
            break;
        case AttributionKind::textColor:
            if (QColor c(a.payload()); c.isValid()) s.color = c;
            break;
        case AttributionKind::highlight:
            if (QColor c(a.payload()); c.isValid()) s.background = c;
            break;
        case AttributionKind::fontSize:
            if (a.scale() > 0.05 && a.scale() < 20) s.fontPixelSize = base.fontPixelSize * a.scale();
            break;
        default:
            break;
        }
    }
    return s;
}

StyleProps StyleSheet::resolve(const Document& document, const Node& node) const {
    StyleProps props;
    const QString type = node.blockType();
    for (const auto& rule : rules)
        if (rule.selector == QLatin1String("*") || rule.selector == type) rule.styler(document, node, props);
    if (node.metadata().contains(QStringLiteral("textAlign")))
        props.textAlign = alignmentFromText(node.metadataValue(QStringLiteral("textAlign")).toString());
    return props;
}

std::vector<StyleRule> StyleSheet::defaultRules() {
    std::vector<StyleRule> r;
    r.push_back({QStringLiteral("*"), [](const Document&, const Node&, StyleProps& p) {
                     p.maxWidth = 760;
                     p.padding = {24.0, 4.0, 24.0, 4.0};
                 }});
    static const double headerSizes[] = {30, 25, 21, 18, 16, 15};
    for (int level = 1; level <= 6; ++level) {
        const double size = headerSizes[level - 1];
        r.push_back({QStringLiteral("header%1").arg(level), [size](const Document&, const Node&, StyleProps& p) {
                         p.textStyle.fontPixelSize = size;
                         p.textStyle.weight = QFont::Bold;
                         p.padding.top = 12.0;
                     }});
    }
    r.push_back({QStringLiteral("blockquote"), [](const Document&, const Node&, StyleProps& p) {
                     p.textStyle.color = QColor(0x55, 0x55, 0x55);
                     p.decoration = QStringLiteral("quoteBar");
                     p.padding.left = 40.0;
                     p.borderRadius = 4;
                 }});
    r.push_back({QStringLiteral("horizontalRule"), [](const Document&, const Node&, StyleProps& p) {
                     p.minHeight = 24;
                 }});
    return r;
}

StyleSheet StyleSheet::defaults() {
    StyleSheet s;
    s.rules = defaultRules();
    return s;
}

Qt::Alignment alignmentFromText(const QString& text) {
    if (text == QLatin1String("center")) return Qt::AlignHCenter;
    if (text == QLatin1String("right")) return Qt::AlignRight;
    if (text == QLatin1String("justify")) return Qt::AlignJustify;
    return Qt::AlignLeft;
}

}  // namespace skerrow::kit
