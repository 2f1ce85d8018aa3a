#include "widgets/blocks/math_inline.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/color_utils.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <functional>

namespace skerrow::rich {

namespace {

constexpr double kSidePadding = 2;

QFont sourceFont(double pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(6, int(std::lround(pixelSize * 0.9))));
    return f;
}

}  // namespace

const QString& QvMathInlineAttribution::id() {
    static const QString value = QStringLiteral("qv_math_inline");
    return value;
}

std::size_t QvMathInlineAttribution::hash() const {
    const std::size_t a = qHash(id());
    return a ^ (qHash(latex) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

kit::Attribution QvMathInlineAttribution::attribution() { return kit::Attribution::named(noteattr::mathInline); }

std::optional<QvMathInlineAttribution> QvMathInlineAttribution::at(const kit::AttributedText& text, int offset) {
    const kit::Attribution a = attribution();
    if (offset < 0 || offset >= text.length() || !text.hasAttributionAt(offset, a)) return std::nullopt;
    int start = offset, end = offset;
    while (start > 0 && text.hasAttributionAt(start - 1, a)) --start;
    while (end + 1 < text.length() && text.hasAttributionAt(end + 1, a)) ++end;
    return QvMathInlineAttribution{text.text().mid(start, end - start + 1)};
}

const QString& InlineMathPlaceholder::kind() { return kMathPlaceholderKind; }

std::optional<InlineMathPlaceholder> InlineMathPlaceholder::from(const kit::Placeholder& placeholder) {
    if (placeholder.kind != kind()) return std::nullopt;
    return InlineMathPlaceholder{placeholder.payload};
}

std::optional<QString> inlineMathShown(const QString& latex) {
    QString s = latex.trimmed();
    if (s.isEmpty()) return std::nullopt;
    if (s.size() > 3 && s.startsWith(QLatin1String("$$")) && s.endsWith(QLatin1String("$$"))) s = s.mid(2, s.size() - 4);
    else if (s.size() > 1 && s.startsWith(QLatin1Char('$')) && s.endsWith(QLatin1Char('$'))) s = s.mid(1, s.size() - 2);
    if (s.isEmpty()) return std::nullopt;
    return s;
}

kit::PlaceholderRenderer inlineMathRenderer(const QColor& ink, MathDrawing drawing) {
    kit::PlaceholderRenderer r;
    auto pixelSize = [](const kit::TextStyle& style) { return style.fontPixelSize > 0 ? style.fontPixelSize : 14.0; };
    auto formulaSize = [drawing](const QString& shown, double px) {
        if (drawing.size) return drawing.size(shown, false, px);
        const QFontMetricsF fm(sourceFont(px));
        return QSizeF(fm.horizontalAdvance(shown), px * 1.2);
    };
    r.size = [pixelSize, formulaSize](const kit::Placeholder& p, const kit::TextStyle& style) {
        const double px = pixelSize(style);
        const auto m = InlineMathPlaceholder::from(p);
        if (!m) return QSizeF(px, px);
        const auto shown = inlineMathShown(m->latex);
        if (!shown) return QSizeF(0, 0);
        const QSizeF s = formulaSize(*shown, px);
        return QSizeF(s.width() + 2 * kSidePadding, std::max(s.height(), px * 1.2));
    };
    r.paint = [ink, drawing](QPainter& painter, const QRectF& rect, const kit::Placeholder& p) {
        painter.save();
        const auto m = InlineMathPlaceholder::from(p);
        if (!m) {
            painter.setPen(QPen(ink, 1));
            painter.drawRect(rect.adjusted(1, 1, -1, -1));
            painter.restore();
            return;
        }
        const auto shown = inlineMathShown(m->latex);
        if (shown && !rect.isEmpty()) {
            const double px = rect.height() / 1.2;  // the box is at least 1.2 times the font's size high
            if (drawing.paint) {
                const QSizeF s = drawing.size ? drawing.size(*shown, false, px) : rect.size();
                drawing.paint(painter, QPointF(rect.left() + kSidePadding, rect.center().y() - s.height() / 2), *shown, false, px, ink);
            } else {
                painter.setFont(sourceFont(px));
                painter.setPen(ink);
                painter.drawText(rect, Qt::AlignCenter, *shown);
            }
        }
        painter.restore();
    };
    return r;
}

}  // namespace skerrow::rich
