#pragma once

// Turns Markdown from outside clients into the blocks of a note document: the text is
// sanitised, then read by the Markdown reader in its agent dialect (markdown_reader.h:
// GitHub-flavoured Markdown plus wiki links, the colour, highlight, size and underline
// markers and HTML tables). The result never holds more than maxBlocks top-level blocks
// and never fewer than one, and says when the text did not fit.

#include "markdown/markdown_reader.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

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
using markdown::MarkdownTooLarge;

class MarkdownToBlocks {
public:
    // Wiki-link title to note id, or nothing.
    using WikiResolver = markdown::WikiResolver;

    static constexpr int maxBlocks = 5000;
    // Table bounds: cells of one row (as written, and so columns), cells of one table
    // (rows times columns, as the parser pads them) and of all tables of one text.
    static constexpr qsizetype maxTableColumns = markdown::kAgentMaxTableColumns;
    static constexpr qsizetype maxTableCells = markdown::kAgentMaxTableCells;
    static constexpr qsizetype maxTableCellsTotal = markdown::kAgentMaxTableCellsTotal;

    // MarkdownTooLarge (a message in the current language) when a table is beyond the
    // bounds above; any other text converts.
    static MarkdownBlocksResult convert(const QString& markdown, const WikiResolver& resolveWikiLink = {});

    // convert on a worker thread, so that a long text never holds up the window; the resolver
    // (which may read state of the calling thread) runs on the calling thread afterwards.
    static QCoro::Task<MarkdownBlocksResult> convertInWorker(QString markdown, WikiResolver resolveWikiLink);

    // The note ids of the wiki spans of the blocks (in texts, cells, titles and bodies) set
    // from the resolver.
    static void resolveWikiLinks(json::Object& blocks, const WikiResolver& resolveWikiLink);
};

}  // namespace skerrow
