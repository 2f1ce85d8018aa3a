#pragma once

// The pure decisions of a paste about clipboard text: whether it reads as Markdown, whether it
// is a tab-separated table, and what kind of address a line is (attachment, web image, local
// file, whiteboard block). No clipboard, no editor: the handlers ask these and act.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace skerrow::paste {

// At least 10 characters, a line break, and two of the ten Markdown signs (heading, bold,
// numbered item, bullet, link, fence, quote, table row, display formula, rule line).
bool looksLikeMarkdown(const QString& text);

struct TsvTable {
    std::vector<QStringList> rows;  // every row has cols cells, trimmed
    int cols = 0;
};

// Rows of tab-separated cells, read as table::splitTsv reads them (quoted fields, literal
// backslashes): at least two rows (trailing blank lines dropped), at least 80 %
// of them holding a tab, at least two columns, and row lengths whose variance is at most 1.
std::optional<TsvTable> parseTsvTable(const QString& text);

// Which handler's list of image endings a name is tested against.
enum class ImageNameRule { fileList, attachmentLine, imageAddress, mixedLines };
bool isImageName(const QString& name, ImageNameRule rule);

// An attachment address line, "att://<id>" or "attachment://<id>", optionally followed by "@@"
// and a URI-encoded display name.
struct ResourceLine {
    QString address;      // without the display name
    QString displayName;  // never empty: the decoded name, else the address's last segment or id, else "attachment"
};
std::optional<ResourceLine> parseResourceLine(const QString& line);
bool isResourceAddress(const QString& text);

// One web address of an image pasted alone (trimmed text, http or https, an image ending).
std::optional<QUrl> imageAddressFromText(const QString& text);

// Local files named by lines of text: "file://" addresses and absolute paths (quoted or not);
// other lines are ignored.
std::vector<QUrl> fileAddressesFromText(const QString& text);

// A copied whiteboard block {"v": 1, "qv_block": "canvas", "data": {...}}: its data object.
std::optional<json::Object> canvasBlockData(const QString& text);

// Text of at least two lines, one of them an attachment address: the mixed paste takes it.
bool isMixedResourceText(const QString& text);

}  // namespace skerrow::paste
