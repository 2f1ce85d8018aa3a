#include "markdown/markdown_load_path.h"

#include "models/document/draft_document.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace skerrow::markdown {

namespace {

// Calls visit for every line outside the front matter, code fences and "$$" blocks.
void scanBody(const QString& markdown, const std::function<bool(const QString&)>& visit) {
    if (markdown.isEmpty()) return;
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype start = 0;
    while (start < lines.size() && lines[start].trimmed().isEmpty()) ++start;
    if (start < lines.size() && lines[start].trimmed() == QLatin1String("---")) {
        for (qsizetype j = start + 1; j < lines.size() && j <= start + 200; ++j) {
            if (lines[j].trimmed() == QLatin1String("---")) {
                start = j + 1;
                break;
            }
        }
    }
    static const QRegularExpression fence(QStringLiteral(R"(^\s*(`{3,}|~{3,}))"));
    static const QRegularExpression math(QStringLiteral(R"(^\s*\$\$\s*$)"));
    QString openFence;
    bool inMath = false;
    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (!openFence.isEmpty()) {
            const auto m = fence.match(l);
            if (m.hasMatch() && m.captured(1).at(0) == openFence.at(0) && m.capturedLength(1) >= openFence.size())
                openFence.clear();
            continue;
        }
        if (inMath) {
            if (math.match(l).hasMatch()) inMath = false;
            continue;
        }
        if (const auto m = fence.match(l); m.hasMatch()) {
            openFence = m.captured(1);
            continue;
        }
        if (math.match(l).hasMatch()) {
            inMath = true;
            continue;
        }
        if (visit(l)) return;
    }
}

}  // namespace

bool hasRuleOutsideFrontMatter(const QString& markdown) {
    static const QRegularExpression hr(QStringLiteral(R"(^\s*(?:-{3,}|\*{3,}|_{3,})\s*$)"));
    bool found = false;
    scanBody(markdown, [&found](const QString& line) {
        const QString t = QString(line).remove(doc::kZeroWidthSpace).trimmed();
        found = !t.isEmpty() && hr.match(t).hasMatch();
        return found;
    });
    return found;
}

bool hasDetailsOutsideFrontMatter(const QString& markdown) {
    bool found = false;
    scanBody(markdown, [&found](const QString& line) {
        qsizetype i = 0;
        while (i < line.size() && line[i].isSpace()) ++i;
        found = QStringView(line).mid(i).startsWith(QLatin1String("<details"));
        return found;
    });
    return found;
}

bool savedBlocksWin(const std::vector<json::Object>& blocks, const QString& markdown) {
    if (blocks.empty()) return false;
    bool hasRule = false, hasCollapsible = false;
    for (const json::Object& b : blocks) {
        const QString type = doc::blockType(b);
        hasRule = hasRule || type == doc::block::hr;
        hasCollapsible = hasCollapsible || type == doc::block::collapsible;
    }
    if (!hasRule && hasRuleOutsideFrontMatter(markdown)) return false;
    if (!hasCollapsible && hasDetailsOutsideFrontMatter(markdown)) return false;
    return true;
}

QString stripLeadingFullWidthSpaces(const QString& markdown) {
    static const QRegularExpression numbered(QStringLiteral(R"(^\d+\.\s)"));
    QStringList lines = markdown.split(QLatin1Char('\n'));
    bool inFence = false;
    for (QString& line : lines) {
        qsizetype i = 0;
        while (i < line.size() && line[i].isSpace()) ++i;
        const QStringView t = QStringView(line).mid(i);
        if (t.startsWith(QLatin1String("```")) || t.startsWith(QLatin1String("~~~"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence) continue;
        if (t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* ")) ||
            t.startsWith(QLatin1String("+ ")) || t.startsWith(QLatin1Char('>')) || numbered.match(t).hasMatch())
            continue;
        if (line.startsWith(QStringLiteral("\u3000\u3000")))
            line.remove(0, 2);
        else if (line.startsWith(QChar(0x3000)))
            line.remove(0, 1);
    }
    return lines.join(QLatin1Char('\n'));
}

QString normalizeForEchoGuard(const QString& markdown) {
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inFence = false;
    auto isWhite = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
               u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
    };
    for (QString& line : lines) {
        qsizetype i = 0;
        while (i < line.size() && isWhite(line[i])) ++i;
        const QStringView t = QStringView(line).mid(i);
        if (t.startsWith(QLatin1String("```")) || t.startsWith(QLatin1String("~~~"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence) continue;
        if (line == QString(doc::kZeroWidthSpace) || line == QLatin1String("<ZWSP>")) {
            line.clear();
        } else if (t.startsWith(QLatin1Char('|'))) {
            while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t'))) line.chop(1);
        }
    }
    QString out = lines.join(QLatin1Char('\n'));
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    out += QLatin1Char('\n');
    return out;
}

QSet<QString> lowerCaseTitles(const QStringList& titlesAndAliases) {
    QSet<QString> out;
    out.reserve(titlesAndAliases.size());
    for (const QString& t : titlesAndAliases) out.insert(t.toLower());
    return out;
}

bool isKnownWikiTarget(const QSet<QString>& lowerTitles, const QString& target) {
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    return lowerTitles.contains((hash >= 0 ? target.left(hash) : target).toLower());
}

}  // namespace skerrow::markdown
