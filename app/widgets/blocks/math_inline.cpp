#include "widgets/blocks/math_inline.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/text_style_attributions.h"


namespace skerrow::rich {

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

}  // namespace skerrow::rich
