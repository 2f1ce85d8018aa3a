#include "widgets/rich_doc_editor/editor_paper.h"

#include "core/editor/blocks/text_style_attributions.h"
#include "widgets/editor_kit/text_block_layout.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

double naturalLineHeight(const kit::TextStyle& style) {
    kit::TextBlockInput input;
    input.text = kit::AttributedText(QStringLiteral("Ag"));
    input.baseStyle = style;
    input.baseStyle.lineHeight = 1.0;
    kit::TextBlockLayout layout(input);
    layout.layout(1000);
    return layout.lineCount() > 0 ? layout.size().height() : 0;
}

BodyLineMetrics BodyLineMetricsCache::measure(const QString& family, double size, double factor) {
    const Keys keys{family, size, factor};
    if (keys_ && *keys_ == keys) return metrics_;
    kit::TextBlockInput input;
    input.text = kit::AttributedText(QStringLiteral("Ag"));
    input.baseStyle.fontFamily = family;
    input.baseStyle.fontPixelSize = size;
    input.baseStyle.lineHeight = factor;
    kit::TextBlockLayout layout(input);
    layout.layout(1000);
    BodyLineMetrics m;
    if (layout.lineCount() > 0) {
        m.height = layout.size().height();
        // The kit centres a line's glyph box in its pitch; the caret covers the glyph box.
        const QRectF glyphs = layout.caretRect(0);
        const QFontMetricsF fm(input.baseStyle.font());
        m.baseline = glyphs.top() + glyphs.height() * fm.ascent() / (fm.ascent() + fm.descent());
    } else {
        m.height = size * factor;
        m.baseline = size * 0.8;
    }
    keys_ = keys;
    metrics_ = m;
    ++measurements_;
    return m;
}

EditorPaper editorPaper(const EditorPaperInputs& in) {
    EditorPaper out;
    out.paper.paperStyle = in.paperStyle;
    out.paper.paperColorHex = in.paperColorHex;
    out.paper.lineColorHex = in.lineColorHex;
    out.paper.lineStyle = in.lineStyle;
    out.paper.lineHeight = in.metrics.height;
    out.paper.rowOffset = in.scrollOffset;
    // The page's own rules follow the text; the paper draws none of its rows.
    out.paper.showRows = false;
    if (!in.lined || in.paperStyle == QLatin1String("grid") || in.metrics.height <= 0) return out;
    LinedBgPainter rules;
    rules.lineHeight = in.metrics.height;
    rules.baseline = in.metrics.baseline;
    rules.scrollOffset = in.scrollOffset;
    rules.topPadding = in.firstLineTop;
    rules.extraOffset = 1.5;
    if (in.lineColorHex.trimmed().isEmpty()) {
        // An empty colour is a tint of the ink, so rules show on dark paper too.
        rules.lineColor = in.ink;
        rules.lineColor.setAlphaF(0.18);
    } else {
        rules.lineColor = parseColorHex(in.lineColorHex.trimmed()).value_or(QColor(Qt::black));
    }
    rules.lineStyle = in.lineStyle;
    rules.devicePixelRatio = in.devicePixelRatio;
    out.rules = rules;
    return out;
}

void paintRules(QPainter& painter, const LinedBgPainter& rules, QSizeF size, std::vector<RuleSpan> pauses) {
    // Whole pixels: a stretch moved by a fraction would snap its rules to other pixels.
    for (auto& [top, bottom] : pauses) {
        top = std::floor(top);
        bottom = std::ceil(bottom);
    }
    std::sort(pauses.begin(), pauses.end());
    // Each stretch between pauses on its own: the painter moved to its top and the rules'
    // scroll with it, so every stretch keeps the same rows.
    double from = 0;
    const auto stretch = [&](double to) {
        to = std::min(to, size.height());
        if (to <= from) return;
        painter.save();
        painter.translate(0, from);
        LinedBgPainter part = rules;
        part.scrollOffset += from;
        part.paint(painter, QSizeF(size.width(), to - from));
        painter.restore();
    };
    for (const auto& [top, bottom] : pauses) {
        if (bottom <= top) continue;
        stretch(top);
        from = std::max(from, bottom);
    }
    stretch(size.height());
}

}  // namespace skerrow::rich
