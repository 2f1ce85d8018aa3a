#pragma once

// Outside documents as Markdown with their pictures: Word and PowerPoint packages (headings,
// lists, inline styles, links, tables, pictures; slide titles, bodies, pictures and speaker
// notes), text extracted from PDF pages (page furniture, bullets, tables, wrapped lines), and
// the HTML converter's Markdown made tidy. Engine only: no vault, no widget.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <limits>
#include <memory>
#include <stdexcept>
#include <optional>
#include <vector>

#include "utils/json.h"

namespace skerrow::imports {

struct ExtractedImage {
    QString name;  // one file name; the Markdown links to it as "att://<name>"
    QByteArray bytes;
};

struct DocumentParseResult {
    QString markdown;  // images as "att://<name>"
    std::vector<ExtractedImage> images;  // in the order found, no two of one name
    // The blocks when the converter reads them itself (HTML: its escapes undone, its merged
    // table cells kept); else none and the note reads the Markdown.
    std::vector<json::Object> blocks;
};

// The parts of a ZIP package, read within the bounds of whoever opened it. read answers none
// for a missing part and may throw for one beyond its bounds (the parsers let that through).
class PackageParts {
public:
    virtual ~PackageParts() = default;
    virtual QStringList fileNames() const = 0;
    virtual std::optional<QByteArray> read(const QString& name) = 0;
};

// A package held in memory (tests and small inputs): no bound beyond the bytes given. None
// when the bytes are no ZIP archive; zip::UnavailableError when the ZIP archive module does not
// load.
std::unique_ptr<PackageParts> packageFromBytes(const QByteArray& zipBytes);

// Elements nested deeper than this in a part refuse the document.
inline constexpr int kMaxXmlDepth = 1000;

// A document the parsers will not take in: nested deeper than kMaxXmlDepth, or its text grown
// past the cap given (found while the text is built, not after).
class DocumentRefused : public std::runtime_error {
public:
    enum class Reason { tooDeep, tooLarge };
    explicit DocumentRefused(Reason reason)
        : std::runtime_error(reason == Reason::tooDeep ? "nested too deeply" : "text too large"), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

inline constexpr qint64 kNoTextCap = std::numeric_limits<qint64>::max();

// Word: none when the package has no "word/document.xml" or its body cannot be read. Tables
// inside table cells become text in their cell. Throws DocumentRefused.
std::optional<DocumentParseResult> parseDocxToMarkdown(PackageParts& package, qint64 maxChars = kNoTextCap);
std::optional<DocumentParseResult> parseDocxToMarkdown(const QByteArray& zipBytes, qint64 maxChars = kNoTextCap);
// PowerPoint: none when a slide is not UTF-8; a slide that is no XML gives its raw texts.
// Throws DocumentRefused.
std::optional<DocumentParseResult> parsePptxToMarkdown(PackageParts& package, qint64 maxChars = kNoTextCap);
std::optional<DocumentParseResult> parsePptxToMarkdown(const QByteArray& zipBytes, qint64 maxChars = kNoTextCap);

// The text of PDF pages as Markdown: lines that are only a page number, "Page n (of m)" or
// "第 n / m 页" go; a header or footer line (a copyright, a date, a longer "Page ..." line)
// goes when it repeats at the top or bottom of most pages; bullets become list items (a line
// starting "o " a nested one only after a list item); column-aligned lines become tables;
// wrapped lines are joined (Chinese without a space).
QString cleanPdfText(const QStringList& pages);
// One text: pages split at form feeds.
QString cleanPdfText(const QString& text);
// Runs of lines whose cells are split by a tab or three spaces as Markdown tables.
QString detectPdfTables(const QString& text);

// The inner HTML of the body, or the input when there is none.
QString cleanHtmlInput(const QString& html);
// The HTML converter's Markdown made tidy: rules on lines of their own, escaped list numbers
// and "1、" items as ordered items, links that follow each other on lines of their own, runs of
// blank lines folded. Fenced code is left as it is; indentation stays; no line is dropped.
QString postProcessHtmlMarkdown(const QString& markdown);

}  // namespace skerrow::imports
