// The Markdown writer's inline text: a styled run as Markdown markers and inline HTML.

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "export/renderers/markdown_renderer.h"

namespace skerrow {

bool isPlainHexColor(const QString& color) {
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    return hex.match(color).hasMatch();
}

namespace {

// A colour span whose colour could smuggle more into the style value writes no tag at all.
bool colourTagDropped(const ExportSpan& span) {
    if (span.type != ExportSpanType::textColor) return false;
    const std::optional<QString> c = span.textColor();
    return c && !isPlainHexColor(*c);
}

// Shown text that a Markdown reader would take for HTML: a "<" that opens a tag, closing tag,
// comment or instruction, an "&" that starts a character reference. Typed as text, it stays
// text; any other "<" and "&" ("a<b", "AT&T") stay as typed.
QString escapeShownHtml(QStringView text) {
    static const QRegularExpression opensHtml(QStringLiteral(R"(<(?:/?[A-Za-z][A-Za-z0-9-]*(?:[\s/>]|$)|[!?]))"));
    static const QRegularExpression reference(QStringLiteral(R"(&(?:[A-Za-z][A-Za-z0-9]{0,31}|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});)"));
    if (!text.contains(u'<') && !text.contains(u'&')) return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const auto at = [&](const QRegularExpression& re) {
            return re.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
        };
        if (c == u'<' && at(opensHtml)) out += QStringLiteral("&lt;");
        else if (c == u'&' && at(reference)) out += QStringLiteral("&amp;");
        else out += c;
    }
    return out;
}

bool isLiteral(ExportSpanType t) { return t == ExportSpanType::code || t == ExportSpanType::mathInline; }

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
    if (run.spans.isEmpty()) return escapeShownHtml(run.text);
    // A formula is written as typed: no other span's marker goes inside it (a link found in
    // a formula's address would split it); a span around the whole formula stays.
    std::vector<ExportSpan> spans;
    for (const ExportSpan& s : run.spans) {
        const bool inFormula = s.type != ExportSpanType::mathInline &&
                               std::any_of(run.spans.begin(), run.spans.end(), [&](const ExportSpan& f) {
                                   const bool around = s.start <= f.start && f.end <= s.end && (s.start < f.start || f.end < s.end);
                                   return f.type == ExportSpanType::mathInline && s.start <= f.end && f.start <= s.end && !around;
                               });
        if (!inFormula) spans.push_back(s);
    }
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
    int literal = 0;  // open code and formula spans: their text goes as it is
    const auto text = [&](qint64 from, qint64 count) {
        const QStringView piece = QStringView(run.text).mid(from, count);
        out += literal > 0 ? piece.toString() : escapeShownHtml(piece);
    };
    for (const auto& [pos, markers] : at) {
        const qint64 upTo = std::min(pos, length);
        if (cursor < upTo && cursor < length) text(cursor, upTo - cursor);
        for (const Marker& m : markers)
            if (!m.open) {
                out += spanCloseMarker(*m.span, options);
                if (isLiteral(m.span->type)) --literal;
            }
        for (const Marker& m : markers)
            if (m.open) {
                out += spanOpenMarker(*m.span, options);
                if (isLiteral(m.span->type)) ++literal;
            }
        cursor = std::max(cursor, upTo);
    }
    if (cursor < length) text(cursor, length - cursor);
    return out;
}

}  // namespace skerrow
