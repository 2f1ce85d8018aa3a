#include "markdown/tex_block_syntax.h"

namespace skerrow::markdown {

const QRegularExpression& TexBlockSyntax::openLine() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\$\$|\\\[)\s*$)"));
    return re;
}

const QRegularExpression& TexBlockSyntax::closeLine() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\$\$|\\\])\s*$)"));
    return re;
}

bool TexBlockSyntax::canParse(const QString& line) { return openLine().match(line).hasMatch(); }

TexBlock TexBlockSyntax::parse(const QStringList& lines, qsizetype at) {
    const QString opener = openLine().match(lines.at(at)).captured(1);
    const QString closer = opener == QLatin1String("$$") ? QStringLiteral("$$") : QStringLiteral("\\]");
    TexBlock out;
    qsizetype i = at + 1;
    for (; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = closeLine().match(lines.at(i));
        if (m.hasMatch() && m.captured(1) == closer) {
            ++i;
            break;
        }
        out.latex += lines.at(i);
        out.latex += QLatin1Char('\n');
    }
    out.next = i;
    return out;
}

const QRegularExpression& SingleLineMathBlockSyntax::pattern() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:\$\$|\\\[)(.+?)(?:\$\$|\\\])\s*$)"));
    return re;
}

bool SingleLineMathBlockSyntax::canParse(const QString& line) { return pattern().match(line).hasMatch(); }

TexBlock SingleLineMathBlockSyntax::parse(const QStringList& lines, qsizetype at) {
    return {pattern().match(lines.at(at)).captured(1).trimmed(), at + 1};
}

TexLabelled labelTexBlock(const QString& source, TexNumberingController& numbering) {
    static const QRegularExpression notag(QStringLiteral(R"(\\notag\b)"));
    static const QRegularExpression starred(QStringLiteral(R"(\\tag\*\s*\{([^}]*)\})"));
    static const QRegularExpression plain(QStringLiteral(R"(\\tag\s*\{([^}]*)\})"));
    TexLabelled out;
    QString latex = source.trimmed();
    const bool unnumbered = notag.match(latex).hasMatch();
    if (unnumbered) latex.remove(notag);
    // A tag command goes from the source even beside "\notag", which then keeps the label empty.
    if (const QRegularExpressionMatch m = starred.match(latex); m.hasMatch()) {
        if (!unnumbered) out.label = m.captured(1);
        latex.remove(m.capturedStart(), m.capturedLength());
    } else if (const QRegularExpressionMatch t = plain.match(latex); t.hasMatch()) {
        if (!unnumbered) out.label = QStringLiteral("(%1)").arg(t.captured(1));
        latex.remove(t.capturedStart(), t.capturedLength());
    } else if (!unnumbered) {
        out.label = QStringLiteral("(%1)").arg(numbering.next());
    }
    out.latex = latex.trimmed();
    return out;
}

}  // namespace skerrow::markdown
