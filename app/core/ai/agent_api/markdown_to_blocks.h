#pragma once

// Turns Markdown from outside clients (GitHub-flavoured: headings, lists, task
// lists, quotes, fenced code, tables, links, images, emphasis, strikethrough,
// plus wiki links and the colour, highlight, size and underline markers) into
// the blocks of a note document. The text is sanitised first; the result never
// holds more than maxBlocks top-level blocks and never fewer than one.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace skerrow {

struct MarkdownBlocksResult {
    QStringList root;    // block ids in document order
    json::Object blocks;  // block id -> block, exactly the ids of root
};

class MarkdownToBlocks {
public:
    // Wiki-link title to note id, or nothing.
    using WikiResolver = std::function<std::optional<QString>(const QString& title)>;

    static constexpr int maxBlocks = 5000;

    // Never throws for any text.
    static MarkdownBlocksResult convert(const QString& markdown, const WikiResolver& resolveWikiLink = {});
};

}  // namespace skerrow
