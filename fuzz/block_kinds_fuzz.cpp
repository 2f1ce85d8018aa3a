// Each block kind's JSON reader on hostile blocks: the block is read into nodes by its kind
// (the kind named by SKERROW_FUZZ_KIND, which scripts/fuzz.sh sets once a kind, else picked
// by the first byte), the nodes are written back, and what is written settles: read and
// written again it stays the same. Markdown and plain text of every block are written too,
// and the kind's draft cleanup settles: its canonical blocks clean into themselves.

#include "fuzz_support.h"

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_writer.h"
#include "models/document/draft_document.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <cstdlib>

using namespace skerrow;
using namespace skerrow::fuzz;
using namespace skerrow::rich;

namespace {

// One stored block of every kind, as the block writer gives it.
const char* const kSeeds[] = {
    R"({"id":"p","type":"paragraph","content":{"text":"abcdefghijklmno\ufffc","spans":[{"kind":"bold","start":0,"end":0},{"kind":"italic","start":1,"end":1},{"kind":"underline","start":2,"end":2},{"kind":"strike","start":3,"end":3},{"kind":"superscript","start":4,"end":4},{"kind":"subscript","start":5,"end":5},{"kind":"code","start":6,"end":6},{"kind":"math_inline","start":7,"end":7},{"kind":"math_inline_new","data":{"latex":"y"},"start":8,"end":8},{"kind":"math_inline_new","start":15,"end":15,"data":{"latex":"x"}},{"kind":"link","data":{"url":"https://e.com"},"start":9,"end":9},{"kind":"wiki","data":{"target":"W"},"start":10,"end":10},{"kind":"highlight","data":{"color":"#FFEB3B"},"start":11,"end":11},{"kind":"text_color","data":{"color":"#F44336"},"start":12,"end":12},{"kind":"font_size","data":{"scale":1.5},"start":13,"end":13}]},"attrs":{"align":"center"}})",
    R"({"id":"h1","type":"heading","attrs":{"level":1},"content":{"text":"Title","spans":[]}})",
    R"({"id":"q","type":"blockquote","content":{"text":"quote","spans":[{"kind":"italic","start":0,"end":4}]},"attrs":{"align":"justify"}})",
    R"({"id":"c","type":"code_block","content":{"text":"1) x\n  y $A","spans":[]},"attrs":{"language":"py"}})",
    R"({"id":"a","type":"asset","content":{"text":"f.pdf","spans":[]},"attrs":{"resource_id":"r","mime":"application/pdf","size_bytes":12}})",
    R"({"id":"m","type":"math_block","content":{"text":"a^2","spans":[]},"attrs":{}})",
    R"({"id":"d","type":"diagram","content":{"text":"graph TD","spans":[]},"attrs":{"language":"mermaid","options":{"theme":"dark"},"displayWidth":300.5,"renderWidth":600,"align":"left"}})",
    R"({"id":"r","type":"ref_block","content":{"text":"Note","spans":[]},"attrs":{"ref_id":"x","ref_mode":"embed","target_note_id":"n","target_block_id":"b","ref_preview":"full","target_title":"Note"}})",
    R"({"id":"cv","type":"canvas","content":{"canvas_data":{"nodes":[],"edges":[]}}})",
    R"({"id":"ink","type":"ink_canvas","content":{},"attrs":{"width":800.0,"height":600.0,"paper_style":"dotgrid","line_style":"solid","line_height":28.0,"stroke_count":3,"layer_count":1,"active_layer_id":0}})",
    R"({"id":"img","type":"image","content":{"resource_id":"i","url":"att://i","alt":""},"attrs":{"width":200,"align":"center"}})",
    R"({"id":"cap","type":"image_caption","content":{"text":"Fig","spans":[]},"attrs":{"for_node_id":"img"}})",
    R"({"id":"hr","type":"hr","content":{},"attrs":{}})",
    R"({"id":"e","type":"embed","attrs":{"target":"Plan"},"content":{}})",
    R"({"id":"li","type":"list_item","attrs":{"list_type":"unordered","number":1,"indent":2},"content":{"text":"u","spans":[]}})",
    R"({"id":"td","type":"todo_item","attrs":{"checked":true,"indent":1,"dueDateMs":1700000000000,"reminderMinutesBefore":10},"content":{"text":"t","spans":[]}})",
    R"({"id":"tb","type":"table","content":{"rows":2,"cols":2,"cells":[[{"text":"x","spans":[{"kind":"bold","start":0,"end":0}]},{"text":"","spans":[],"type":"asset","resource_id":"ci"}],[{"text":"y","spans":[]},{"text":"z","spans":[]}]]},"attrs":{"columnWidths":[1,2],"rowHeights":[30,40],"mergedCells":[],"cellAligns":{"0,0":"center"}}})",
    R"({"id":"co","type":"collapsible","content":{"title":{"text":"T","spans":[]},"body":{"text":"B","spans":[{"kind":"italic","start":0,"end":0}]}},"attrs":{"expanded":false}})",
    R"({"id":"b","type":"table","content":{"rows":0,"cols":-1,"cells":[[1,{"text":"a","spans":[{"kind":"bold","start":-5,"end":99}]}],{}]},"attrs":{"blockType":"x","mergedCells":[{"startRow":0}]}})",
    R"({"id":"b","type":"paragraph","content":{"text":"\u2610 \ufffc$x$","spans":[{"kind":"math_inline_new","start":2,"end":2,"data":{"latex":"y"}},{"kind":"font_size","start":0,"end":1,"data":{"scale":"big"}}]}})",
};

const BlockKind* pinnedKind() {
    static const BlockKind* pinned = [] () -> const BlockKind* {
        const char* name = std::getenv("SKERROW_FUZZ_KIND");
        if (!name || !*name) return nullptr;
        const BlockKind* kind = blocks::kindNamed(QString::fromUtf8(name));
        if (!kind) fail("SKERROW_FUZZ_KIND names no block kind");
        return kind;
    }();
    return pinned;
}

void writeSeeds(const QString& folder) {
    for (const char* seed : kSeeds) {
        const json::Object block = json::parseObject(QString::fromUtf8(seed));
        const BlockKind* kind = blocks::kindOf(block);
        const auto& all = blocks::all();
        const auto at = std::find(all.begin(), all.end(), kind);
        writeSeed(folder, char(at - all.begin()), QByteArray(seed));
    }
}

// The blocks the nodes of a block are written as.
std::vector<json::Object> trip(const json::Object& block) {
    DocumentSideTables side;
    std::vector<kit::NodePtr> nodes;
    if (const BlockKind* kind = blocks::kindOf(block)) kind->read(BlockParts(block), side, nodes);
    std::vector<json::Object> out;
    for (const kit::NodePtr& n : nodes)
        if (auto b = serializeNodeToBlock(*n, side)) out.push_back(std::move(*b));
    return out;
}

QString textOfBlocks(const std::vector<json::Object>& blocks) {
    QString out;
    for (const json::Object& b : blocks) out += json::write(b) + QLatin1Char('\n');
    return out;
}

// The kind's cleanup of blocks in order, as a draft's read runs it; nothing when it stops.
std::optional<std::vector<json::Object>> cleaned(const std::vector<json::Object>& blocks, bool older) {
    doc::NodeIdSource ids;
    DraftCleanup cleanup{ids, older};
    std::vector<json::Object> out;
    for (const json::Object& b : blocks)
        if (const BlockKind* kind = blocks::kindOf(b); kind && kind->clean) kind->clean(BlockParts(b), cleanup, out);
    if (cleanup.stop) return std::nullopt;
    return out;
}

std::vector<json::Object> tripAll(const std::vector<json::Object>& blocks) {
    std::vector<json::Object> out;
    for (const json::Object& b : blocks)
        for (json::Object& w : trip(b)) out.push_back(std::move(w));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static ScopedManualClock clock;
    const auto& all = blocks::all();
    const BlockKind* kind = pinnedKind() ? pinnedKind() : all[data[0] % all.size()];
    json::Object block;
    if (!tolerant([&] { block = json::parseObject(textOf(bytesOf(data + 1, size - 1))); })) return 0;
    block["type"] = json::str(kind->type);
    if (!block.contains("id")) block["id"] = "b";
    blocks::writeMarkdown({block});
    blocks::plainTextOf(block);
    // A paragraph's legacy prefix becomes a list item on the first trip; after two the
    // blocks stay as they are.
    const std::vector<json::Object> once = trip(block);
    const std::vector<json::Object> twice = tripAll(once);
    checkSame(textOfBlocks(twice), textOfBlocks(tripAll(twice)), "blocks written from a kind's nodes settle after two trips");
    blocks::writeMarkdown(once);
    for (const json::Object& b : once) blocks::plainTextOf(b);
    // Drafts of the older form convert their legacy texts once; the canonical blocks are
    // their own cleanup.
    if (const auto canonical = cleaned({block}, data[0] & 0x80)) {
        const auto again = cleaned(*canonical, false);
        check(again.has_value(), "canonical blocks clean without stopping");
        checkSame(textOfBlocks(*canonical), textOfBlocks(*again), "canonical blocks clean into themselves");
    }
    return 0;
}
