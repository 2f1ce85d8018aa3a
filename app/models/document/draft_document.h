#pragma once

// The draft document of a note: {"format": "qvnote.draft", "schema_version": 1,
// "payload_kind": "blocks_v1_sub", "updated_at", "doc": {"root", "blocks"}} with the
// block and span objects of the editor. This file holds the parts that need no
// editor: block type names, node ids, the draft text joined from block texts,
// the Markdown wrappers and extractors, and the walk of a stored draft's envelope
// (each block's own checks and legacy forms are its kind's, in the editor engine).

#include "models/document/format_text.h"
#include "utils/json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::doc {

inline constexpr const char* kDraftFormat = "qvnote.draft";
inline constexpr int kDraftSchemaVersion = 1;
inline constexpr const char* kDraftPayloadKind = "blocks_v1_sub";
inline constexpr const char* kMarkdownCachePayloadKind = "markdown_cache";
inline const QString kRawMarkdownBlockId = QStringLiteral("_raw_md");
inline const QString kMarkdownOnlyBlockId = QStringLiteral("b0");
// A member of "doc" that our writers add: inline formulas live in spans, so a "$"
// in a text is a dollar sign. Drafts without it are of the older form, whose
// "$...$" texts are formulas. Older readers ignore the member.
inline constexpr const char* kInlineMathMember = "inline_math";
inline constexpr const char* kInlineMathSpans = "spans";

// The most cells a table may have. Cells that a stored grid or Markdown table only claims
// (rows shorter than the table) count against the same figure over a whole document, so
// that a few bytes never make a large grid.
inline constexpr std::int64_t kMaxTableCells = 250'000;

namespace block {
inline const QString paragraph = QStringLiteral("paragraph");
inline const QString heading = QStringLiteral("heading");
inline const QString blockquote = QStringLiteral("blockquote");
inline const QString listItem = QStringLiteral("list_item");
inline const QString todoItem = QStringLiteral("todo_item");
inline const QString codeBlock = QStringLiteral("code_block");
inline const QString asset = QStringLiteral("asset");
inline const QString mathBlock = QStringLiteral("math_block");
inline const QString diagram = QStringLiteral("diagram");
inline const QString refBlock = QStringLiteral("ref_block");
inline const QString canvas = QStringLiteral("canvas");
inline const QString inkCanvas = QStringLiteral("ink_canvas");
inline const QString imageCaption = QStringLiteral("image_caption");
inline const QString hr = QStringLiteral("hr");
inline const QString embed = QStringLiteral("embed");
inline const QString image = QStringLiteral("image");
inline const QString table = QStringLiteral("table");
inline const QString collapsible = QStringLiteral("collapsible");
inline const QString raw = QStringLiteral("raw");
}  // namespace block

// Node ids of the form "n_<microseconds since the epoch>_<sequence>", the sequence
// counting up per source; unique() also avoids the ids it is told about.
class NodeIdSource {
public:
    QString next();
    QString unique(const QSet<QString>& taken);

private:
    qint64 seq_ = 0;
};

// Members of a block, leniently: nullptr when absent or of another kind.
const json::Object* objectMember(const json::Object& o, std::string_view key);
QString textMember(const json::Object& o, std::string_view key);  // empty unless a text
QString blockType(const json::Object& block);
QString blockId(const json::Object& block);

// A draft: its compact JSON text and the same document as a map. The map is made
// from the text when first asked for (once, shared by copies of the result), so
// that a draft nobody reads as a map costs no copy of its blocks. UI thread only.
struct DraftResult {
    QString text;
    const json::Object& payload() const;
    // The same map, shared: holders of a draft keep it without copying its blocks.
    std::shared_ptr<const json::Object> sharedPayload() const;
    bool payloadParsed() const { return bool(payload_); }
    // The map of a draft text (empty when the text is no JSON object); safe on any thread.
    static std::shared_ptr<const json::Object> parsePayload(const QString& text);

    DraftResult() = default;
    explicit DraftResult(QString draftText) : text(std::move(draftText)) {}

private:
    mutable std::shared_ptr<const json::Object> payload_;
};

// The draft text joined by hand from cached block texts (the whole document is
// never encoded at once); `"updated_at":` is followed by the digits of updatedAtMs.
QString joinDraftText(qint64 updatedAtMs, const QStringList& root, const std::vector<QString>& blockTexts);
// The same from pieces kept by a cache: each block's id already as a JSON string.
struct DraftPiece {
    const QString* idLiteral;
    QStringView blockText;
};
// With blockAt, where each piece's block text begins in the text made.
QString joinDraftText(qint64 updatedAtMs, const std::vector<DraftPiece>& pieces,
                      std::vector<qsizetype>* blockAt = nullptr);
// A JSON text as a string literal, appended to out.
void appendJsonString(QString& out, const QString& text);
// Both halves from a list of blocks (each keyed by its "id").
DraftResult buildDraft(const std::vector<json::Object>& blocks, qint64 updatedAtMs);

// The raw Markdown block {"id", "type": "raw", "content": {"raw_kind": "markdown", "raw"}}.
json::Object rawMarkdownBlock(const QString& id, const QString& markdown);
// Blocks form: the given blocks, then the raw block "_raw_md". Markdown-only form:
// the single raw block "b0".
QString wrapMarkdownAsBlocksDraft(const QString& markdown, const std::vector<json::Object>& blocks, qint64 updatedAtMs);
QString wrapMarkdownOnlyDraft(const QString& markdown, qint64 updatedAtMs);

// The Markdown a draft carries: "markdown" of a "markdown_cache" draft, or the "raw"
// of the first raw Markdown block of a blocks draft; nothing otherwise. Never raises.
std::optional<QString> extractMarkdownFromDraft(const json::Object& draft);
std::optional<QString> extractMarkdownFromDraftJson(const QString& text);

// A JSON object text whose "payload_kind" is "blocks_v1_sub".
bool isBlocksDraft(const QString& text);
// ... whose "doc"."blocks" holds at least one block of a type other than "raw".
bool hasStructuredBlocks(const QString& text);

// A stored block that is no object (a text, a number, a list, null), or an object of at most two
// members holding the member below, travels through the lists of blocks as
// {"id", kStoredValueMember: value}, so that it is kept where it stands; the draft writers write
// the value in its place as stored.
inline constexpr const char* kStoredValueMember = "\x01stored_value";
json::Object storedValueBlock(const QString& id, const json::Value& stored);
// The value such a block carries (nullptr for any other block).
const json::Value* storedValueOf(const json::Object& block);
// A block's JSON text as a draft stores it: a carried value as it was stored, else the block.
QString blockJsonText(const json::Object& block);

// Reads a stored draft's envelope into blocks: root order, first occurrence of an id (a root
// entry that is no text, or names no block, skipped), a raw Markdown block replaced by the
// blocks its Markdown gives (or ignored next to structured blocks; one of an empty text gives
// none), the loading placeholder left out. Every other block goes, under the id the root names
// it by, to cleanBlock: a block of any form (no "type" text, no "content" object, a raw block of
// another kind, a value that is no object, carried as above), so that none is left out unseen.
// cleanBlock appends its canonical blocks (each kind validates its own and converts its legacy
// forms, and keeps as stored what it does not take: the block kinds of the editor engine) and
// returns false when the block stops the read. Nothing when the draft is not a blocks draft,
// the read stops, or no block results.
using MarkdownBlockReader = std::function<std::vector<json::Object>(const QString& markdown)>;
using DraftBlockCleaner =
    std::function<bool(const QString& id, const json::Object& block, std::vector<json::Object>& out)>;
std::optional<std::vector<json::Object>> readDraftBlocks(const json::Object& draft, const DraftBlockCleaner& cleanBlock,
                                                         const MarkdownBlockReader& readMarkdown);
// Whether a draft is of the older form, whose "$...$" texts are formulas: its "doc" says
// no "inline_math": "spans".
bool keepsDollarFormulas(const json::Object& draft);

// Canonical block builders (the writer's key order).
json::Object textBlock(const QString& id, const QString& type, const FormatText& text,
                       std::optional<json::Object> attrs, bool attrsFirst = false,
                       const boost::json::storage_ptr& storage = {});

// Spans of a text as the editor keeps them: known kinds with valid data, clamped,
// in the writer's kind order. A "math_inline_new" span at a U+FFFC is an inline
// formula object (its keys written kind, start, end, data).
std::vector<FormatSpan> canonicalSpans(const FormatText& t, bool visibleOrder);
// The same, in place: the text's own spans become the canonical ones without a copy.
void canonicalizeSpans(FormatText& t, bool visibleOrder);

}  // namespace skerrow::doc
