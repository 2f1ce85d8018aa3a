#include "widgets/rich_doc_editor/inline_formula.h"

#include "core/editor/blocks/block_writer.h"
#include "widgets/blocks/math_inline.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

QString inlineFormulaSource(const QString& stored) {
    return inlineMathShown(TypesetMathRenderer::cleaned(stored)).value_or(QString());
}

kit::PlaceholderRenderer inlineFormulaRenderer(const QColor& ink) {
    constexpr double kPad = 2;  // beside the formula, left and right
    auto renderer = std::make_shared<TypesetMathRenderer>(TypesetMathRenderer::Fallback::dollarSource);
    auto fallbackFont = [](double pixelSize) {
        QFont f;
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(std::max(1, int(std::lround(pixelSize * 0.9))));
        return f;
    };
    // The formula as typeset, none while it is typeset; a parse error shows "$" + the stored text + "$".
    struct Shown {
        QString source;
        MathTypesetPtr typeset;
    };
    auto shown = [renderer](const kit::Placeholder& p) {
        Shown s{inlineFormulaSource(p.payload), nullptr};
        if (!s.source.isEmpty()) s.typeset = renderer->answer(s.source, false);
        return s;
    };
    kit::PlaceholderRenderer r;
    r.size = [renderer, shown, fallbackFont](const kit::Placeholder& p, const kit::TextStyle& style) {
        if (p.kind != kMathPlaceholderKind) return QSizeF(style.fontPixelSize, style.fontPixelSize);
        const Shown s = shown(p);
        if (s.source.isEmpty()) return QSizeF(0, 0);
        if (s.typeset && !s.typeset->ok()) {
            const QFontMetricsF fm(fallbackFont(style.fontPixelSize));
            return QSizeF(fm.horizontalAdvance(QLatin1Char('$') + p.payload + QLatin1Char('$')) + 2 * kPad, fm.height());
        }
        const QSizeF f = renderer->size(s.source, false, style.fontPixelSize);
        return QSizeF(f.width() + 2 * kPad, f.height());
    };
    r.descent = [renderer, shown, fallbackFont](const kit::Placeholder& p, const kit::TextStyle& style) {
        if (p.kind != kMathPlaceholderKind) return style.fontPixelSize * 0.2;
        const Shown s = shown(p);
        if (s.source.isEmpty()) return 0.0;
        if (s.typeset && !s.typeset->ok()) return QFontMetricsF(fallbackFont(style.fontPixelSize)).descent();
        return renderer->depth(s.source, false, style.fontPixelSize);
    };
    r.paint = [renderer, shown, fallbackFont, ink](QPainter& painter, const QRectF& rect, const kit::Placeholder& p) {
        painter.save();
        if (p.kind != kMathPlaceholderKind) {
            painter.setPen(QPen(ink, 1));
            painter.drawRect(rect.adjusted(1, 1, -1, -1));
            painter.restore();
            return;
        }
        const Shown s = shown(p);
        if (s.typeset && !s.typeset->ok()) {
            // The box is the fallback font's height; the font's size follows from it.
            QFont f = fallbackFont(1);
            f.setPixelSize(std::max(1, int(std::lround(rect.height() / QFontMetricsF(fallbackFont(100)).height() * 90))));
            painter.setFont(f);
            QColor pen = ink;
            pen.setAlphaF(0.6f);
            painter.setPen(pen);
            painter.drawText(rect.adjusted(kPad, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QLatin1Char('$') + p.payload + QLatin1Char('$'));
        } else if (!s.source.isEmpty()) {
            const double pixelSize = s.typeset ? rect.height() / s.typeset->heightEm() : rect.height() / 1.2;
            renderer->paint(painter, rect.topLeft() + QPointF(kPad, 0), s.source, false, pixelSize, ink);
        }
        painter.restore();
    };
    return r;
}

}  // namespace skerrow::rich
