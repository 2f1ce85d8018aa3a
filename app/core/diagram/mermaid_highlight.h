#pragma once

// Colours for Mermaid source: the whole text in, coloured runs out. Six kinds of tokens are
// looked for over the whole text (so a string may run across lines); where matches overlap,
// the one that starts first wins, the longer on equal starts, and one that begins inside a
// winner is dropped. Text between runs keeps the field's own colour.

#include <QColor>
#include <QString>
#include <vector>

namespace skerrow::diagram {

enum class MermaidToken { comment, keyword, arrow, string, bracketLabel, pipeLabel };

struct MermaidRun {
    int start = 0;   // UTF-16 offset into the whole text
    int length = 0;
    MermaidToken token = MermaidToken::keyword;
    QColor color;
    bool operator==(const MermaidRun&) const = default;
};

// The colour of a token kind on light (dark = false) or dark paper.
QColor mermaidTokenColor(MermaidToken token, bool dark);

// The coloured runs of a text, in text order, not overlapping.
std::vector<MermaidRun> mermaidHighlightRuns(const QString& text, bool dark);

}  // namespace skerrow::diagram
