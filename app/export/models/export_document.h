#pragma once

// The format-neutral form of one note that every export writer reads. Whatever a block carries
// beyond its text lives in its data map; the typed accessors below are the one way writers read
// it (a value of the wrong type under a key raises ExportDataTypeError).

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <stdexcept>
#include <vector>

#include "export/models/resolved_resource.h"

namespace skerrow {

class ExportDataTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ExportBlockType {
    paragraph,
    heading,
    codeBlock,
    mathBlock,
    blockquote,
    listItem,
    todoItem,
    table,
    image,
    asset,
    hr,
    collapsible,
    embed,
    refBlock,
    raw,
    diagram,
    canvas,
    inkCanvas,
};

enum class ExportSpanType {
    bold,
    italic,
    underline,
    strikethrough,
    code,
    superscript,
    subscript,
    link,
    wikilink,
    mathInline,
    highlight,
    textColor,
    fontSize,
};

QString valueName(ExportBlockType t);
QString valueName(ExportSpanType t);
QString textForm(ExportBlockType t);  // "ExportBlockType.heading"
QString textForm(ExportSpanType t);   // "ExportSpanType.bold"
std::optional<ExportBlockType> exportBlockTypeFromName(const QString& name);
// The stored span type name; bold for any other or a missing one.
ExportSpanType parseSpanType(const QVariant& name);

// One inline style over [start, end] of a run's text, both ends included, in UTF-16 units.
struct ExportSpan {
    ExportSpanType type = ExportSpanType::bold;
    int start = 0;
    int end = 0;
    std::optional<QVariantMap> data;

    std::optional<QString> url() const;
    std::optional<QString> wikiTarget() const;
    std::optional<QString> latex() const;
    std::optional<double> fontScale() const;
    std::optional<QString> textColor() const;       // normalised: "#" put in front when missing
    std::optional<QString> highlightColor() const;  // the same
    QString toString() const;
    friend bool operator==(const ExportSpan&, const ExportSpan&) = default;
};

struct ExportTextRun {
    QString text;
    QList<ExportSpan> spans;

    bool isEmpty() const { return text.isEmpty(); }
    bool isNotEmpty() const { return !text.isEmpty(); }
    QString toString() const;
    friend bool operator==(const ExportTextRun&, const ExportTextRun&) = default;
};

struct ExportTableCell {
    ExportTextRun content;
    std::optional<QString> align;
    std::optional<QString> resourceId;
    friend bool operator==(const ExportTableCell&, const ExportTableCell&) = default;
};

struct ExportBlock {
    QString id;
    ExportBlockType type = ExportBlockType::paragraph;
    int level = 0;
    std::optional<int> listNumber;
    ExportTextRun content;
    QVariantMap data;

    int headingLevel() const;  // 1 without "level"
    std::optional<QString> codeLanguage() const;
    std::optional<QString> diagramLanguage() const;
    std::optional<QString> diagramCode() const;
    std::optional<QString> latex() const;
    std::optional<QString> rawMarkdown() const;
    std::optional<QString> embedTarget() const;
    std::optional<QString> altText() const;
    std::optional<QString> resourceId() const;
    std::optional<QString> imageAlign() const;
    std::optional<QString> mimeType() const;
    // An integer; a float truncated; a text read as an integer literal (decimal or 0x hex).
    std::optional<int> imageWidth() const;
    std::optional<QString> listType() const;
    bool isOrderedList() const;
    bool isChecked() const;   // the boolean true only
    bool isExpanded() const;  // likewise
    std::optional<QString> refTargetNoteId() const;
    std::optional<QString> refTargetBlockId() const;
    std::optional<QString> refMode() const;
    std::optional<QString> refPreview() const;
    int tableRowCount() const;  // 0 when absent
    int tableColCount() const;
    std::optional<QList<double>> columnWidths() const;
    std::optional<QList<QList<ExportTableCell>>> tableCells() const;
    std::optional<ExportTextRun> collapsibleTitle() const;
    bool isInkCanvas() const { return type == ExportBlockType::inkCanvas; }
    QString toString() const;
    friend bool operator==(const ExportBlock&, const ExportBlock&) = default;
};

// Spans from a data value: span objects are taken as they are, span maps read by their
// "type", "start", "end" and "data"; anything else is skipped.
QList<ExportSpan> parseSpans(const QVariant& value);
// The stored map form of a span ({"type", "start", "end", "data"}), as table cells keep them.
QVariantMap spanToMap(const ExportSpan& span);
// "#" put in front of a colour text without one; nothing for an empty or missing one.
std::optional<QString> normalizeHex(const std::optional<QString>& color);

struct ExportMetadata {
    QString title;
    QStringList tags;
    QStringList aliases;
    QDateTime created;
    QDateTime updated;
    bool pinned = false;
    std::optional<QString> kind;
    std::optional<QString> headerPresetId;
    std::optional<QString> coverImageId;
    std::optional<QString> subtitle;
    std::optional<QString> authorLine;
    std::optional<QString> abstractText;
    bool dropCapEnabled = false;
    std::optional<bool> firstLineIndent;

    // The YAML front matter block, every line ended by a line feed.
    QString toFrontmatter() const;
    friend bool operator==(const ExportMetadata&, const ExportMetadata&) = default;
};

// Local date-time text without a zone: 2024-03-05T14:07:09.000.
QString frontmatterTime(const QDateTime& t);
// A value as YAML reads it back: plain when it is plain text, else double-quoted with YAML's escapes.
QString escapeFrontmatter(const QString& value);

// Resolved resources by id, in the order of insertion (a repeated id keeps its first place).
class ExportResources {
public:
    void insert(const ResolvedResource& r);
    const ResolvedResource* find(const QString& id) const;
    bool contains(const QString& id) const { return find(id) != nullptr; }
    int size() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    const std::vector<ResolvedResource>& items() const { return items_; }
    friend bool operator==(const ExportResources& a, const ExportResources& b);

private:
    std::vector<ResolvedResource> items_;
};

struct ExportDocument {
    QString noteId;
    ExportMetadata metadata;
    QList<ExportBlock> blocks;
    ExportResources resources;
    QList<QVariantMap> decorations;
    double editorMarginLeftPx = 0;
    double editorMarginTopPx = 0;
    double editorPageHeightPx = 0;

    bool isNotEmpty() const { return !blocks.isEmpty(); }
    QString toString() const;
};

}  // namespace skerrow

Q_DECLARE_METATYPE(skerrow::ExportSpan)
