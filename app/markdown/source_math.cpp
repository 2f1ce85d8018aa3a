#include "markdown/source_math.h"

#include <algorithm>

namespace skerrow::markdown {

namespace {

struct Range {
    int start, end;
};

// The last opening at or before the offset (once more before an escaped one), then the
// closing after it; the offset must not lie past the closing delimiter.
std::optional<Range> pairedRange(const QString& text, int offset, const QString& open, const QString& close) {
    qsizetype p = text.lastIndexOf(open, offset);
    if (p < 0) return std::nullopt;
    if (p > 0 && text[p - 1] == QLatin1Char('\\')) {
        if (p - 1 < 0) return std::nullopt;
        p = text.lastIndexOf(open, p - 1);
        if (p < 0) return std::nullopt;
    }
    const qsizetype s = p + open.size();
    const qsizetype q = text.indexOf(close, s);
    if (q < 0) return std::nullopt;
    if (offset > q + close.size()) return std::nullopt;
    return Range{int(s), int(q)};
}

}  // namespace

std::optional<SourceMathHit> findMathInSource(const QString& text, int offset) {
    if (text.isEmpty()) return std::nullopt;
    offset = std::clamp(offset, 0, int(text.size()));
    const auto hit = [&](const Range& r, bool display) -> std::optional<SourceMathHit> {
        const QString latex = text.mid(r.start, r.end - r.start).trimmed();
        if (latex.isEmpty()) return std::nullopt;
        return SourceMathHit{r.start, r.end, latex, display};
    };
    std::optional<Range> block = pairedRange(text, offset, QStringLiteral("$$"), QStringLiteral("$$"));
    if (!block) block = pairedRange(text, offset, QStringLiteral("\\["), QStringLiteral("\\]"));
    if (block) return hit(*block, true);
    std::optional<Range> inl = pairedRange(text, offset, QStringLiteral("$"), QStringLiteral("$"));
    if (!inl) inl = pairedRange(text, offset, QStringLiteral("\\("), QStringLiteral("\\)"));
    // An inline formula stays on its line: a "$" paired with one on a later line is prose.
    if (inl && !text.mid(inl->start, inl->end - inl->start).contains(QLatin1Char('\n'))) return hit(*inl, false);
    return std::nullopt;
}

}  // namespace skerrow::markdown
