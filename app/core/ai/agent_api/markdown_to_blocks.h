#pragma once

// Turns Markdown from outside clients (GitHub-flavoured: headings, lists, task
// lists, quotes, fenced code, tables, links, images, emphasis, strikethrough,
// plus wiki links and the colour, highlight, size and underline markers) into
// the blocks of a note document. The text is sanitised first; the result never
// holds more than maxBlocks top-level blocks and never fewer than one, and says
// when the text did not fit. Tables are bounded: the Markdown parser pads every
// row of a table to its width, so a few kilobytes of a wide header over many
// short rows would otherwise take gigabytes.

#include "utils/errors.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace skerrow {

struct MarkdownBlocksResult {
    QStringList root;    // block ids in document order
    json::Object blocks;  // block id -> block, exactly the ids of root
    // The blocks hold only the start of the text: it was longer than the sanitiser
    // keeps, or gave more than maxBlocks blocks.
    bool truncated = false;
    // The share of the given text that the blocks hold, 0 to 1; 1 unless truncated.
    double keptFraction = 1.0;
};

// Markdown whose tables are beyond the converter's bounds; nothing of it is converted.
class MarkdownTooLarge : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

class MarkdownToBlocks {
public:
    // Wiki-link title to note id, or nothing.
    using WikiResolver = std::function<std::optional<QString>(const QString& title)>;

    static constexpr int maxBlocks = 5000;
    // Table bounds: cells of one row (as written, and so columns), cells of one table
    // (rows times columns, as the parser pads them) and of all tables of one text.
    static constexpr qsizetype maxTableColumns = 256;
    static constexpr qsizetype maxTableCells = 50'000;
    static constexpr qsizetype maxTableCellsTotal = 100'000;

    // MarkdownTooLarge (a message in the current language) when a table is beyond the
    // bounds above; any other text converts.
    static MarkdownBlocksResult convert(const QString& markdown, const WikiResolver& resolveWikiLink = {});
};

}  // namespace skerrow
