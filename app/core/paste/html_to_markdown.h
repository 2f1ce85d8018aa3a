#pragma once

// Rich HTML from the clipboard as the notes' Markdown and then as draft blocks. The HTML is
// parsed once (gumbo) and walked once without recursion, so any nesting depth is read in
// linear time: headings, paragraphs, lists (nested, ordered, task), quotes, code, emphasis,
// links, images, rules and tables (merged cells through the shared table reader). Styles the
// notes' Markdown has no form for (colours, fonts, sizes) are dropped. The Markdown is the
// writer's own, so it reads back through the Markdown reader as the dialect expects.

#include "markdown/html_table_reader.h"
#include "models/document/draft_document.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow::paste {

struct HtmlConversionLimits {
    // All tables of one paste together stay within the document's cell bound.
    qint64 maxTableCells = doc::kMaxTableCells;
    // HTML beyond this size is refused before it is parsed.
    qsizetype maxHtmlBytes = 64 * 1024 * 1024;
    // HTML nested deeper than this is refused before it is parsed (the parser's cost grows with
    // the square of the depth; real pages nest a few dozen levels).
    int maxNestingDepth = 1000;
};

struct PastedImage {
    std::size_t block = 0;  // index of its image block in HtmlConversion::blocks
    QString source;         // the src attribute as written
    QString alt;
};

struct HtmlConversion {
    std::vector<json::Object> blocks;  // before images are settled: image blocks carry their source
    std::vector<PastedImage> images;   // in document order
    // One merge list per table block, in document order.
    std::vector<std::vector<markdown::MergeRegion>> merges;
    QStringList notes;  // what the bounds cut, for the log
};

// The blocks of an HTML text. ArgumentError when the HTML is beyond maxHtmlBytes or nests
// deeper than maxNestingDepth; the paste then goes on as plain text.
HtmlConversion convertHtml(const QByteArray& utf8Html, const HtmlConversionLimits& limits = {});

// What became of one image: the vault address it was stored under, or nothing for a link to
// its source (the image could not be fetched or stored).
struct ImageOutcome {
    bool keep = false;        // leave the image as written (not a web address)
    QString resourceAddress;  // stored: the image shows this address
};

// Whether an image source is a web address (http or https) that a paste fetches.
bool isWebImageSource(const QString& source);

// The Markdown of the conversion once each image has its outcome (outcomes[i] for images[i];
// missing ones count as not stored). A stored image points at its address; one not stored is
// a link whose text is its alt text, or its source when it has none.
QString conversionMarkdown(HtmlConversion conversion, const std::vector<ImageOutcome>& outcomes);

// The Markdown read back into draft blocks with the merge lists put into the table blocks, in
// order; regions outside the table that was read are dropped.
std::vector<json::Object> readPastedMarkdown(const QString& markdown,
                                             const std::vector<std::vector<markdown::MergeRegion>>& merges,
                                             doc::NodeIdSource& ids);

// The merged regions of each table of an HTML text, in document order (tables nested in a cell
// count after it), read as the conversion reads them; nothing for HTML the conversion refuses.
// The tab-separated paste takes the first table's regions from a spreadsheet's HTML.
std::vector<std::vector<markdown::MergeRegion>> extractMergedCells(const QByteArray& utf8Html,
                                                                   const HtmlConversionLimits& limits = {});

// The 24 markers whose presence makes clipboard HTML rich enough to convert (a plain substring
// test, case-sensitive).
bool hasRichHtmlMarkers(const QString& html);

}  // namespace skerrow::paste
