#include "core/diagram/diagram_code_edits.h"

#include <QStringList>
#include <algorithm>

namespace skerrow::diagram {

namespace {

struct Span {
    int s, e, lineStart;
};

Span spanOf(const QString& text, int start, int end) {
    const int n = int(text.size());
    int s = std::clamp(std::min(start, end), 0, n);
    int e = std::clamp(std::max(start, end), 0, n);
    const int lineStart = s == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), s - 1)) + 1;
    return {s, e, lineStart};
}

bool oneLine(const QString& text, const Span& sp) {
    return sp.s == sp.e || !QStringView(text).mid(sp.s, sp.e - sp.s).contains(QLatin1Char('\n'));
}

}  // namespace

CodeEdit indentCode(const QString& text, int start, int end) {
    const Span sp = spanOf(text, start, end);
    const QString pad = QStringLiteral("  ");
    if (oneLine(text, sp)) {
        return {text.left(sp.s) + pad + text.mid(sp.e), sp.s + 2, sp.s + 2};
    }
    QStringList lines = text.mid(sp.lineStart, sp.e - sp.lineStart).split(QLatin1Char('\n'));
    for (QString& line : lines) line.prepend(pad);
    const QString edited = text.left(sp.lineStart) + lines.join(QLatin1Char('\n')) + text.mid(sp.e);
    return {edited, sp.s + 2, sp.e + 2 * int(lines.size())};
}

std::optional<CodeEdit> outdentCode(const QString& text, int start, int end) {
    const Span sp = spanOf(text, start, end);
    if (oneLine(text, sp)) {
        if (!QStringView(text).mid(sp.lineStart, sp.s - sp.lineStart).startsWith(QLatin1String("  "))) return std::nullopt;
        const QString edited = text.left(sp.lineStart) + text.mid(sp.lineStart + 2);
        const int caret = std::clamp(sp.s - 2, sp.lineStart, int(edited.size()));
        return CodeEdit{edited, caret, caret};
    }
    QStringList lines = text.mid(sp.lineStart, sp.e - sp.lineStart).split(QLatin1Char('\n'));
    int first = 0, total = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        const int cut = line.startsWith(QLatin1String("  ")) ? 2 : line.startsWith(QLatin1Char(' ')) ? 1 : 0;
        line.remove(0, cut);
        if (i == 0) first = cut;
        total += cut;
    }
    if (total == 0) return std::nullopt;
    const QString edited = text.left(sp.lineStart) + lines.join(QLatin1Char('\n')) + text.mid(sp.e);
    const int n = int(edited.size());
    const int s = std::clamp(sp.s - first, sp.lineStart, n);
    const int e = std::clamp(sp.e - total, s, n);
    return CodeEdit{edited, s, e};
}

CodeEdit newlineKeepingIndent(const QString& text, int start, int end) {
    const Span sp = spanOf(text, start, end);
    int i = sp.lineStart;
    while (i < sp.s && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t'))) ++i;
    const QString indent = text.mid(sp.lineStart, i - sp.lineStart);
    const int caret = sp.s + 1 + int(indent.size());
    return {text.left(sp.s) + QLatin1Char('\n') + indent + text.mid(sp.e), caret, caret};
}

}  // namespace skerrow::diagram
