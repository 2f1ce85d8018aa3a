#include "markdown/source_math.h"

#include <algorithm>

namespace skerrow::markdown {

namespace {

bool isBlank(QChar c) { return c.isSpace(); }

bool isAsciiPunct(QChar c) { return c.unicode() < 128 && (c.isPunct() || c.isSymbol()); }

// The first unescaped occurrence of d at or after from (before a line break when oneLine).
qsizetype findClosing(QStringView text, qsizetype from, QStringView d, bool oneLine) {
    for (qsizetype j = from; j + d.size() <= text.size(); ++j) {
        const QChar c = text[j];
        if (oneLine && c == QLatin1Char('\n')) return -1;
        if (c == QLatin1Char('\\') && d[0] != QLatin1Char('\\')) {
            ++j;  // the escaped character is no delimiter
            continue;
        }
        if (text.mid(j, d.size()) == d) return j;
    }
    return -1;
}

// A single-dollar closing after a non-blank, before no digit, on the opening's line.
qsizetype findDollarClosing(QStringView text, qsizetype from) {
    for (qsizetype j = from; j < text.size(); ++j) {
        const QChar c = text[j];
        if (c == QLatin1Char('\n')) return -1;
        if (c == QLatin1Char('\\')) {
            ++j;
            continue;
        }
        if (c != QLatin1Char('$') || j == from) continue;
        if (isBlank(text[j - 1])) continue;
        if (j + 1 < text.size() && text[j + 1].isDigit()) continue;
        return j;
    }
    return -1;
}

}  // namespace

std::vector<InlineSpan> scanInlineSpans(QStringView text) {
    std::vector<InlineSpan> spans;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto math = [&](qsizetype open, qsizetype openLen, qsizetype close, qsizetype closeLen, bool display) {
        spans.push_back(
            {InlineSpanKind::Math, int(open), int(close + closeLen), int(open + openLen), int(close), display});
        i = close + closeLen;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('(')) {
                const qsizetype q = findClosing(text, i + 2, u"\\)", true);
                if (q > i + 2) {
                    math(i, 2, q, 2, false);
                    continue;
                }
            } else if (next == QLatin1Char('[')) {
                const qsizetype q = findClosing(text, i + 2, u"\\]", false);
                if (q >= 0) {
                    math(i, 2, q, 2, true);
                    continue;
                }
            }
            if (isAsciiPunct(next)) {
                spans.push_back({InlineSpanKind::Escape, int(i), int(i + 2), int(i + 1), int(i + 2), false});
                i += 2;
                continue;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype run = i;
            while (run < n && text[run] == QLatin1Char('`')) ++run;
            const qsizetype ticks = run - i;
            // The closing run has exactly as many back-ticks.
            qsizetype j = run;
            qsizetype close = -1;
            while (j < n) {
                if (text[j] != QLatin1Char('`')) {
                    ++j;
                    continue;
                }
                qsizetype k = j;
                while (k < n && text[k] == QLatin1Char('`')) ++k;
                if (k - j == ticks) {
                    close = j;
                    break;
                }
                j = k;
            }
            if (close < 0) {
                i = run;
                continue;
            }
            spans.push_back({InlineSpanKind::Code, int(i), int(close + ticks), int(run), int(close), false});
            i = close + ticks;
            continue;
        }
        if (c == QLatin1Char('$')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('$')) {
                const qsizetype q = findClosing(text, i + 2, u"$$", false);
                if (q >= 0) {
                    math(i, 2, q, 2, true);
                    continue;
                }
                i += 2;
                continue;
            }
            if (i + 1 < n && !isBlank(text[i + 1])) {
                const qsizetype q = findDollarClosing(text, i + 1);
                if (q >= 0) {
                    math(i, 1, q, 1, false);
                    continue;
                }
            }
            ++i;
            continue;
        }
        ++i;
    }
    return spans;
}

std::optional<SourceMathHit> findMathInSource(const QString& text, int offset) {
    if (text.isEmpty()) return std::nullopt;
    offset = std::clamp(offset, 0, int(text.size()));
    // The paragraph around the offset: non-blank lines between blank lines and fences.
    const auto isFence = [](QStringView trimmed) { return trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~"); };
    qsizetype paraStart = -1;
    qsizetype paraEnd = -1;
    bool inFence = false;
    QString fence;
    for (qsizetype lineStart = 0;;) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) lineEnd = text.size();
        const QStringView trimmed = QStringView(text).mid(lineStart, lineEnd - lineStart).trimmed();
        const bool fenceLine = isFence(trimmed);
        const bool breaks = inFence || fenceLine || trimmed.isEmpty();
        if (fenceLine) {
            if (!inFence) {
                inFence = true;
                fence = trimmed.left(3).toString();
            } else if (trimmed.startsWith(fence)) {
                inFence = false;
            }
        }
        if (paraStart < 0 && !breaks) paraStart = lineStart;
        if (paraEnd < 0 && offset <= lineEnd) {
            if (breaks) return std::nullopt;  // in a fence or on a blank line
            paraEnd = lineEnd;
        } else if (paraEnd >= 0) {
            if (breaks) break;
            paraEnd = lineEnd;
        }
        if (breaks) paraStart = paraEnd >= 0 ? paraStart : -1;
        if (lineEnd >= text.size()) break;
        lineStart = lineEnd + 1;
    }
    if (paraStart < 0 || paraEnd < 0) return std::nullopt;
    const QStringView para = QStringView(text).mid(paraStart, paraEnd - paraStart);
    for (const InlineSpan& s : scanInlineSpans(para)) {
        if (s.start + paraStart > offset) break;
        if (offset >= s.end + paraStart) continue;
        if (s.kind != InlineSpanKind::Math) return std::nullopt;
        const int start = int(paraStart) + s.contentStart;
        const int end = int(paraStart) + s.contentEnd;
        const QString latex = text.mid(start, end - start).trimmed();
        if (latex.isEmpty()) return std::nullopt;
        return SourceMathHit{start, end, latex, s.display};
    }
    return std::nullopt;
}

}  // namespace skerrow::markdown
