#include "core/diagram/mermaid_highlight.h"

#include <QRegularExpression>
#include <algorithm>

namespace skerrow::diagram {

namespace {

struct Pattern {
    MermaidToken token;
    QRegularExpression re;
};

// Compiled once; the order is the order matches are collected in.
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = {
        {MermaidToken::comment, QRegularExpression(QStringLiteral("%%.*$"), QRegularExpression::MultilineOption)},
        {MermaidToken::keyword,
         QRegularExpression(QStringLiteral(
             "\\b(?:graph|flowchart|subgraph|end|sequenceDiagram|classDiagram|stateDiagram-v2|stateDiagram|erDiagram|"
             "gantt|pie|mindmap|journey|gitGraph|C4Context|quadrantChart|xychart-beta|block-beta|participant|actor|"
             "loop|alt|else|opt|par|break|critical|rect|note\\s+(?:left|right|over)|note|section|title|dateFormat|"
             "axisFormat|todayMarker|excludes|includes|class|state|direction\\s+(?:TB|TD|BT|RL|LR))\\b"))},
        {MermaidToken::arrow,
         QRegularExpression(QStringLiteral(
             "(?:-->>|--x|--o|<-->|<-\\.->|===|===>|==>|-\\.->|-\\.-|\\.\\.\\.>|-->|<--|---|-\\.-|--)"))},
        {MermaidToken::string, QRegularExpression(QStringLiteral("\"[^\"]*\""))},
        {MermaidToken::bracketLabel,
         QRegularExpression(QStringLiteral(
             "(?:\\[\\[.*?\\]\\]|\\[\\(.*?\\)\\]|\\[/.*?/\\]|\\[\\\\.*?\\\\?\\]|\\(\\(.*?\\)\\)|\\{.*?\\}|\\[.*?\\]|\\(.*?\\))"))},
        {MermaidToken::pipeLabel, QRegularExpression(QStringLiteral("\\|[^|]+\\|"))},
    };
    return all;
}

}  // namespace

QColor mermaidTokenColor(MermaidToken token, bool dark) {
    switch (token) {
    case MermaidToken::comment: return QColor(0x6A, 0x99, 0x55);
    case MermaidToken::keyword: return dark ? QColor(0x56, 0x9C, 0xD6) : QColor(0x05, 0x50, 0xAE);
    case MermaidToken::arrow:
    case MermaidToken::pipeLabel: return dark ? QColor(0xCE, 0x91, 0x78) : QColor(0xCF, 0x68, 0x00);
    case MermaidToken::string: return dark ? QColor(0xCE, 0x91, 0x78) : QColor(0x0A, 0x7E, 0x3F);
    case MermaidToken::bracketLabel: return dark ? QColor(0x4E, 0xC9, 0xB0) : QColor(0x0A, 0x7E, 0x3F);
    }
    return {};
}

std::vector<MermaidRun> mermaidHighlightRuns(const QString& text, bool dark) {
    std::vector<MermaidRun> found;
    if (text.isEmpty()) return found;
    for (const Pattern& p : patterns()) {
        auto it = p.re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() == 0) continue;
            found.push_back({int(m.capturedStart()), int(m.capturedLength()), p.token, mermaidTokenColor(p.token, dark)});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const MermaidRun& a, const MermaidRun& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.start + a.length > b.start + b.length;
    });
    std::vector<MermaidRun> runs;
    int cursor = 0;
    for (const MermaidRun& r : found) {
        if (r.start < cursor) continue;
        runs.push_back(r);
        cursor = r.start + r.length;
    }
    return runs;
}

}  // namespace skerrow::diagram
