// The JSON a note is stored as: a draft read into canonical blocks (its raw
// Markdown through the Markdown reader) and into the editor's nodes, and the primary
// note document's metadata. What reads is written and read again the same.

#include "fuzz_support.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/tags/tag_service_v2.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "models/note_model.h"
#include "models/primary_note_document.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <algorithm>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Mode : char { draft = 0, primary = 1, modes = 2 };

void writeSeeds(const QString& folder) {
    writeSeed(folder, draft,
              QByteArrayLiteral(
                  R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":1,)"
                  R"("doc":{"root":["p","h","i","t","c","l","d","k","m","e","r","q","_raw_md"],"blocks":{)"
                  R"("p":{"id":"p","type":"paragraph","content":{"text":"a $x$ b","spans":[{"kind":"bold","start":0,"end":0},)"
                  R"({"kind":"link","data":{"url":"u"},"start":2,"end":4}]},"attrs":{"align":"center"}},)"
                  R"("h":{"id":"h","type":"heading","attrs":{"level":9},"content":{"text":"T","spans":[]}},)"
                  R"("i":{"id":"i","type":"image","content":{"url":"att://r%201","alt":"cap"},"attrs":{"width":300}},)"
                  R"("t":{"id":"t","type":"table","content":{"rows":2,"cols":2,"cells":[[{"text":"a","spans":[]},)"
                  R"({"text":"b","spans":[],"type":"asset","resource_id":"r"}],[]]},"attrs":{"columnWidths":[1,2]}},)"
                  R"("c":{"id":"c","type":"collapsible","content":{"title":{"text":"T"},"body":{"text":"B"}},"attrs":{"expanded":true}},)"
                  R"("l":{"id":"l","type":"list_item","attrs":{"list_type":"ordered","indent":-2,"start_number":5},"content":{"text":"x"}},)"
                  R"("d":{"id":"d","type":"todo_item","attrs":{"checked":true,"dueDateMs":5,"reminderMinutesBefore":1},"content":{"text":"x"}},)"
                  R"("k":{"id":"k","type":"ink_canvas","content":{},"attrs":{"width":1e9,"layers":[{"id":2}]}},)"
                  R"("m":{"id":"m","type":"diagram","content":{"text":"graph"},"attrs":{"language":"mermaid","align":"left"}},)"
                  R"("e":{"id":"e","type":"embed","content":{},"attrs":{"target":"N"}},)"
                  R"("r":{"id":"r","type":"ref_block","content":{"text":"N"},"attrs":{"ref_mode":"embed","target_title":"N"}},)"
                  R"("q":{"id":"q","type":"image_caption","content":{"text":"orphan"},"attrs":{}},)"
                  R"("_raw_md":{"id":"_raw_md","type":"raw","content":{"raw_kind":"markdown","raw":"# md"}}}}})"));
    writeSeed(folder, draft,
              QByteArrayLiteral(
                  R"({"payload_kind":"blocks_v1_sub","doc":{"root":["b0"],"blocks":{"b0":{"id":"b0","type":"raw",)"
                  R"("content":{"raw_kind":"markdown","raw":"para\n\n| a | b |\n| --- | --- |\n- [x] done"}}}}})"));
    const json::Object skeleton = primaryDocumentSkeleton(QStringLiteral("n1"), QStringLiteral("Title"),
                                                          QStringLiteral("task"), 1000, QStringLiteral("b1"));
    writeSeed(folder, primary, json::writeUtf8(skeleton));
    writeSeed(folder, primary,
              QByteArrayLiteral(
                  R"({"format":"qvnote.primary","meta":{"title":"T","aliases":["a"],"status":"hidden","updated_at":5,)"
                  R"("page_zoom":1.5,"due_date_ms":9,"style_override":{"paper_style":"grid"},"ai_topic":{"z":1},)"
                  R"("decorations":[{"id":"d","kind":"sticker","resource_id":"s","anchor":{"block_id":null,"rel":"free",)"
                  R"("dx":0,"dy":0},"transform":{"scale":1,"rotation":0,"z_index":0,"opacity":1},"locked":false}]},)"
                  R"("tags":{"assignments":[{"tag_id":"t","kind":"static","source":"user","confirmed":true,"created_at":1}]},)"
                  R"("security":{"secondary_lock":{"required":true}},"doc":{"root":[],"blocks":{}}})"));
}

QString blocksText(const std::vector<json::Object>& blocks) {
    QString out;
    for (const json::Object& b : blocks) out += json::write(b) + QLatin1Char('\n');
    return out;
}

// Equal blocks up to a double's last bit (the JSON reader may read one back a unit off); when
// they differ, both texts are shown.
void checkSameBlocks(const std::vector<json::Object>& expected, const std::vector<json::Object>& actual, const char* what) {
    bool same = expected.size() == actual.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) same = sameJson(expected[i], actual[i]);
    if (same) return;
    checkSame(blocksText(expected), blocksText(actual), what);
    fail(what);
}

// The editor's nodes of the blocks, written back as blocks.
std::vector<json::Object> throughNodes(const std::vector<json::Object>& blocks) {
    DocumentSideTables side;
    std::vector<json::Object> out;
    for (const kit::NodePtr& n : rich::nodesFromBlocks(blocks, side))
        if (auto b = rich::serializeNodeToBlock(*n, side)) out.push_back(std::move(*b));
    return out;
}

void draftTrip(const json::Object& stored) {
    doc::NodeIdSource ids;
    std::optional<std::vector<json::Object>> first;
    if (!tolerant([&] { first = rich::readDraftBlocks(stored, ids); }) || !first) return;
    // Canonical blocks written as a draft read back as themselves.
    const doc::DraftResult written = doc::buildDraft(*first, 2);
    const auto second = rich::readDraftBlocks(json::parseObject(written.text), ids);
    check(second.has_value(), "a written draft reads back");
    checkSameBlocks(*first, *second, "a written draft reads back the same blocks");
    // Blocks kept as stored may be of no type (a value that is no block, a raw block of
    // another kind): only a draft read with a typed block must write one.
    const bool typed = std::any_of(first->begin(), first->end(), [](const json::Object& b) {
        const QString type = doc::blockType(b);
        return !type.isEmpty() && type != doc::block::raw;
    });
    if (typed) check(doc::hasStructuredBlocks(written.text), "a written draft has structured blocks");
    // Through the editor's nodes the blocks settle: the writer turns a paragraph's legacy
    // list and task prefixes into list items once, after which a trip changes nothing.
    const auto once = throughNodes(*first);
    const auto twice = throughNodes(once);
    checkSameBlocks(twice, throughNodes(twice), "blocks written from nodes settle after two trips");
}

void primaryTrip(const json::Object& stored) {
    std::optional<NoteMeta> meta;
    if (!tolerant([&] { meta = noteMetaFromPrimaryDocument(stored); })) return;
    isPrimaryDocumentAccepted(stored);
    tolerant([&] { checkPrimaryDocumentAccepted(stored); });
    const json::Object* docMap = json::optObject(stored, "doc");
    static const json::Object none;
    const NoteEntry entry(QStringLiteral("notes/n.md.enc"), std::move(*meta), QString());
    const json::Object built = buildPrimaryDocument(QStringLiteral("n"), entry, docMap ? *docMap : none, 7);
    check(isPrimaryDocumentAccepted(built), "a built document is accepted");
    // A note without structured tags is written with the short tag policy and reads back
    // with structured tags: the second document is the first that must stay as it is.
    const NoteEntry back(QStringLiteral("notes/n.md.enc"), noteMetaFromPrimaryDocument(built), QString());
    const json::Object again = buildPrimaryDocument(QStringLiteral("n"), back, built.at("doc").as_object(), 7);
    const NoteEntry third(QStringLiteral("notes/n.md.enc"), noteMetaFromPrimaryDocument(again), QString());
    const json::Object rebuilt = buildPrimaryDocument(QStringLiteral("n"), third, again.at("doc").as_object(), 7);
    if (!sameJson(again, rebuilt)) {
        checkSame(json::write(again), json::write(rebuilt), "a built document reads back and builds the same");
        fail("a built document reads back and builds the same");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static ScopedManualClock clock;  // node ids from a fixed time: runs repeat exactly
    json::Object stored;
    if (!tolerant([&] { stored = json::parseObject(textOf(bytesOf(data + 1, size - 1))); })) return 0;
    if (char(data[0] % modes) == draft)
        draftTrip(stored);
    else
        primaryTrip(stored);
    return 0;
}
