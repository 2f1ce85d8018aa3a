// The registry of block kinds over every kind of a stored draft: each block read into its
// node and written again gives the same JSON byte for byte, the registry's Markdown is the
// note's Markdown as it was recorded, each kind's plain text for the index, and each kind's
// cleanup of the stored forms a draft may hold.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/table_node.h"

#include "models/document/draft_document.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "test_support.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <set>

using namespace skerrow;
using namespace skerrow::rich;

namespace {

json::Object parseObject(const QByteArray& text) {
    const json::Value v = json::parseUtf8(text);
    return v.is_object() ? v.get_object() : json::Object();
}

const QString kFixtures = QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/document/");

// The blocks of the fixture the block writer produced (root order): the form every reader
// and writer must keep.
std::vector<json::Object> storedBlocks() {
    const json::Object draft = parseObject(test::readFile(kFixtures + "every_block_kind.expected.json"));
    const json::Object& doc = draft.at("doc").get_object();
    std::vector<json::Object> out;
    for (const json::Value& id : doc.at("root").get_array()) out.push_back(doc.at("blocks").at(id.get_string()).get_object());
    return out;
}

std::vector<kit::NodePtr> readBlock(const json::Object& block, DocumentSideTables& side) {
    std::vector<kit::NodePtr> nodes;
    const BlockKind* kind = blocks::kindOf(block);
    if (kind) kind->read(BlockParts(block), side, nodes);
    return nodes;
}

}  // namespace

// Every registered kind is in the fixture, so a new kind cannot join without its stored form.
TEST(BlockKindRegistry, FixtureHoldsEveryKindAndEveryKindIsComplete) {
    std::set<QString> stored;
    for (const json::Object& b : storedBlocks()) stored.insert(doc::blockType(b));
    for (const BlockKind* kind : blocks::all()) {
        SCOPED_TRACE(kind->type.toStdString());
        EXPECT_TRUE(stored.count(kind->type));
        EXPECT_TRUE(kind->read && kind->markdown && kind->plainText);
        EXPECT_TRUE((kind->claims && kind->writeParagraph) || kind->writeNode);
        EXPECT_EQ(blocks::kindNamed(kind->type), kind);
    }
    EXPECT_EQ(blocks::kindNamed(u"raw"), nullptr);
    EXPECT_EQ(blocks::kindOf(json::Object{{"type", 3}}), nullptr);
}

// JSON → node → JSON, byte for byte, for one block of every kind; the node is the kind's
// own (a table node, a task node, a paragraph the same kind claims).
TEST(BlockKindRegistry, EveryKindReadsIntoItsNodeAndWritesTheSameBytes) {
    for (const json::Object& block : storedBlocks()) {
        const QString type = doc::blockType(block);
        SCOPED_TRACE(type.toStdString() + " " + doc::blockId(block).toStdString());
        DocumentSideTables side;
        const std::vector<kit::NodePtr> nodes = readBlock(block, side);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(blocks::kindOf(*nodes[0]), blocks::kindOf(block));
        const auto written = serializeNodeToBlock(*nodes[0], side);
        ASSERT_TRUE(written);
        EXPECT_EQ(json::write(*written), json::write(block));
    }
}

// The node types of the kinds that are not paragraphs, and the typed accessors of some
// paragraph roles, carry what the block stored.
TEST(BlockKindRegistry, NodesCarryTheirKindsFields) {
    DocumentSideTables side;
    std::map<QString, kit::NodePtr> byId;
    for (const json::Object& block : storedBlocks())
        for (const kit::NodePtr& n : readBlock(block, side)) byId[n->id()] = n;
    const auto* table = dynamic_cast<const QVTableNode*>(byId.at("tb").get());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->cellImage(0, 1), "ci");
    EXPECT_EQ(table->cellAt(1, 1).text(), "z");
    const auto* details = dynamic_cast<const QVCollapsibleBlockNode*>(byId.at("co2").get());
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->isExpanded());
    EXPECT_EQ(details->titleText().text(), "Open");
    EXPECT_EQ(DiagramMeta::read(*byId.at("d")).renderWidth, 600);
    EXPECT_EQ(AssetBlockMeta::read(*byId.at("a")).sizeBytes, 12);
    EXPECT_EQ(CodeBlockMeta::read(*byId.at("c")).language, "py");
    EXPECT_EQ(HeadingMeta::read(*byId.at("h"))->level, 3);
    EXPECT_TRUE(QuoteMeta::marks(*byId.at("q")));
    EXPECT_EQ(EmbedMeta::read(*byId.at("e"))->target, "Plan");
    EXPECT_EQ(side.listStartNumber("ol"), 4);
    EXPECT_EQ(side.taskReminder("td")->reminderMinutesBefore, 10);
}

// The registry's Markdown of every kind is the note's Markdown as it was recorded, for the
// whole fixture and for each block on its own.
TEST(BlockKindRegistry, MarkdownOfEveryKindIsTheNotesMarkdown) {
    // A task's due date is written in local time.
    const test::ScopedTimeZone utc("UTC");
    const std::vector<json::Object> all = storedBlocks();
    EXPECT_EQ(blocks::writeMarkdown(all), QString::fromUtf8(test::readFile(kFixtures + "every_block_kind.expected.md")));
    const json::Object each = parseObject(test::readFile(kFixtures + "every_block_kind.each.expected.json"));
    ASSERT_EQ(each.size(), all.size());
    for (const json::Object& block : all) {
        SCOPED_TRACE(doc::blockId(block).toStdString());
        EXPECT_EQ(blocks::writeMarkdown({block}), doc::textMember(each, doc::blockId(block).toStdString()));
    }
    // The Markdown reader's own fixture of every block (other texts, front matter, fences).
    const json::Object draft = parseObject(test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/markdown/fixtures/every_block.draft.json")));
    doc::NodeIdSource ids;
    const auto blocks = rich::readDraftBlocks(draft, ids);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks::writeMarkdown(*blocks),
              QString::fromUtf8(test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/markdown/fixtures/every_block.expected.md"))));

    // Edge cases of the line rules, each through the registry.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {R"({"id":"x","type":"paragraph","content":{"text":"","spans":[]}})", QStringLiteral("\u200B\n")},
        {R"({"id":"x","type":"heading","attrs":{"level":2},"content":{"text":"# C# tips","spans":[]}})", "## # C# tips\n"},
        {R"({"id":"x","type":"image_caption","content":{"text":"a*b_c","spans":[]},"attrs":{"for_node_id":"i"}})", "*a\\*b_c*\n"},
        {R"({"id":"x","type":"ref_block","content":{"text":"N","spans":[]},"attrs":{"ref_mode":"embed","target_title":"N","target_block_id":"b1","ref_preview":"snippet"}})",
         "![[N#^b1]]\n\n"},
        {R"({"id":"x","type":"ref_block","content":{"text":"only text","spans":[]},"attrs":{}})", "only text\n"},
        {R"({"id":"x","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"a|b","spans":[]},{"text":"c\nd","spans":[]}]]}})",
         "| a\\|b | c d |\n| --- | --- |\n\n"},
        {R"({"id":"x","type":"list_item","attrs":{"list_type":"ordered","number":3,"indent":"  "},"content":{"text":"step","spans":[]}})",
         "  3. step\n"},
        {R"({"id":"x","type":"ink_canvas","content":{},"attrs":{}})", QStringLiteral("\u200B\n")},
        // A block no kind reads writes a line of its own, which a source edit elsewhere keeps it by.
        {R"({"id":"x","type":"raw","content":{"raw_kind":"markdown","raw":"# md"}})", QStringLiteral("\u200B\n")},
    };
    for (const auto& [json, md] : cases) {
        SCOPED_TRACE(json.toStdString());
        const json::Object b = parseObject(json);
        EXPECT_EQ(blocks::writeMarkdown({b}), md);
    }
}

// The words each kind gives the search index and the history diff.
TEST(BlockKindRegistry, PlainTextOfEveryKind) {
    std::map<QString, QString> plain;
    for (const json::Object& block : storedBlocks()) plain[doc::blockId(block)] = blocks::plainTextOf(block);
    const std::vector<std::pair<QString, QString>> expected = {
        {"p", "abcdefghijklmnox"},  // the inline formula as its source
        {"p2", ""},
        {"h", "Head h"},
        {"h6", "Deep"},
        {"q", "quote"},
        {"c", "1) x\n  y $A"},
        {"c2", ""},
        {"a", "f.pdf"},
        {"m", "a^2"},
        {"d", "graph TD"},
        {"r", "Note"},
        {"cv", ""},
        {"ink", ""},
        {"img", ""},
        {"cap", "Fig"},
        {"hr", ""},
        {"e", "Plan"},
        {"li", "u"},
        {"td", "t"},
        {"tb", "x\t\ny\tz"},
        {"co", "T\nB"},
    };
    for (const auto& [id, text] : expected) EXPECT_EQ(plain.at(id), text) << id.toStdString();

    const auto of = [](const QByteArray& json) { return blocks::plainTextOf(parseObject(json)); };
    EXPECT_EQ(of(R"({"id":"x","type":"canvas","content":{"canvas_data":{"nodes":[{"id":"1","text":"idea"},{"id":"2"},{"id":"3","text":"plan"}]}}})"),
              "idea\nplan");
    EXPECT_EQ(of(R"({"id":"x","type":"image","content":{"url":"att://i","alt":"A cat"},"attrs":{}})"), "A cat");
    EXPECT_EQ(of(QStringLiteral(R"({"id":"x","type":"paragraph","content":{"text":"a\u2061b\u2061\u200B","spans":[]}})").toUtf8()), "ab");
    EXPECT_EQ(of(R"({"id":"x","type":"unknown","content":{"text":"t"}})"), "");
    EXPECT_EQ(of(R"({"id":"x","content":{"text":"t"}})"), "");
}

// Paragraphs go to the first kind that claims them, in the writer's order of rules.
TEST(BlockKindRegistry, ParagraphRolesAreClaimedInTheWritersOrder) {
    auto para = [](const QString& text, QVariantMap meta) {
        if (!meta.contains(kit::meta::blockType)) meta.insert(kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(kit::blocktype::paragraph)));
        return kit::ParagraphNode::create("n", kit::AttributedText(text), meta);
    };
    const std::vector<std::tuple<QString, QVariantMap, QString>> cases = {
        {"x", {}, "paragraph"},
        {"\u2022 item", {}, "paragraph"},  // the plain paragraph writes a legacy prefix as a list item
        {"x", HeadingMeta{2}.metadata(), "heading"},
        {"x", [] { QVariantMap m = HeadingMeta{2}.metadata(); m.insert(CodeBlockMeta{}.metadata()); return m; }(), "heading"},
        {"1) x", CodeBlockMeta{}.metadata(), "code_block"},
        {"x", MathBlockMeta{}.metadata(), "math_block"},
        {"x", EmbedMeta{"T"}.metadata(), "embed"},
        {"x", [] { QVariantMap m = QuoteMeta{}.metadata(); m.insert(EmbedMeta{"T"}.metadata()); return m; }(), "blockquote"},
        {"\u200B", CanvasMeta{}.metadata(), "canvas"},
        {"x", RuleMeta{}.metadata(), "hr"},
    };
    for (const auto& [text, meta, type] : cases) {
        const kit::NodePtr node = para(text, meta);
        const BlockKind* kind = blocks::kindOf(*node);
        ASSERT_TRUE(kind) << type.toStdString();
        EXPECT_EQ(kind->type, type);
    }
    const auto writtenAsList = serializeNodeToBlock(*para("\u2022 item", {}), DocumentSideTables());
    EXPECT_EQ(doc::blockType(*writtenAsList), "list_item");
}

namespace {

// A stored draft of the given blocks (id to block JSON, in root order); older: without the
// "inline_math" member of the drafts our writer makes.
json::Object draftOfBlocks(const std::vector<std::pair<QString, QByteArray>>& blocks, bool older) {
    json::Object all;
    json::Array root;
    for (const auto& [id, block] : blocks) {
        all[id.toStdString()] = parseObject(block);
        root.push_back(json::str(id));
    }
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(all);
    if (!older) doc["inline_math"] = "spans";
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["doc"] = std::move(doc);
    return draft;
}

}  // namespace

// Each kind's cleanup through the registry: a stored loose or legacy form in, the canonical
// blocks out (one JSON text a line; "*" stands for an id the read makes), for every kind.
TEST(BlockKindRegistry, EveryKindCleansItsStoredFormsIntoCanonicalBlocks) {
    struct Case {
        bool older;
        QByteArray stored;  // the block "b"
        QByteArray before;  // a block "img" read first, when there is one
        QStringList expected;
    };
    const QByteArray image = R"({"type":"image","content":{"resource_id":"i"}})";
    const QString imageOut =
        R"({"id":"img","type":"image","content":{"resource_id":"i","url":"att://i","alt":""},"attrs":{}})";
    const std::vector<Case> cases = {
        {true,
         R"({"type":"paragraph","content":{"text":"a $x$ b","spans":[]},"attrs":{"align":"left"}})",
         {},
         {R"({"id":"b","type":"paragraph","content":{"text":"a x b","spans":[{"kind":"math_inline","start":2,"end":2}]}})"}},
        {true,
         R"({"type":"heading","attrs":{"level":1,"align":"left"},"content":{"text":"## Plan","spans":[]}})",
         {},
         {R"({"id":"b","type":"heading","attrs":{"level":2},"content":{"text":"Plan","spans":[]}})"}},
        {false,
         R"({"type":"blockquote","content":{"text":"","spans":[]},"attrs":{"align":"center"}})",
         {},
         {R"({"id":"b","type":"blockquote","content":{"text":"\u200b","spans":[]},"attrs":{"align":"center"}})"}},
        {true,
         R"({"type":"code_block","content":{"text":"echo $A $B","spans":[{"kind":"bold","start":0,"end":1}]},"attrs":{"language":" py "}})",
         {},
         {R"({"id":"b","type":"code_block","content":{"text":"echo $A $B","spans":[]},"attrs":{"language":"py"}})"}},
        {false,
         R"({"type":"code_block","content":{"text":"\u200b","spans":[]}})",
         {},
         {R"({"id":"b","type":"code_block","content":{"text":"","spans":[]},"attrs":{}})"}},
        {false,
         R"({"type":"asset","content":{"text":"","spans":[]},"attrs":{"resource_id":"r","size_bytes":12.7,"x":1}})",
         {},
         {R"({"id":"b","type":"asset","content":{"text":"\u200b","spans":[]},"attrs":{"resource_id":"r","mime":"","size_bytes":12}})"}},
        {true,
         R"({"type":"math_block","content":{"text":"$a$","spans":[]},"attrs":{"x":1}})",
         {},
         {R"({"id":"b","type":"math_block","content":{"text":"$a$","spans":[]},"attrs":{}})"}},
        {false,
         R"({"type":"diagram","content":{"text":"g","spans":[]},"attrs":{"renderWidth":600.9,"align":"center","displayWidth":"wide"}})",
         {},
         {R"({"id":"b","type":"diagram","content":{"text":"g","spans":[]},"attrs":{"language":"mermaid","renderWidth":600}})"}},
        {false,
         R"({"type":"ref_block","content":{"text":"","spans":[]},"attrs":{"target_title":"T","ref_id":7,"ref_mode":"embed"}})",
         {},
         {R"({"id":"b","type":"ref_block","content":{"text":"\u200b","spans":[]},"attrs":{"ref_mode":"embed","target_title":"T"}})"}},
        {false,
         R"({"type":"canvas","content":{"canvas_data":{"nodes":[]},"x":1},"attrs":{"y":1}})",
         {},
         {R"({"id":"b","type":"canvas","content":{"canvas_data":{"nodes":[]}}})"}},
        {false,
         R"({"type":"ink_canvas","content":{"x":1},"attrs":{"width":640,"bg":"lines","stray":true}})",
         {},
         {R"({"id":"b","type":"ink_canvas","content":{},"attrs":{"width":640.0,"height":1500.0,"paper_style":"line","line_style":"solid","line_height":28.0,"stroke_count":0,"layer_count":1,"active_layer_id":0}})"}},
        {false,
         R"({"type":"image","content":{"url":"attachment://a%20b","alt":"Fig"},"attrs":{"width":null,"align":"right"}})",
         {},
         {R"({"id":"b","type":"image","content":{"resource_id":"a b","url":"att://a%20b","alt":""},"attrs":{"align":"right"}})",
          R"({"id":"*","type":"image_caption","content":{"text":"Fig","spans":[]},"attrs":{"for_node_id":"b"}})"}},
        {false,
         R"({"type":"image_caption","content":{"text":"Fig","spans":[{"kind":"bold","start":0,"end":2}]},"attrs":{"for_node_id":"zz"}})",
         {},
         {R"({"id":"b","type":"paragraph","content":{"text":"Fig","spans":[{"kind":"bold","start":0,"end":2}]}})"}},
        {false,
         R"({"type":"image_caption","content":{"text":"Fig","spans":[]},"attrs":{"for_node_id":"img","x":1}})",
         image,
         {imageOut,
          R"({"id":"b","type":"image_caption","content":{"text":"Fig","spans":[]},"attrs":{"for_node_id":"img"}})"}},
        {false,
         R"({"type":"hr","content":{"text":"---"},"attrs":{"x":1}})",
         {},
         {R"({"id":"b","type":"hr","content":{},"attrs":{}})"}},
        {false,
         R"({"type":"embed","content":{"text":"x"},"attrs":{"target":"Plan","y":1}})",
         {},
         {R"({"id":"b","type":"embed","attrs":{"target":"Plan"},"content":{}})"}},
        // An embed naming no note is kept as stored (under the id the root names it by).
        {false, R"({"type":"embed","content":{},"attrs":{}})", image, {imageOut, R"({"type":"embed","content":{},"attrs":{},"id":"b"})"}},
        {false,
         R"({"type":"list_item","attrs":{"list_type":"bullet","number":7,"indent":-3,"start_number":4},"content":{"text":"u","spans":[]}})",
         {},
         {R"({"id":"b","type":"list_item","attrs":{"list_type":"unordered","number":1,"indent":0,"start_number":4},"content":{"text":"u","spans":[]}})"}},
        {false,
         R"({"type":"todo_item","attrs":{"checked":"yes","indent":2,"dueDateMs":5},"content":{"text":"t","spans":[]}})",
         {},
         {R"({"id":"b","type":"todo_item","attrs":{"checked":false,"indent":2,"dueDateMs":5},"content":{"text":"t","spans":[]}})"}},
        {false,
         R"({"type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"x"}]]},"attrs":{"blockType":"table","mergedCells":null,"cellAligns":{}}})",
         {},
         {R"({"id":"b","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"x","spans":[]},{"text":"","spans":[]}]]},"attrs":{"cellAligns":{}}})"}},
        {false,
         R"({"type":"collapsible","content":{"title":{"text":"T"}},"attrs":{"expanded":1}})",
         {},
         {R"({"id":"b","type":"collapsible","content":{"title":{"text":"T","spans":[]},"body":{"text":"","spans":[]}},"attrs":{"expanded":false}})"}},
    };
    std::set<QString> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        std::vector<std::pair<QString, QByteArray>> stored;
        if (!c.before.isEmpty()) stored.emplace_back("img", c.before);
        stored.emplace_back("b", c.stored);
        const json::Object draft = draftOfBlocks(stored, c.older);
        covered.insert(doc::blockType(draft.at("doc").at("blocks").at("b").get_object()));
        doc::NodeIdSource ids;
        const auto blocks = rich::readDraftBlocks(draft, ids);
        ASSERT_TRUE(blocks);
        QStringList got, want;
        for (const json::Object& b : *blocks) got << json::write(b);
        for (std::size_t i = 0; i < std::size_t(c.expected.size()); ++i) {
            json::Object e = parseObject(c.expected[qsizetype(i)].toUtf8());
            if (doc::blockId(e) == "*" && i < blocks->size()) e["id"] = json::str(doc::blockId((*blocks)[i]));
            want << json::write(e);
        }
        EXPECT_EQ(got, want);
    }
    for (const BlockKind* kind : blocks::all()) {
        EXPECT_TRUE(kind->clean) << kind->type.toStdString();
        EXPECT_TRUE(covered.count(kind->type)) << kind->type.toStdString();
    }
}

// A canonical block is its own cleanup: the fixture's blocks, each through its kind in
// root order (a caption after its image).
TEST(BlockKindRegistry, CanonicalBlocksCleanIntoThemselves) {
    doc::NodeIdSource ids;
    DraftCleanup cleanup{ids};
    std::vector<json::Object> out;
    for (const json::Object& block : storedBlocks()) {
        SCOPED_TRACE(doc::blockId(block).toStdString());
        const BlockKind* kind = blocks::kindOf(block);
        ASSERT_TRUE(kind && kind->clean);
        const std::size_t before = out.size();
        kind->clean(BlockParts(block), cleanup, out);
        EXPECT_FALSE(cleanup.stop);
        ASSERT_EQ(out.size(), before + 1);
        EXPECT_EQ(json::write(out.back()), json::write(block));
    }
}

// The fuzz script runs the block reader target once a kind from this list, which must
// name the registry's kinds.
TEST(BlockKindRegistry, FuzzListNamesEveryKind) {
    QFile list(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/../fuzz/block_kinds.list"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QStringList listed;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#')) listed << QString::fromUtf8(line.trimmed());
    QStringList registered;
    for (const BlockKind* kind : blocks::all()) registered << kind->type;
    EXPECT_EQ(listed, registered);
}
