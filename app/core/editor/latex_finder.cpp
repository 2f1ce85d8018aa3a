#include "core/editor/latex_finder.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"

#include <QRegularExpression>

namespace skerrow {

namespace {

bool carriesNamed(const kit::AttributedText& t, const QString& id) {
    return t.length() > 0 && t.carries([&](const kit::Attribution& a) { return a.isNamed(id); });
}

bool isDelimiterLine(const kit::AttributedText& t) { return t.text().trimmed() == QLatin1String("$$"); }

bool isMathBlockLine(const kit::NodePtr& n) {
    return n && n->kind() == kit::NodeKind::paragraph && n->hasText() && !isDelimiterLine(*n->text()) &&
           carriesNamed(*n->text(), noteattr::latexBlock);
}

}  // namespace

std::optional<LatexAtSelection> findLatexAtSelection(const kit::Document& document, const kit::DocumentSelection& selection) {
    if (!selection.withinOneNode() || !selection.base.isText() || !selection.extent.isText()) return std::nullopt;
    const kit::NodePtr node = document.nodeById(selection.extent.nodeId);
    if (!node || node->kind() != kit::NodeKind::paragraph || !node->hasText()) return std::nullopt;
    if (rich::MathBlockMeta::marks(*node)) return std::nullopt;
    const kit::AttributedText& at = *node->text();
    const QString& text = at.text();
    const int lo = std::min(selection.base.offset(), selection.extent.offset());
    const int hi = std::max(selection.base.offset(), selection.extent.offset());
    const bool caret = lo == hi;
    if (caret && !text.isEmpty()) {
        const int c = std::clamp(hi, 0, int(text.size()) - 1);
        if (at.hasAttributionAt(c, kit::Attribution::named(noteattr::mathInline))) return std::nullopt;
        if (text[c] == QChar(0xFFFC))
            for (const kit::Attribution& a : at.attributionsAt(c))
                if (a.kind() == kit::AttributionKind::mathInline) return std::nullopt;
    }
    if (!carriesNamed(at, noteattr::latexBlock)) {
        static const QRegularExpression display(QStringLiteral("\\$\\$(.+?)\\$\\$"));
        static const QRegularExpression inlineMath(QStringLiteral("(?<!\\$)\\$(?!\\$)([^\\$]+?)\\$(?!\\$)"));
        std::optional<LatexAtSelection> found;
        for (auto it = display.globalMatch(text); it.hasNext() && !found;) {
            const QRegularExpressionMatch m = it.next();
            const int start = int(m.capturedStart()), end = int(m.capturedEnd());
            if (caret ? (start + 1 < hi && hi < end - 1) : (start < hi && lo < end)) found = LatexAtSelection{m.captured(1), true};
        }
        for (auto it = inlineMath.globalMatch(text); it.hasNext() && !found;) {
            const QRegularExpressionMatch m = it.next();
            const int start = int(m.capturedStart()), end = int(m.capturedEnd());
            if (caret ? (start <= hi && hi <= end) : (start < hi && lo < end)) found = LatexAtSelection{m.captured(1), false};
        }
        if (!found || found->source.trimmed().isEmpty()) return std::nullopt;
        return found;
    }
    if (isDelimiterLine(at)) return std::nullopt;
    const int i = document.indexOf(node->id());
    QStringList lines;
    for (int k = i - 1; k >= 0 && isMathBlockLine(document.nodeAt(k)); --k) lines.prepend(document.nodeAt(k)->text()->text());
    lines << text;
    for (int k = i + 1; k < document.nodeCount() && isMathBlockLine(document.nodeAt(k)); ++k) lines << document.nodeAt(k)->text()->text();
    const QString source = lines.join(u'\n').trimmed();
    if (source.isEmpty()) return std::nullopt;
    return LatexAtSelection{source, true};
}

}  // namespace skerrow
