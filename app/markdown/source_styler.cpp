#include "markdown/source_styler.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace skerrow::markdown {

namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

double luminance(const QColor& c) {
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The ranges being built and which characters they cover, over one stretch of text.
struct Painter {
    std::vector<SourceStyleRange>& ranges;
    std::vector<bool>& painted;
    int base = 0;  // offset of the stretch's first character in the styled text

    void paint(qsizetype s, qsizetype e, SourceRole role) {
        if (e <= s) return;
        ranges.push_back({int(base + s), int(base + e), role});
        std::fill(painted.begin() + base + s, painted.begin() + base + e, true);
    }
    bool free(qsizetype s, qsizetype e) const {
        return std::none_of(painted.begin() + base + s, painted.begin() + base + e, [](bool b) { return b; });
    }
    // Each match left to right, taken only when none of its characters is painted yet.
    void regex(QStringView text, const QRegularExpression& re, SourceRole role) {
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() == 0 || !free(m.capturedStart(), m.capturedEnd())) continue;
            paint(m.capturedStart(), m.capturedEnd(), role);
        }
    }
};

const QRegularExpression& fenceRe() {
    static const QRegularExpression re(QStringLiteral("^\\s*```([A-Za-z0-9_\\-\\+\\.]*)"));
    return re;
}

bool isRule(QStringView line) {
    int dashes = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('-'))
            ++dashes;
        else if (c != QLatin1Char(' '))
            return false;
    }
    return dashes >= 3;
}

// The code body's patterns, over a stretch of fenced body lines.
void highlightCode(Painter& p, QStringView body) {
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*"));
    static const QRegularExpression dquote(QStringLiteral("\"[^\\n\"]*\""));
    static const QRegularExpression squote(QStringLiteral("'[^\\n']*'"));
    static const QRegularExpression keyword(
        QStringLiteral("\\b(class|return|if|else|void|int|double|bool|var|final|const|import|from|as)\\b"));
    static const QRegularExpression number(QStringLiteral("\\b\\d+\\b"));
    p.regex(body, comment, SourceRole::CodeComment);
    p.regex(body, dquote, SourceRole::CodeString);
    p.regex(body, squote, SourceRole::CodeString);
    p.regex(body, keyword, SourceRole::CodeKeyword);
    p.regex(body, number, SourceRole::CodeNumber);
    // Everything else in the body is plain code.
    qsizetype run = -1;
    for (qsizetype i = 0; i <= body.size(); ++i) {
        const bool gap = i < body.size() && !p.painted[p.base + i];
        if (gap && run < 0) run = i;
        if (!gap && run >= 0) {
            p.paint(run, i, SourceRole::Code);
            run = -1;
        }
    }
}

void inlinePatterns(Painter& p, QStringView text) {
    static const QRegularExpression code(QStringLiteral("`([^`\\n]+?)`"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*([^*\\n]+?)\\*\\*"));
    static const QRegularExpression italic(QStringLiteral("(?<!\\*)\\*([^*\\n]+?)\\*(?!\\*)"));
    static const QRegularExpression strike(QStringLiteral("~~([^~\\n]+?)~~"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]\\n]+?)\\]\\(([^)\\s]+)\\)"));
    static const QRegularExpression image(QStringLiteral("!\\[.*?\\]\\(.*?\\)"));
    static const QRegularExpression math(QStringLiteral("\\$[^$\\n]+\\$"));
    p.regex(text, code, SourceRole::InlineCode);
    p.regex(text, bold, SourceRole::Bold);
    p.regex(text, italic, SourceRole::Italic);
    p.regex(text, strike, SourceRole::Strike);
    p.regex(text, link, SourceRole::Link);
    p.regex(text, image, SourceRole::Image);
    p.regex(text, math, SourceRole::Math);
}

// The line pass for one line; returns true when the line is a fenced body line.
bool linePass(Painter& p, QStringView line, SourceFenceState& state) {
    const qsizetype n = line.size();
    if (const QRegularExpressionMatch m = fenceRe().match(line); m.hasMatch()) {
        p.paint(0, n, SourceRole::FenceLine);
        if (state.open) {
            state = {};
        } else {
            state.open = true;
            state.language = m.captured(1).trimmed().toLower();
        }
        return false;
    }
    if (state.open) return true;
    qsizetype k = 0;
    while (k < n && (line[k] == QLatin1Char(' ') || line[k] == QLatin1Char('\t'))) ++k;
    if (k < n && line[k] == QLatin1Char('|')) {
        qsizetype cell = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (line[i] != QLatin1Char('|')) continue;
            p.paint(cell, i, SourceRole::TableCell);
            p.paint(i, i + 1, SourceRole::TableBar);
            cell = i + 1;
        }
        p.paint(cell, n, SourceRole::TableCell);
        return false;
    }
    static const QRegularExpression callout(QStringLiteral("^\\s*>\\s*\\[\\!(NOTE|TIP|INFO|WARNING|DANGER)\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (callout.match(line).hasMatch()) {
        p.paint(0, n, SourceRole::Callout);
        return false;
    }
    if (isRule(line)) {
        p.paint(0, n, SourceRole::Rule);
        return false;
    }
    qsizetype spaces = 0;
    while (spaces < n && line[spaces] == QLatin1Char(' ')) ++spaces;
    if (spaces < n && line[spaces] == QLatin1Char('>')) {
        p.paint(0, spaces + 1, SourceRole::QuotePrefix);
        p.paint(spaces + 1, n, SourceRole::QuoteText);
        return false;
    }
    qsizetype m = 0;
    while (k + m < n && (line[k + m] == QLatin1Char('#') || line[k + m] == QChar(0xFF03))) ++m;
    if (m >= 1) {
        if (k + m < n && line[k + m] == QLatin1Char(' ')) {
            p.paint(0, k + m + 1, SourceRole::HeadingMarker);
            const SourceRole level = m == 1   ? SourceRole::Heading1
                                     : m == 2 ? SourceRole::Heading2
                                     : m == 3 ? SourceRole::Heading3
                                              : SourceRole::Heading4;
            p.paint(k + m + 1, n, level);
        }
        return false;
    }
    if (n - k < 2) return false;
    const QChar c = line[k];
    const bool space = line[k + 1] == QLatin1Char(' ');
    if ((c == QLatin1Char('-') || c == QLatin1Char('*')) && space && k + 2 < n && line[k + 2] == QLatin1Char('[') &&
        k + 3 < n) {
        if (n >= k + 5 && line[k + 4] == QLatin1Char(']')) {
            p.paint(0, k + 5, SourceRole::TaskMarker);
            if (line[k + 3] == QLatin1Char('x') || line[k + 3] == QLatin1Char('X'))
                p.paint(k + 5, n, SourceRole::TaskDoneText);
        }
        return false;
    }
    if ((c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+')) && space) {
        const qsizetype level = k / 2;
        p.paint(0, k, SourceRole::BulletIndent);
        p.paint(k, k + 1, level == 0 ? SourceRole::Bullet0 : level == 1 ? SourceRole::Bullet1 : SourceRole::Bullet2);
    }
    return false;
}

void sortRanges(std::vector<SourceStyleRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const SourceStyleRange& a, const SourceStyleRange& b) { return a.start < b.start; });
}

}  // namespace

SourcePalette::SourcePalette(const QColor& ink)
    : ink_(ink.isValid() ? ink : QColor(0, 0, 0)), darkInk_(luminance(ink_) < 0.5) {}

SourceLook SourcePalette::look(SourceRole role) const {
    const auto pick = [&](QRgb dark, QRgb light) { return QColor::fromRgba(darkInk_ ? dark : light); };
    const QColor emphasis = pick(0xFF1F2937, 0xFFE5E7EB);
    const QColor muted = withAlpha(ink_, 0.4);
    SourceLook code;
    code.monospace = true;
    code.color = pick(0xFF4B5563, 0xFF9CA3AF);
    const auto codeIn = [&](QRgb dark, QRgb light) {
        SourceLook l = code;
        l.color = pick(dark, light);
        return l;
    };
    SourceLook l;
    switch (role) {
        case SourceRole::FenceLine:
            l = code;
            l.color = muted;
            return l;
        case SourceRole::Code:
            return code;
        case SourceRole::CodeComment:
            return codeIn(0xFF6A737D, 0xFF5C6370);
        case SourceRole::CodeString:
            return codeIn(0xFF22863A, 0xFF98C379);
        case SourceRole::CodeKeyword:
            return codeIn(0xFFD03910, 0xFFC678DD);
        case SourceRole::CodeNumber:
            return codeIn(0xFF005CC5, 0xFFD19A66);
        case SourceRole::TableCell:
            l.monospace = true;
            l.color = ink_;
            return l;
        case SourceRole::TableBar:
            l.monospace = true;
            l.color = muted;
            return l;
        case SourceRole::Callout:
            l.color = emphasis;
            l.weight = 900;
            return l;
        case SourceRole::Rule:
            l.color = muted;
            l.letterSpacing = 2.0;
            return l;
        case SourceRole::QuotePrefix:
            l.color = withAlpha(ink_, 0.5);
            return l;
        case SourceRole::QuoteText:
            l.color = withAlpha(ink_, 0.8);
            l.italic = true;
            return l;
        case SourceRole::HeadingMarker:
            l.color = muted;
            return l;
        case SourceRole::Heading1:
            l.color = mix(ink_, emphasis, 1.0);
            l.weight = 900;
            return l;
        case SourceRole::Heading2:
            l.color = mix(ink_, emphasis, 0.8);
            l.weight = 800;
            return l;
        case SourceRole::Heading3:
            l.color = mix(ink_, emphasis, 0.5);
            l.weight = 700;
            return l;
        case SourceRole::Heading4:
            l.color = mix(ink_, emphasis, 0.2);
            l.weight = 600;
            return l;
        case SourceRole::TaskMarker:
            l.color = pick(0xFFEF6C00, 0xFFFFB74D);
            l.monospace = true;
            return l;
        case SourceRole::TaskDoneText:
            l.color = withAlpha(ink_, 0.5);
            l.strike = true;
            return l;
        case SourceRole::BulletIndent:
            l.color = withAlpha(ink_, 0.1);
            return l;
        case SourceRole::Bullet0:
            l.color = emphasis;
            l.weight = 900;
            return l;
        case SourceRole::Bullet1:
            l.color = ink_;
            l.weight = 600;
            return l;
        case SourceRole::Bullet2:
            l.color = withAlpha(ink_, 0.7);
            l.weight = 400;
            return l;
        case SourceRole::InlineCode:
            l.monospace = true;
            l.background = withAlpha(ink_, 0.06);
            l.color = ink_;
            l.weight = 600;
            return l;
        case SourceRole::Bold:
            l.color = emphasis;
            l.weight = 700;
            return l;
        case SourceRole::Italic:
            l.italic = true;
            return l;
        case SourceRole::Strike:
            l.strike = true;
            l.color = muted;
            return l;
        case SourceRole::Link:
        case SourceRole::Image:
            l.color = pick(0xFF312E81, 0xFF93C5FD);
            l.underline = true;
            l.underlineColor = withAlpha(l.color, 0.4);
            return l;
        case SourceRole::Math:
            l.color = pick(0xFF00796B, 0xFFA7FFEB);
            return l;
    }
    return l;
}

std::vector<SourceStyleRange> styleMarkdownSource(QStringView line, SourceFenceState& state) {
    std::vector<SourceStyleRange> ranges;
    std::vector<bool> painted(size_t(line.size()), false);
    Painter p{ranges, painted, 0};
    if (linePass(p, line, state))
        highlightCode(p, line);
    else
        inlinePatterns(p, line);
    sortRanges(ranges);
    return ranges;
}

std::vector<SourceStyleRange> styleMarkdownText(QStringView text) {
    std::vector<SourceStyleRange> ranges;
    std::vector<bool> painted(size_t(text.size()), false);
    SourceFenceState state;
    struct Body {
        qsizetype start, end;
    };
    std::vector<Body> bodies;
    qsizetype bodyStart = -1;
    for (qsizetype at = 0;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0) end = text.size();
        Painter p{ranges, painted, int(at)};
        const bool wasOpen = state.open;
        linePass(p, text.mid(at, end - at), state);
        if (!wasOpen && state.open) bodyStart = std::min(end + 1, text.size());
        if (wasOpen && !state.open) bodies.push_back({bodyStart, at});
        if (end >= text.size()) break;
        at = end + 1;
    }
    if (state.open) bodies.push_back({bodyStart, text.size()});
    for (const Body& b : bodies) {
        if (b.end <= b.start) continue;
        // The body's breaks stay unstyled, as they would between lines styled one by one.
        Painter p{ranges, painted, int(b.start)};
        const QStringView body = text.mid(b.start, b.end - b.start);
        for (qsizetype i = 0; i < body.size(); ++i)
            if (body[i] == QLatin1Char('\n')) painted[size_t(b.start + i)] = true;
        highlightCode(p, body);
        for (qsizetype i = 0; i < body.size(); ++i)
            if (body[i] == QLatin1Char('\n')) painted[size_t(b.start + i)] = false;
    }
    Painter whole{ranges, painted, 0};
    inlinePatterns(whole, text);
    sortRanges(ranges);
    return ranges;
}

}  // namespace skerrow::markdown
