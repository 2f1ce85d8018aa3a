// No stored document reads emptier than it is stored: a block over a bound or of a hostile
// form, of any kind, costs the note none of its other blocks; a table over the cell limit reads
// capped and writes back its stored block as it was; numbers past every integer are read
// without an unchecked conversion.

#include "stored_block_forms.h"

#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/model/composer.h"
#include "core/editor/model/document.h"
#include "core/table/table_requests.h"
#include "models/document/draft_document.h"

#include "qstring_printer.h"
#include "utils/json.h"
#include "utils/number_cast.h"

#include <gtest/gtest.h>

#include <set>

using namespace skerrow;
using namespace skerrow::rich;
namespace forms = skerrow::test::stored_forms;

namespace {

json::Object parse(const QByteArray& text) {
    const json::Value v = json::parseUtf8(text);
    return v.is_object() ? v.get_object() : json::Object();
}

struct Opened {
    std::optional<std::vector<json::Object>> blocks;  // the canonical blocks read
    std::vector<kit::NodePtr> nodes;
    DocumentSideTables side;
};

Opened open(const json::Object& draft) {
    Opened o;
    doc::NodeIdSource ids;
    o.blocks = readDraftBlocks(draft, ids);
    if (o.blocks) o.nodes = nodesFromBlocks(*o.blocks, o.side);
    return o;
}

// Every node written as a block, in order, as the editor's draft holds them.
std::vector<json::Object> written(const Opened& o) {
    std::vector<json::Object> out;
    for (const kit::NodePtr& n : o.nodes)
        if (auto b = serializeNodeToBlock(*n, o.side)) out.push_back(std::move(*b));
    return out;
}

const json::Object* blockNamed(const std::vector<json::Object>& blocks, const QString& id) {
    for (const json::Object& b : blocks)
        if (doc::blockId(b) == id) return &b;
    return nullptr;
}

// A draft of the blocks in this order.
json::Object draftOf(const std::vector<json::Object>& blocks) {
    json::Object all;
    json::Array root;
    for (const json::Object& b : blocks) {
        all[doc::blockId(b).toStdString()] = b;
        root.push_back(json::str(doc::blockId(b)));
    }
    json::Object doc;
    doc["inline_math"] = "spans";
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(all);
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["doc"] = std::move(doc);
    return draft;
}

std::vector<QString> registryKinds() {
    std::vector<QString> out;
    for (const BlockKind* k : blocks::all()) out.push_back(k->type);
    return out;
}

}  // namespace

// The smallest note that lost everything: a paragraph, a table whose stored size is past the
// cell limit and a paragraph. It reads whole; the table is read-only, capped to what it stores,
// and written back as its stored block byte for byte.
TEST(StoredBlockCaps, ATableOverTheCellLimitReadsCappedAndKeepsItsStoredBlock) {
    const struct Case {
        const char* name;
        QByteArray table;
        QString shape;  // the cells read: rows by ";", cells by "|"
    } cases[] = {
        {"600 x 600", forms::kOverCapTable, "Kept a|Kept b;Kept c|"},
        {"a billion x 2",
         R"({"type":"table","content":{"rows":1000000000,"cols":2,"cells":[[{"text":"a"},{"text":"b"}]]}})", "a|b"},
        {"300,000 x 1",
         R"({"type":"table","content":{"rows":300000,"cols":1,"cells":[[{"text":"a"}],[{"text":"b"}]]}})", "a;b"},
        // rows x cols past every integer: each count is checked before the product is taken.
        {"4e18 x 4", R"({"type":"table","content":{"rows":4000000000000000000,"cols":4,"cells":[[{"text":"a"}]]}})",
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json::Object draft = forms::draftAround(c.table);
        const json::Object& stored = draft.at("doc").at("blocks").as_object();
        Opened o = open(draft);
        ASSERT_TRUE(o.blocks);
        ASSERT_EQ(o.nodes.size(), 3u);
        EXPECT_EQ(o.nodes[0]->text()->text(), "First words stay");
        EXPECT_EQ(o.nodes[2]->text()->text(), "Last words stay");
        const auto* table = dynamic_cast<const QVTableNode*>(o.nodes[1].get());
        ASSERT_TRUE(table);
        EXPECT_TRUE(table->isReadOnly());
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < table->colCount(); ++col) cells << table->cellAt(r, col).text();
            rows << cells.join(u'|');
        }
        EXPECT_EQ(rows.join(u';'), c.shape);

        // Written back (an edit elsewhere writes every block): each as stored.
        const std::vector<json::Object> out = written(o);
        ASSERT_EQ(out.size(), 3u);
        for (const char* id : {"p1", "x", "p2"})
            EXPECT_EQ(json::write(*blockNamed(out, id)), json::write(stored.at(id))) << id;

        // A table edit is refused: the stored cells beyond the limit would be lost.
        kit::Document document(o.nodes);
        kit::Composer composer;
        kit::Editor editor(document, composer);
        editor.addRequestHandler(
            [](const kit::EditRequest& r, const kit::EditContext&) { return table::tableRequestCommand(r); });
        const kit::NodePtr before = document.nodeById("x");
        editor.execute(kit::EditRequest(
            std::make_shared<const table::QVUpdateTableCellTextRequest>("x", 0, 0, QStringLiteral("typed"))));
        editor.execute(kit::EditRequest(std::make_shared<const table::QVInsertTableRowRequest>("x", 0)));
        EXPECT_EQ(document.nodeById("x"), before);
    }
}

// Tables each within the limit that claim together more than it: the first is believed, the
// later ones are kept as stored and read as the cells they hold; the note reads on.
TEST(StoredBlockCaps, TablesClaimingTogetherPastTheLimitAreKeptAsStored) {
    std::vector<json::Object> blocks = {parse(forms::kFirst)};
    for (int i = 0; i < 4; ++i)
        blocks.push_back(
            parse(QStringLiteral(
                      R"({"id":"t%1","type":"table","content":{"rows":500,"cols":500,"cells":[[{"text":"t%1"}]]}})")
                      .arg(i)
                      .toUtf8()));
    blocks.push_back(parse(forms::kLast));
    Opened o = open(draftOf(blocks));
    ASSERT_TRUE(o.blocks);
    ASSERT_EQ(o.nodes.size(), 6u);
    EXPECT_EQ(o.nodes.back()->text()->text(), "Last words stay");
    // The draft's cleanup and the read into nodes each believe at most the limit; a kept table
    // holds only its stored cell.
    std::int64_t believed = 0;
    int kept = 0;
    for (const kit::NodePtr& n : o.nodes) {
        const auto* t = dynamic_cast<const QVTableNode*>(n.get());
        if (!t) continue;
        EXPECT_EQ(t->cellAt(0, 0).text(), t->id());
        if (t->isReadOnly()) {
            ++kept;
            EXPECT_EQ(t->rowCount() * t->colCount(), 1);
        } else {
            believed += std::int64_t(t->rowCount()) * t->colCount();
        }
    }
    EXPECT_GE(kept, 2);
    EXPECT_LE(believed, 2 * doc::kMaxTableCells);
    // The kept ones write back as stored.
    const std::vector<json::Object> out = written(o);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto* t = dynamic_cast<const QVTableNode*>(o.nodes[i].get());
        if (t && t->isReadOnly()) {
            EXPECT_EQ(json::write(*blockNamed(out, t->id())), json::write(blocks[i]));
        }
    }
}

// Every kind's reader, fed a form over its bounds and a hostile one between two paragraphs: the
// note reads, both paragraphs are there as stored, and what is read writes back unchanged when
// it is read again (a reopened note has nothing to write).
TEST(StoredBlockCaps, EveryKindsReaderKeepsTheRestOfTheNote) {
    std::set<QString> covered;
    for (const forms::Form& f : forms::everyKindsForms(registryKinds())) {
        SCOPED_TRACE(f.kind.toStdString() + ", " + f.name);
        covered.insert(f.kind);
        const json::Object draft = forms::draftAround(f.block);
        const json::Object& stored = draft.at("doc").at("blocks").as_object();
        Opened o = open(draft);
        ASSERT_TRUE(o.blocks);
        ASSERT_TRUE(blockNamed(*o.blocks, "p1") && blockNamed(*o.blocks, "p2"));
        EXPECT_EQ(json::write(*blockNamed(*o.blocks, "p1")), json::write(stored.at("p1")));
        EXPECT_EQ(json::write(*blockNamed(*o.blocks, "p2")), json::write(stored.at("p2")));
        ASSERT_GE(o.nodes.size(), 2u);
        EXPECT_EQ(o.nodes.front()->id(), "p1");
        EXPECT_EQ(o.nodes.front()->text()->text(), "First words stay");
        EXPECT_EQ(o.nodes.back()->id(), "p2");
        EXPECT_EQ(o.nodes.back()->text()->text(), "Last words stay");

        const std::vector<json::Object> once = written(o);
        Opened again = open(draftOf(once));
        ASSERT_TRUE(again.blocks);
        const std::vector<json::Object> twice = written(again);
        ASSERT_EQ(twice.size(), once.size());
        for (std::size_t i = 0; i < once.size(); ++i) EXPECT_EQ(json::write(twice[i]), json::write(once[i]));
    }
    for (const QString& kind : registryKinds()) EXPECT_TRUE(covered.count(kind)) << kind.toStdString();
}

// Numbers past every integer, as fuzzing found them: each is read held in its range or left
// out, never converted unchecked.
TEST(StoredBlockCaps, NumbersPastEveryIntegerAreReadChecked) {
    const struct Case {
        const char* name;
        QByteArray block;
        const char* attr;
        std::optional<std::int64_t> expected;  // the canonical value; none: left out
    } cases[] = {
        {"diagram renderWidth 6e115",
         R"({"type":"diagram","content":{"text":"g","spans":[]},"attrs":{"renderWidth":6e115}})", "renderWidth",
         1'000'000'000'000'000},
        {"diagram renderWidth -6e115",
         R"({"type":"diagram","content":{"text":"g","spans":[]},"attrs":{"renderWidth":-6e115}})", "renderWidth",
         -1'000'000'000'000'000},
        {"diagram renderWidth 640.7",
         R"({"type":"diagram","content":{"text":"g","spans":[]},"attrs":{"renderWidth":640.7}})", "renderWidth", 640},
        {"asset size_bytes 6e115",
         R"({"type":"asset","content":{"text":"a","spans":[]},"attrs":{"resource_id":"r","size_bytes":6e115}})",
         "size_bytes", std::nullopt},
        {"asset size_bytes 9.3e18",
         R"({"type":"asset","content":{"text":"a","spans":[]},"attrs":{"resource_id":"r","size_bytes":9.3e18}})",
         "size_bytes", std::nullopt},
        {"asset size_bytes 2048.5",
         R"({"type":"asset","content":{"text":"a","spans":[]},"attrs":{"resource_id":"r","size_bytes":2048.5}})",
         "size_bytes", 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o = open(forms::draftAround(c.block));
        ASSERT_TRUE(o.blocks);
        const json::Object* x = blockNamed(*o.blocks, "x");
        ASSERT_TRUE(x);
        const json::Object& attrs = x->at("attrs").as_object();
        if (c.expected) {
            ASSERT_TRUE(attrs.contains(c.attr));
            EXPECT_EQ(json::integerValue(attrs.at(c.attr)), c.expected);
        } else {
            EXPECT_FALSE(attrs.contains(c.attr));
        }
        // The node the editor holds writes the same value.
        const json::Object* out = nullptr;
        const std::vector<json::Object> w = written(o);
        out = blockNamed(w, "x");
        ASSERT_TRUE(out);
        EXPECT_EQ(json::write(out->at("attrs")), json::write(x->at("attrs")));
    }
}

// A node's own numbers past every integer (metadata a paste or an import set): written held in
// range, never converted unchecked.
TEST(StoredBlockCaps, NodeNumbersPastEveryIntegerAreWrittenChecked) {
    const struct Case {
        const char* name;
        double level;
        int expected;
    } cases[] = {{"6e115", 6e115, 6}, {"-6e115", -6e115, 1}, {"the int64 limit", 9.3e18, 6}, {"3.9", 3.9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = kit::ParagraphNode::create("h", kit::AttributedText(QStringLiteral("Title")), {{key::qvHeadingLevel, c.level}});
        const auto block = serializeNodeToBlock(*node, DocumentSideTables());
        ASSERT_TRUE(block);
        EXPECT_EQ(doc::blockType(*block), "heading");
        EXPECT_EQ(json::integerValue(block->at("attrs").at("level")), c.expected);
    }
}

TEST(NumberCast, TruncatesOnlyWhatFits) {
    EXPECT_EQ(truncatedTo<int>(12.9), 12);
    EXPECT_EQ(truncatedTo<int>(-12.9), -12);
    EXPECT_EQ(truncatedTo<int>(2147483647.0), 2147483647);
    EXPECT_EQ(truncatedTo<int>(2147483648.0), std::nullopt);
    EXPECT_EQ(truncatedTo<int>(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(truncatedTo<int>(-2147483649.0), std::nullopt);
    EXPECT_EQ(truncatedTo<std::int64_t>(9.2e18), std::int64_t(9.2e18));
    EXPECT_EQ(truncatedTo<std::int64_t>(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(truncatedTo<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(truncatedTo<std::int64_t>(6e115), std::nullopt);
    EXPECT_EQ(truncatedTo<std::int64_t>(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(truncatedTo<std::int64_t>(std::nan("")), std::nullopt);
    EXPECT_EQ(clampedTo<std::int64_t>(6e115, -5, 5), 5);
    EXPECT_EQ(clampedTo<std::int64_t>(-std::numeric_limits<double>::infinity(), -5, 5), -5);
    EXPECT_EQ(clampedTo<std::int64_t>(3.7, -5, 5), 3);
    EXPECT_EQ(clampedTo<std::int64_t>(std::nan(""), -5, 5), std::nullopt);
    EXPECT_EQ(clampedTo<std::int64_t>(1e300, 0, std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
}
