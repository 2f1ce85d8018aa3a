// The Markdown writer's inline text: a styled run as Markdown markers and inline HTML.

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "export/renderers/markdown_renderer.h"

namespace skerrow {

bool isPlainHexColor(const QString& color) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return hex.match(color).hasMatch();
}

namespace {

// A colour span whose colour could smuggle more into the style value writes no tag at all.
bool colourTagDropped(const ExportSpan& span) {
    if (span.type != ExportSpanType::textColor) return false;
    const std::optional<QString> c = span.textColor();
    return c && !isPlainHexColor(*c);
}

}  // namespace

QString MarkdownRenderer::spanOpenMarker(const ExportSpan& span, const MarkdownExportOptions& options) {
    switch (span.type) {
        case ExportSpanType::bold:
            return QStringLiteral("**");
        case ExportSpanType::italic:
            return QStringLiteral("*");
        case ExportSpanType::underline:
            return QStringLiteral("<u>");
        case ExportSpanType::strikethrough:
            return QStringLiteral("~~");
        case ExportSpanType::code:
            return QStringLiteral("`");
        case ExportSpanType::superscript:
            return QStringLiteral("<sup>");
        case ExportSpanType::subscript:
            return QStringLiteral("<sub>");
        case ExportSpanType::link:
            return QStringLiteral("[");
        case ExportSpanType::wikilink:
            return options.preserveWikilinks ? QStringLiteral("[[") : QString();
        case ExportSpanType::mathInline:
            return u'$' + span.latex().value_or(QString()) + u'$';
        case ExportSpanType::highlight:
            return QStringLiteral("<mark>");
        case ExportSpanType::textColor:
            if (colourTagDropped(span)) return {};
            return QStringLiteral("<span style=\"color:") + span.textColor().value_or(QStringLiteral("inherit")) +
                   QStringLiteral("\">");
        case ExportSpanType::fontSize: {
            const double scale = span.fontScale().value_or(1.0);
            const double percent = std::isfinite(scale) ? std::trunc(scale * 100.0) : 100.0;
            return QStringLiteral("<span style=\"font-size:") + QString::number(qint64(percent)) +
                   QStringLiteral("%\">");
        }
    }
    return {};
}

QString MarkdownRenderer::spanCloseMarker(const ExportSpan& span, const MarkdownExportOptions& options) {
    switch (span.type) {
        case ExportSpanType::bold:
            return QStringLiteral("**");
        case ExportSpanType::italic:
            return QStringLiteral("*");
        case ExportSpanType::underline:
            return QStringLiteral("</u>");
        case ExportSpanType::strikethrough:
            return QStringLiteral("~~");
        case ExportSpanType::code:
            return QStringLiteral("`");
        case ExportSpanType::superscript:
            return QStringLiteral("</sup>");
        case ExportSpanType::subscript:
            return QStringLiteral("</sub>");
        case ExportSpanType::link:
            return QStringLiteral("](") + span.url().value_or(QString()) + u')';
        case ExportSpanType::wikilink:
            return options.preserveWikilinks ? QStringLiteral("]]") : QString();
        case ExportSpanType::mathInline:
            return {};
        case ExportSpanType::highlight:
            return QStringLiteral("</mark>");
        case ExportSpanType::textColor:
            return colourTagDropped(span) ? QString() : QStringLiteral("</span>");
        case ExportSpanType::fontSize:
            return QStringLiteral("</span>");
    }
    return {};
}

QString MarkdownRenderer::renderTextRun(const ExportTextRun& run, const MarkdownExportOptions& options) {
    if (run.spans.isEmpty()) return run.text;
    std::vector<ExportSpan> spans(run.spans.begin(), run.spans.end());
    std::stable_sort(spans.begin(), spans.end(), [](const ExportSpan& a, const ExportSpan& b) { return a.start < b.start; });
    struct Marker {
        const ExportSpan* span;
        bool open;
    };
    std::map<qint64, std::vector<Marker>> at;
    for (const ExportSpan& s : spans) {
        at[s.start].push_back({&s, true});
        at[qint64(s.end) + 1].push_back({&s, false});
    }
    const qint64 length = run.text.size();
    QString out;
    out.reserve(run.text.size() + 16);
    qint64 cursor = 0;
    for (const auto& [pos, markers] : at) {
        const qint64 upTo = std::min(pos, length);
        if (cursor < upTo && cursor < length) out += run.text.mid(cursor, upTo - cursor);
        for (const Marker& m : markers)
            if (!m.open) out += spanCloseMarker(*m.span, options);
        for (const Marker& m : markers)
            if (m.open) out += spanOpenMarker(*m.span, options);
        cursor = std::max(cursor, upTo);
    }
    if (cursor < length) out += run.text.mid(cursor);
    return out;
}

}  // namespace skerrow
