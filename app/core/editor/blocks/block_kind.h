#pragma once

// One entry per stored block type: how a node of the kind becomes its block, how the block
// becomes nodes again, how it is written as Markdown and what plain text it holds. The
// block writer, the draft reader, the draft assembler and the Markdown export go through
// the registry (block_kinds.cpp lists the kinds), so a new kind is one file pair under
// kinds/ and one line there.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/nodes.h"
#include "models/document/format_text.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::doc {
class NodeIdSource;
}

namespace skerrow::rich {

// A stored block taken apart once: its members, each empty when absent or of another kind.
struct BlockParts {
    explicit BlockParts(const json::Object& block);
    // The same under the id a draft's root names it by.
    BlockParts(const json::Object& block, QString id);
    const json::Object& block;
    QString id;
    QString type;
    const json::Object& content;
    const json::Object& attrs;
    // {"text", "spans"} of the content (empty when none).
    doc::FormatText text() const;
};

// What a paragraph's rules look at, computed once per node for every kind that is asked.
struct ParagraphView {
    explicit ParagraphView(const kit::TextNode& node);
    const kit::TextNode& node;
    const kit::AttributedText& text;
    doc::FormatText visible;  // the text without the characters the editor hides
    QString bare;             // the text without its inline formula characters
    bool carries(const QString& namedAttribution) const;
};

// The lines of a Markdown text being written: one line a paragraph, the blank lines the
// dialect puts after some kinds.
class MarkdownOut {
public:
    void line(const QString& s);
    void blank() { out_ += QLatin1Char('\n'); }
    // Called before each block: a block right after a quote stands one blank line apart, else
    // a reader takes its first line for more of the quote (a table, a paragraph read lazily).
    // A quote after a quote is written on: adjacent quote lines are one quote, as pasted
    // quotes of several paragraphs rely on.
    void beginBlock(bool quoteFollows);
    // The blank line that opens a formula, diagram or canvas (none right after another).
    void separator();
    void fenced(const QString& info, const QString& body);
    // A paragraph, heading or quote line (type names which).
    void paragraphLike(const QString& type, const doc::FormatText& text, const json::Object& attrs);
    // Writing a table's separator and body rows: no guard line between them.
    void setTableRows(bool on) { tableRows_ = on; }
    bool isEmpty() const { return out_.isEmpty(); }
    QString take() { return std::move(out_); }

private:
    QStringView lastLine() const;
    QString out_;
    bool tableRows_ = false;
};

// What the blocks of one stored draft share while each is made canonical.
struct DraftCleanup {
    doc::NodeIdSource& ids;              // ids of the blocks a legacy form splits off
    bool dollarFormulas = false;         // a draft of the older form: "$...$" in a text is a formula
    std::int64_t claimedTableCells = 0;  // table cells claimed and not stored, over the whole draft
    // Set by a block that ends the read. No kind sets it: a block no kind takes is kept as stored
    // (kept_block_node.h), so that it never costs the note its other blocks.
    bool stop = false;
};

struct BlockKind {
    QString type;  // the stored "type"

    // Writer side. The kit's kind of the nodes this kind is written from; for paragraph
    // roles claims() tells whether the node is this kind's, asked in registry order (the
    // first kind that claims a paragraph writes it). A block node's kind is its blockName().
    kit::NodeKind nodeKind = kit::NodeKind::paragraph;
    bool (*claims)(const ParagraphView& view) = nullptr;
    // The block of a paragraph this kind claimed.
    json::Object (*writeParagraph)(const ParagraphView& view, const DocumentSideTables& side) = nullptr;
    // The block of a node of nodeKind (tasks, list items, images, block nodes).
    std::optional<json::Object> (*writeNode)(const kit::Node& node, const DocumentSideTables& side) = nullptr;
    // The assembler's change fingerprint of a block node beyond its id and revision.
    quint64 (*fingerprint)(const kit::Node& node, quint64 seed) = nullptr;
    // Metadata keys whose values decide a paragraph role's stored form.
    std::vector<QString> fingerprintKeys;

    // Reader side: the nodes of one stored block (none: the block is skipped). Side tables
    // take what the block keeps outside its node (task reminders, list start numbers).
    void (*read)(const BlockParts& block, DocumentSideTables& side, std::vector<kit::NodePtr>& out) = nullptr;
    // Draft side: the canonical blocks of one stored block, in the writer's key order, its
    // values checked and its legacy forms converted (none: the block is skipped). `out` holds
    // the blocks read before it.
    void (*clean)(const BlockParts& block, DraftCleanup& draft, std::vector<json::Object>& out) = nullptr;

    // The block's Markdown.
    void (*markdown)(const BlockParts& block, MarkdownOut& out) = nullptr;

    // The block's text for the search index and the history diff: what a reader of the
    // note sees as its words (no markers, no attributes).
    QString (*plainText)(const BlockParts& block) = nullptr;

    // Whether the kind reads a stored block of its type (none: every one). A block it does not
    // take (its text not a text, say) is kept as stored and shown as a placeholder.
    bool (*takes)(const BlockParts& block) = nullptr;
};

// The words of a stored text: U+200B and style sentinels dropped, an inline formula as its
// LaTeX source.
QString plainTextOfFormat(const doc::FormatText& text);

// The change fingerprint's pieces (in memory only; equal inputs give equal values).
namespace hashing {
quint64 mix(quint64 h, quint64 v);
quint64 mixText(quint64 h, const QString& s);
quint64 mixVariant(quint64 h, const QVariant& v);
// All attribution spans of a text, in the order the text reports them (0 for an empty text).
quint64 spansHash(const kit::AttributedText& text);
}  // namespace hashing

namespace blocks {

// Every kind, in the writer's order of paragraph rules.
const std::vector<const BlockKind*>& all();
// The kind of a stored type, or nullptr.
const BlockKind* kindNamed(QStringView type);
// The kind of a stored block, or nullptr for an unknown or missing type.
const BlockKind* kindOf(const json::Object& block);
// The kind a node is written as, or nullptr for a node without a block form. A paragraph
// whose text carries a legacy list or check-box prefix is the paragraph kind's.
const BlockKind* kindOf(const kit::Node& node);

// The metadata keys whose values decide a paragraph's stored form: "blockType",
// "qvBlockType" and every paragraph role's own keys.
const std::vector<QString>& paragraphFingerprintKeys();

// The plain text of a stored block (empty for unknown kinds, kept forms and kinds without words).
QString plainTextOf(const json::Object& block);
// The Markdown of stored blocks in order (the note's Markdown form).
QString writeMarkdown(const std::vector<json::Object>& blocks);

}  // namespace blocks

}  // namespace skerrow::rich
