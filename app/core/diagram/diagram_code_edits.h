#pragma once

// The edits the diagram code fields make themselves on Tab, Shift+Tab and Enter, as pure
// functions of the text and the selection (offsets in UTF-16 units, start <= end).

#include <QString>
#include <optional>

namespace skerrow::diagram {

struct CodeEdit {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;  // equal to the start for a caret
    bool operator==(const CodeEdit&) const = default;
};

// Tab: two spaces in place of a selection within one line; two spaces in front of every line
// a selection over several lines touches.
CodeEdit indentCode(const QString& text, int start, int end);
// Shift+Tab: two leading spaces off the caret's line (only when the text from the line's start
// to the caret begins with them); up to two off every line of a selection over several lines.
// None when nothing changes.
std::optional<CodeEdit> outdentCode(const QString& text, int start, int end);
// Enter: a line break and the current line's leading white space in place of the selection.
CodeEdit newlineKeepingIndent(const QString& text, int start, int end);

}  // namespace skerrow::diagram
