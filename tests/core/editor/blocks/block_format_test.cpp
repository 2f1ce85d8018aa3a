// Editor nodes and stored blocks: the block writer's rules, the node reader, a round
// trip of every block type and span kind, text styles and list numbering.

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/list_numbering.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/editor.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

QVariant named(const QString& id) { return QVariant::fromValue(k::Attribution::named(id)); }

k::AttributedText text(const QString& s, std::initializer_list<std::tuple<k::Attribution, int, int>> spans = {}) {
    k::AttributedText t(s);
    for (const auto& [a, from, to] : spans) EXPECT_TRUE(t.addAttribution(a, from, to));
    return t;
}

k::NodePtr para(const QString& id, const k::AttributedText& t, QVariantMap meta = {}) {
    if (!meta.contains(k::meta::blockType)) meta.insert(k::meta::blockType, named(k::blocktype::paragraph));
    return k::ParagraphNode::create(id, t, meta);
}

json::Object write(const k::NodePtr& n, const DocumentSideTables& side = {}) {
    auto b = serializeNodeToBlock(*n, side);
    EXPECT_TRUE(b.has_value());
    return b.value_or(json::Object());
}

QString keys(const json::Object& o) {
    QStringList out;
    for (const auto& m : o) out << QString::fromUtf8(m.key().data(), qsizetype(m.key().size()));
    return out.join(',');
}

doc::FormatText textOf(const json::Object& b) { return doc::textFromJson(doc::objectMember(b, "content")); }
json::Object attrsOf(const json::Object& b) {
    const json::Object* a = doc::objectMember(b, "attrs");
    return a ? *a : json::Object();
}

class BlockFormat : public ::testing::Test {
protected:
    DocumentSideTables side;
};

}  // namespace

TEST_F(BlockFormat, ParagraphAttrsAndHiddenCharacters) {
    json::Object b = write(para("p", text("")));
    EXPECT_EQ(keys(b), "id,type,content");
    EXPECT_EQ(json::write(b.at("content")), R"({"text":"","spans":[]})");
    EXPECT_EQ(json::write(write(para("p", text("x"), {{k::meta::textAlign, "center"}})).at("attrs")), R"({"align":"center"})");
    EXPECT_FALSE(write(para("p", text("x"), {{k::meta::textAlign, "left"}})).contains("attrs"));

    EXPECT_EQ(textOf(write(para("p", text("abc", {{k::Attribution::named("hr_line"), 0, 2}})))).text, "");

    // A bold wiki link whose brackets are hidden: the title alone, bold over it.
    const k::Attribution syntax = sharedWikiSyntaxAttribution();
    const doc::FormatText wiki = textOf(write(para(
        "p", text("[[Plan]]", {{syntax, 0, 1}, {syntax, 6, 7}, {k::Attribution::named(k::attr::bold), 0, 7},
                               {k::Attribution::wikiLink("Plan"), 2, 5}}))));
    EXPECT_EQ(wiki.text, "Plan");
    ASSERT_EQ(wiki.spans.size(), 2u);
    EXPECT_EQ(wiki.spans[0].kind, "bold");
    EXPECT_EQ(wiki.spans[0].end, 3);
    EXPECT_EQ(wiki.spans[1].kind, "wiki");
}

TEST_F(BlockFormat, RuleOrderTable) {
    struct Case {
        k::NodePtr node;
        QString type;
        QString text;
    } cases[] = {
        {para("a", text("T", {{k::Attribution::named("h2_body"), 0, 0}, {k::Attribution::named("h4_body"), 0, 0}})), "heading", "T"},
        {para("b", text("T", {{k::Attribution::named("h3_body"), 0, 0}}), {{"qvHeadingLevel", 5}}), "heading", "T"},
        {para("c", text("T"), {{"qvHeadingLevel", 2.0}}), "heading", "T"},
        {para("d", text("\u2610 x", {{k::Attribution::named("todo_checked"), 0, 2}})), "todo_item", "\u2610 x"},
        {para("e", text("  \u2022 word")), "list_item", "word"},
        {para("f", text("3)  word")), "paragraph", "3)  word"},  // "N) " is text: only "1. " makes a list
        // Block types come before the legacy prefixes: a code block reading "1) " stays code.
        {para("g", text("1) step"), {{"qvBlockType", "code_block"}}), "code_block", "1) step"},
        {para("h", text("1) x"), {{"qvBlockType", "math_block"}}), "math_block", "1) x"},
        {para("i", text("\u200B"), {{k::meta::blockType, named("code_block")}}), "code_block", ""},
        {para("j", text("q"), {{k::meta::blockType, named("blockquote")}}), "blockquote", "q"},
        {para("k", text("![[P]]"), {{"embedTarget", "P"}}), "embed", ""},
        {para("l", text("\u200B"), {{"qvBlockType", "hr"}}), "hr", ""},
    };
    for (const Case& c : cases) {
        const json::Object b = write(c.node);
        EXPECT_EQ(doc::blockType(b), c.type) << c.node->id().toStdString();
        EXPECT_EQ(textOf(b).text, c.text) << c.node->id().toStdString();
    }
    EXPECT_EQ(json::getInt(attrsOf(write(cases[0].node)), "level"), 2);
    EXPECT_EQ(json::getInt(attrsOf(write(cases[1].node)), "level"), 3);
    EXPECT_TRUE(json::getBool(attrsOf(write(cases[3].node)), "checked"));
    EXPECT_EQ(json::getInt(attrsOf(write(cases[4].node)), "indent"), 1);
    EXPECT_EQ(keys(write(cases[0].node)), "id,type,attrs,content");

    EXPECT_FALSE(serializeNodeToBlock(*k::HorizontalRuleNode::create("r"), side));
    EXPECT_FALSE(serializeNodeToBlock(*para(kNoteHeaderNodeId, text("h")), side));
}

// A list or task block's indent is always stored as an integer level, also for the paragraphs
// that are written as list and task blocks; a text indent that older versions stored reads as 0.
TEST_F(BlockFormat, ListIndentIsStoredAsAnIntegerAndAStoredTextReadsAsZero) {
    struct Case {
        k::NodePtr node;
        QString type;
        std::int64_t indent;
    } cases[] = {
        {para("c", text("\u2022 item")), "list_item", 0},
        {para("b", text("    \u2022 item")), "list_item", 2},
        {para("d", text("\t\u2022 item")), "list_item", 1},
        {para("e", text("  \u2611 done")), "todo_item", 1},
        {para("f", text("x", {{k::Attribution::named("list_ol"), 0, 0}})), "list_item", 0},
        {para("g", text("x", {{k::Attribution::named("list_ul"), 0, 0}})), "list_item", 0},
        {para("h", text("x", {{k::Attribution::named("todo_unchecked"), 0, 0}})), "todo_item", 0},
    };
    for (const Case& c : cases) {
        const json::Object b = write(c.node);
        EXPECT_EQ(doc::blockType(b), c.type) << c.node->id().toStdString();
        const json::Object attrs = attrsOf(b);
        ASSERT_TRUE(attrs.contains("indent")) << c.node->id().toStdString();
        EXPECT_EQ(json::integerValue(attrs.at("indent")), std::optional<std::int64_t>(c.indent)) << c.node->id().toStdString();
    }
    // The prefix's indent still reaches Markdown.
    EXPECT_EQ(blocks::writeMarkdown({write(cases[1].node)}), "    - item\n");

    // Stored by an older version: the editor and the canonical reader both read a level 0.
    const json::Object stored = json::parseObject(QStringLiteral(
        R"({"payload_kind":"blocks_v1_sub","doc":{"root":["ol","ul","td"],"blocks":{)"
        R"("ol":{"id":"ol","type":"list_item","attrs":{"list_type":"ordered","number":2,"indent":""},"content":{"text":"o","spans":[]}},)"
        R"("ul":{"id":"ul","type":"list_item","attrs":{"list_type":"unordered","indent":"  "},"content":{"text":"u","spans":[]}},)"
        R"("td":{"id":"td","type":"todo_item","attrs":{"checked":false,"indent":""},"content":{"text":"t","spans":[]}}}}})"));
    doc::NodeIdSource ids;
    const auto nodes = nodesFromDraft(stored, ids, side);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 3u);
    EXPECT_EQ((*nodes)[0]->kind(), k::NodeKind::listItem);
    EXPECT_EQ((*nodes)[1]->kind(), k::NodeKind::listItem);
    EXPECT_EQ((*nodes)[2]->kind(), k::NodeKind::task);
    for (const k::NodePtr& n : *nodes) {
        EXPECT_EQ(n->indent(), 0) << n->id().toStdString();
        EXPECT_EQ(json::integerValue(attrsOf(write(n)).at("indent")), std::optional<std::int64_t>(0)) << n->id().toStdString();
    }
    const auto canonical = rich::readDraftBlocks(stored, ids);
    ASSERT_TRUE(canonical);
    ASSERT_EQ(canonical->size(), 3u);
    for (const json::Object& b : *canonical)
        EXPECT_EQ(json::integerValue(attrsOf(b).at("indent")), std::optional<std::int64_t>(0)) << doc::blockId(b).toStdString();
}

TEST_F(BlockFormat, CleanedTextAndFormulas) {
    const json::Object task = write(k::TaskNode::create("t", false, text("\u2066a\u2066", {{k::Attribution::named(k::attr::bold), 0, 2}})));
    EXPECT_EQ(textOf(task).text, "a");
    ASSERT_EQ(textOf(task).spans.size(), 1u);
    EXPECT_EQ(textOf(task).spans[0].end, 0);

    k::AttributedText formula("a\uFFFCb");
    formula.setPlaceholder(1, k::Placeholder{kMathPlaceholderKind, "x^2"});
    EXPECT_TRUE(formula.addAttribution(k::Attribution::mathInline("x^2"), 1, 1));
    const json::Object p = write(para("p", formula));
    EXPECT_EQ(json::write(p.at("content")),
              R"({"text":"a￼b","spans":[{"kind":"math_inline_new","data":{"latex":"x^2"},"start":1,"end":1},)"
              R"({"kind":"math_inline_new","start":1,"end":1,"data":{"latex":"x^2"}}]})");
}

TEST_F(BlockFormat, ImagesTablesAndCollapsibles) {
    const json::Object img = write(k::ImageNode::create("i", "att://a%2Fb", "alt", {{"width", 320.0}}));
    EXPECT_EQ(json::write(img), R"({"id":"i","type":"image","content":{"resource_id":"a/b","url":"att://a%2Fb","alt":"alt"},"attrs":{"width":320.0}})");

    QVTableNode::Rows rows{{text("a"), text("b")}, {text("c"), text("")}};
    const json::Object bare = write(QVTableNode::create("t", rows, {{"", ""}, {"", "img"}}));
    EXPECT_FALSE(bare.contains("attrs"));
    const auto& cell = bare.at("content").at("cells").get_array()[1].get_array()[1].get_object();
    EXPECT_EQ(keys(cell), "text,spans,type,resource_id");
    const json::Object withMeta = write(QVTableNode::create("t", rows, {}, {{"columnWidths", QVariant::fromValue(json::Value(json::Array{100, 200}))},
                                                                         {"blockType", named("x")},
                                                                         {"cellColors", QVariantMap{{"0,0", "#FFF"}}}}));
    EXPECT_EQ(keys(attrsOf(withMeta)), "columnWidths,cellColors");

    const json::Object details = write(QVCollapsibleBlockNode::create("c", text("T"), text("B"), true));
    EXPECT_EQ(json::write(details), R"({"id":"c","type":"collapsible","content":{"title":{"text":"T","spans":[]},"body":{"text":"B","spans":[]}},"attrs":{"expanded":true}})");

    const json::Object diagram = write(para("d", text("graph"), {{"qvBlockType", "diagram"}, {"diagramAlign", "center"}}));
    EXPECT_EQ(json::write(diagram.at("attrs")), R"({"language":"mermaid"})");
}

// Every block type and span kind survives node -> block -> node -> block unchanged.
TEST_F(BlockFormat, RoundTripOfEveryBlockTypeAndSpanKind) {
    const QString draft = QStringLiteral(R"({"payload_kind":"blocks_v1_sub","doc":{"inline_math":"spans","root":[)"
                                         R"("p","h","q","c","a","m","d","r","cv","ink","img","cap","hr","e","li","ol","td","tb","co"],"blocks":{)"
                                         R"("p":{"id":"p","type":"paragraph","content":{"text":"abcdefghijklmno￼","spans":[)"
                                         R"({"kind":"bold","start":0,"end":0},{"kind":"italic","start":1,"end":1},{"kind":"underline","start":2,"end":2},)"
                                         R"({"kind":"strike","start":3,"end":3},{"kind":"superscript","start":4,"end":4},{"kind":"subscript","start":5,"end":5},)"
                                         R"({"kind":"code","start":6,"end":6},{"kind":"math_inline","start":7,"end":7},)"
                                         R"({"kind":"math_inline_new","data":{"latex":"y"},"start":8,"end":8},)"
                                         R"({"kind":"math_inline_new","start":15,"end":15,"data":{"latex":"x"}},)"
                                         R"({"kind":"link","data":{"url":"https://e.com"},"start":9,"end":9},{"kind":"wiki","data":{"target":"W"},"start":10,"end":10},)"
                                         R"({"kind":"highlight","data":{"color":"#FFEB3B"},"start":11,"end":11},{"kind":"text_color","data":{"color":"#F44336"},"start":12,"end":12},)"
                                         R"({"kind":"font_size","data":{"scale":1.5},"start":13,"end":13}]},"attrs":{"align":"center"}},)"
                                         R"("h":{"id":"h","type":"heading","attrs":{"level":3,"align":"right"},"content":{"text":"Head ￼","spans":[{"kind":"bold","start":0,"end":3},{"kind":"math_inline_new","start":5,"end":5,"data":{"latex":"h"}}]}},)"
                                         R"("q":{"id":"q","type":"blockquote","content":{"text":"quote","spans":[]}},)"
                                         R"("c":{"id":"c","type":"code_block","content":{"text":"1) x","spans":[]},"attrs":{"language":"py"}},)"
                                         R"("a":{"id":"a","type":"asset","content":{"text":"f.pdf","spans":[]},"attrs":{"resource_id":"r","mime":"application/pdf","size_bytes":12}},)"
                                         R"("m":{"id":"m","type":"math_block","content":{"text":"a^2","spans":[]},"attrs":{}},)"
                                         R"("d":{"id":"d","type":"diagram","content":{"text":"graph TD","spans":[]},"attrs":{"language":"mermaid","options":{"theme":"dark"},"displayWidth":300.5,"renderWidth":600,"align":"left"}},)"
                                         R"("r":{"id":"r","type":"ref_block","content":{"text":"Note","spans":[]},"attrs":{"ref_id":"x","ref_mode":"embed","target_note_id":"n","target_block_id":"b","ref_preview":"full","target_title":"Note"}},)"
                                         R"("cv":{"id":"cv","type":"canvas","content":{"canvas_data":{"nodes":[],"edges":[]}}},)"
                                         R"("ink":{"id":"ink","type":"ink_canvas","content":{},"attrs":{"width":800.0,"height":600.0,"paper_style":"dotgrid","line_style":"solid","line_height":28.0,"stroke_count":3,"layer_count":1,"active_layer_id":0}},)"
                                         R"("img":{"id":"img","type":"image","content":{"resource_id":"i","url":"att://i","alt":""},"attrs":{"width":200,"align":"center"}},)"
                                         R"("cap":{"id":"cap","type":"image_caption","content":{"text":"Fig","spans":[]},"attrs":{"for_node_id":"img"}},)"
                                         R"("hr":{"id":"hr","type":"hr","content":{},"attrs":{}},)"
                                         R"("e":{"id":"e","type":"embed","attrs":{"target":"Plan"},"content":{}},)"
                                         R"("li":{"id":"li","type":"list_item","attrs":{"list_type":"unordered","number":1,"indent":2},"content":{"text":"u","spans":[]}},)"
                                         R"("ol":{"id":"ol","type":"list_item","attrs":{"list_type":"ordered","number":1,"indent":0,"start_number":4},"content":{"text":"o","spans":[]}},)"
                                         R"("td":{"id":"td","type":"todo_item","attrs":{"checked":true,"indent":1,"dueDateMs":1700000000000,"reminderMinutesBefore":10},"content":{"text":"t","spans":[]}},)"
                                         R"("tb":{"id":"tb","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"x","spans":[{"kind":"bold","start":0,"end":0}]},{"text":"","spans":[],"type":"asset","resource_id":"ci"}]]},"attrs":{"columnWidths":[1,2],"cellAligns":{"0,0":"center"}}},)"
                                         R"("co":{"id":"co","type":"collapsible","content":{"title":{"text":"T","spans":[]},"body":{"text":"B","spans":[{"kind":"italic","start":0,"end":0}]}},"attrs":{"expanded":false}}}}})");
    doc::NodeIdSource ids;
    const json::Object draftMap = json::parseObject(draft);
    const auto canonical = rich::readDraftBlocks(draftMap, ids);
    ASSERT_TRUE(canonical);
    const auto nodes = nodesFromDraft(draftMap, ids, side);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), canonical->size());
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const json::Object again = write((*nodes)[i], side);
        EXPECT_EQ(json::write(again), json::write((*canonical)[i])) << i;
        // The stored input itself comes back unchanged.
        const QString id = doc::blockId(again);
        EXPECT_EQ(json::write(again), json::write(draftMap.at("doc").at("blocks").at(id.toStdString()))) << id.toStdString();
    }
    // Reading put the side tables back.
    EXPECT_EQ(side.listStartNumber("ol"), 4);
    EXPECT_EQ(side.taskReminder("td"), (TaskReminderData{1700000000000, 10}));
}

TEST_F(BlockFormat, MarkdownThroughNodesMatchesTheEnginePath) {
    const QString md = "---\ntitle: t\n---\n# Title\n![w](https://x.y/p.png \"T\")\nText with **bold**, [link](https://x.y) and $x$.\n- a\n  - b\n1. one\n- [x] done\n> q\n"
                       "| a | b |\n| --- | --- |\n| 1 | 2 |\n```js\ncode\n```\n$$\nm\n$$\n![cap](att://i)\n***\n<details>\n<summary>S</summary>\n\nbody\n</details>\n";
    doc::NodeIdSource ids;
    const auto blocks = markdown::readMarkdown(md, ids);
    std::vector<json::Object> viaNodes;
    for (const k::NodePtr& n : nodesFromBlocks(blocks, side))
        if (auto b = serializeNodeToBlock(*n, side)) viaNodes.push_back(std::move(*b));
    ASSERT_EQ(viaNodes.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(json::write(viaNodes[i]), json::write(blocks[i])) << i;
    const QString written = blocks::writeMarkdown(viaNodes);
    EXPECT_EQ(written, blocks::writeMarkdown(blocks.objects()));
    EXPECT_EQ(written, "---\ntitle: t\n---\n\n# Title\n![](https://x.y/p.png \"T\")\n*w*\nText with **bold**, [link](https://x.y) and $x$.\n- a\n  - b\n"
                       "1. one\n- [x] done\n> q\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\n```js\ncode\n```\n\n$$\nm\n$$\n\n![](qv://asset/i)\n*cap*\n***\n\n"
                       "<details>\n<summary>S</summary>\n\nbody\n\n</details>\n");
}

TEST_F(BlockFormat, ReaderSpanRules) {
    // A formula span on ordinary characters is an attribution; at U+FFFC an object.
    const k::AttributedText t = attributedTextFromFormat(
        {"ab\uFFFC", {{"math_inline_new", 0, 1, json::Object{{"latex", "z"}}, true}, {"math_inline_new", 2, 2, json::Object{{"latex", "q"}}, false}}});
    ASSERT_EQ(t.placeholders().size(), 1u);
    EXPECT_EQ(t.placeholders().at(2).payload, "q");
    EXPECT_TRUE(t.hasAttributionAt(0, k::Attribution::mathInline("z")));
    EXPECT_FALSE(t.hasAttributionAt(2, k::Attribution::mathInline("q")));

    k::AttributedText reduced("abcdef");
    applyReducedSpans(reduced, {{"bold", -5, 1000, {}, true}, {"code", 0, 1, {}, true}, {"italic", 4, 2, {}, true}});
    ASSERT_EQ(reduced.spans().size(), 1u);
    EXPECT_EQ(reduced.spans()[0].end, 5);
}

TEST(TextStyles, AttributionEqualityAndPalettes) {
    EXPECT_EQ(k::Attribution::fontSize(1.5), k::Attribution::fontSize(1.5));
    EXPECT_NE(k::Attribution::fontSize(1.5), k::Attribution::fontSize(1.25));
    EXPECT_NE(k::Attribution::textColor("#F44336"), k::Attribution::textColor("#f44336"));
    EXPECT_NE(k::Attribution::textColor("#F44336"), k::Attribution::highlight("#F44336"));
    EXPECT_EQ(k::Attribution::wikiLink("A"), k::Attribution::wikiLink("A"));
    EXPECT_NE(k::Attribution::wikiSyntax(), k::Attribution::wikiSyntax());
    EXPECT_EQ(getTextColorName("#f44336"), "red");
    EXPECT_EQ(getTextColorName("#F44336"), "red");
    EXPECT_FALSE(getTextColorName("F44336"));
    EXPECT_EQ(getHighlightColorName("#ffeb3b"), "yellow");
    EXPECT_FALSE(getHighlightColorName("#FFEB3B00"));
    EXPECT_EQ(textColorPalette().size(), 16u);
    EXPECT_EQ(highlightPalette().size(), 16u);

    // Two runs of colours that differ in case stay two runs.
    k::AttributedText t("ab");
    t.addAttribution(k::Attribution::textColor("#F44336"), 0, 0);
    t.addAttribution(k::Attribution::textColor("#f44336"), 1, 1);
    EXPECT_EQ(t.spans().size(), 2u);
    EXPECT_TRUE(isHiddenAttribution(k::Attribution::named("hr_line")));
    EXPECT_TRUE(isHiddenAttribution(k::Attribution::wikiSyntax()));
    EXPECT_FALSE(isHiddenAttribution(k::Attribution::named(k::attr::bold)));
}

TEST(TextStyles, ParseColorHexNeverRaises) {
    EXPECT_EQ(parseColorHex("#4CAF50")->alpha(), 255);
    EXPECT_EQ(parseColorHex("#804CAF50")->alpha(), 128);
    EXPECT_EQ(parseColorHex("4CAF50"), parseColorHex("#4CAF50"));
    EXPECT_EQ(parseColorHex("#FFF")->alpha(), 0);
    EXPECT_FALSE(parseColorHex("red"));
    EXPECT_FALSE(parseColorHex(""));
    EXPECT_FALSE(parseColorHex("#123456789"));
}

TEST(ListNumbering, OrdinalsAndBreaks) {
    DocumentSideTables side;
    auto ol = [](const QString& id, int indent = 0, QVariantMap meta = {}) {
        return k::ListItemNode::create(id, k::ListType::ordered, k::AttributedText("x"), indent, meta);
    };
    auto ul = [](const QString& id, int indent = 0) { return k::ListItemNode::create(id, k::ListType::unordered, k::AttributedText("x"), indent); };
    auto ordinals = [&side](const k::Document& d, ListBreakBehavior b = ListBreakBehavior::headingOnly) {
        std::vector<int> out;
        for (const auto& n : d.nodes())
            if (n->kind() == k::NodeKind::listItem && static_cast<const k::ListItemNode&>(*n).listType() == k::ListType::ordered)
                out.push_back(computeOrderedOrdinalForDisplay(n->id(), d, side, n->indent(), numeralStyleOf(*n), b));
        return out;
    };
    {
        k::Document d({ol("a"), ol("b"), ol("c")});
        EXPECT_EQ(ordinals(d), (std::vector<int>{1, 2, 3}));
        side.setListStartNumber("a", 5);
        EXPECT_EQ(ordinals(d), (std::vector<int>{5, 6, 7}));
        side.setListStartNumber("a", std::nullopt);
        side.setListStartNumber("b", 10);
        EXPECT_EQ(ordinals(d), (std::vector<int>{1, 10, 11}));
        side.setListStartNumber("b", 0);  // never an error: plain decimals
        EXPECT_EQ(ordinals(d), (std::vector<int>{1, 0, 1}));
        // Start numbers past every int are shown held within nine digits; counting on never overflows.
        side.setListStartNumber("b", std::numeric_limits<qint64>::max());
        EXPECT_EQ(ordinals(d), (std::vector<int>{1, 1'000'000'000, 1'000'000'001}));
        side.setListStartNumber("b", std::numeric_limits<int>::max());
        EXPECT_EQ(ordinals(d), (std::vector<int>{1, 1'000'000'000, 1'000'000'001}));
        side.setListStartNumber("b", std::numeric_limits<qint64>::min());
        EXPECT_EQ(ordinals(d), (std::vector<int>{1, -1'000'000'000, -999'999'999}));
        side.setListStartNumber("b", std::nullopt);
    }
    EXPECT_EQ(ordinals(k::Document({ol("a"), ol("n", 1), ol("b")})), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(ordinals(k::Document({ol("a"), ul("u"), ol("b")})), (std::vector<int>{1, 2}));
    EXPECT_EQ(ordinals(k::Document({ol("a", 1), ul("u", 0), ol("b", 1)})), (std::vector<int>{1, 1}));
    EXPECT_EQ(ordinals(k::Document({ol("a"), ol("b", 0, {{"numeralStyle", "lowerRoman"}})})), (std::vector<int>{1, 1}));
    const auto plain = k::ParagraphNode::create("p", k::AttributedText("t"));
    const auto heading = k::ParagraphNode::create("h", k::AttributedText("t"), {{k::meta::blockType, named("header2")}});
    const auto code = k::ParagraphNode::create("c", k::AttributedText("t"), {{k::meta::blockType, named("code_block")}});
    EXPECT_EQ(ordinals(k::Document({ol("a"), plain, ol("b")})), (std::vector<int>{1, 2}));
    EXPECT_EQ(ordinals(k::Document({ol("a"), heading, ol("b")})), (std::vector<int>{1, 1}));
    EXPECT_EQ(ordinals(k::Document({ol("a"), code, ol("b")}), ListBreakBehavior::blockLevelOnly), (std::vector<int>{1, 1}));
    EXPECT_EQ(ordinals(k::Document({ol("a"), QVTableNode::create("t", {{k::AttributedText("x")}}), ol("b")}), ListBreakBehavior::blockLevelOnly),
              (std::vector<int>{1, 1}));
    EXPECT_EQ(ordinals(k::Document({ol("a"), plain, ol("b")}), ListBreakBehavior::anyNonList), (std::vector<int>{1, 1}));
    // The note format's own headings and rules end a run under every behaviour, as the
    // kit's heading and rule block types do; so does the kit's rule node.
    const auto noteHeading = k::ParagraphNode::create("nh", k::AttributedText("t"), {{"qvHeadingLevel", 2}});
    const auto noteRule = k::ParagraphNode::create("nr", k::AttributedText("---"), {{"qvBlockType", "hr"}});
    const auto kitRule = k::HorizontalRuleNode::create("kr");
    for (const k::NodePtr& breaker : std::vector<k::NodePtr>{noteHeading, noteRule, kitRule})
        for (auto b : {ListBreakBehavior::headingOnly, ListBreakBehavior::blockLevelOnly, ListBreakBehavior::anyNonList})
            EXPECT_EQ(ordinals(k::Document({ol("a"), ol("a2"), breaker, ol("b")}), b), (std::vector<int>{1, 2, 1}))
                << breaker->id().toStdString() << " " << int(b);

    k::Document outline({ol("a"), ol("b"), ol("c"), ol("d", 1), ol("e", 1), ol("f", 2)});
    EXPECT_EQ(computeAncestorOrdinals(2, outline, side, "f"), (std::vector<int>{3, 2}));
    recordListItemOverrides(outline, side, *outline.nodeById("f"), OrderedListHierarchyStyle::outline, ListBreakBehavior::headingOnly);
    EXPECT_EQ(side.listItemOverrides("f"), (QVListItemOverrides{1, std::nullopt, {3, 2}}));
    // The same id turned into a paragraph: its entry goes.
    recordListItemOverrides(outline, side, *k::ParagraphNode::create("f", k::AttributedText("t")), OrderedListHierarchyStyle::outline,
                            ListBreakBehavior::headingOnly);
    EXPECT_FALSE(side.listItemOverrides("f"));
    k::Document bullets({plain, ul("x", 2), ul("y", 3), ul("z", 2)});
    EXPECT_EQ(computeRelativeUnorderedIndent(2, bullets, "x"), 0);
    EXPECT_EQ(computeRelativeUnorderedIndent(3, bullets, "y"), 1);
    EXPECT_EQ(computeRelativeUnorderedIndent(2, bullets, "z"), 0);
    EXPECT_FALSE(side.taskReminder("nothing"));
}

TEST(ListNumbering, NumeralTexts) {
    using S = OrderedListHierarchyStyle;
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::simple, 0, 1, NumeralStyle::arabic), "1.");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::simple, 1, 1, NumeralStyle::lowerAlpha), "a)");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::simple, 2, 1, NumeralStyle::arabic), "(1)");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::simple, 0, 0, NumeralStyle::upperRoman), "0.");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::simple, 0, -3, NumeralStyle::lowerAlpha), "-3.");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::academic, 2, 4, NumeralStyle::arabic), "iv.");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::chinese, 0, 1, NumeralStyle::arabic), "一、");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::chinese, 1, 21, NumeralStyle::arabic), "（二十一）");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({}, S::chinese, 0, 100, NumeralStyle::arabic), "100、");
    EXPECT_EQ(hierarchicalNumeralWithSuffix({1, 2}, S::outline, 2, 3, NumeralStyle::arabic), "1.2.3.");
    EXPECT_EQ(chineseNumeral(10), "十");
    EXPECT_EQ(chineseNumeral(15), "十五");
    EXPECT_EQ(romanNumeral(4000, true), "4000");
    EXPECT_EQ(orderedListStyleFromSetting("outline"), S::outline);
    EXPECT_EQ(listBreakBehaviorFromSetting("bogus"), ListBreakBehavior::headingOnly);
}

// A stored draft of every block kind, read into nodes and assembled again, gives the
// draft the fixture holds, byte for byte.
TEST_F(BlockFormat, FixtureDraftOfEveryKindComesBackByteForByte) {
    const QString dir = QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/document/");
    const QString input = QString::fromUtf8(test::readFile(dir + "every_block_kind.draft.json"));
    const QString expected = QString::fromUtf8(test::readFile(dir + "every_block_kind.expected.json")).trimmed();
    ScopedManualClock clock;
    doc::NodeIdSource ids;
    const auto nodes = nodesFromDraftJson(input, ids, side);
    ASSERT_TRUE(nodes);
    const k::Document document(*nodes);
    DraftAssembler assembler(side);
    const auto draft = assembler.assemble(document, true);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->text, expected);
}

// Each block kind's accessor reads back what it writes, and names only its own kind.
TEST(BlockKinds, AccessorsReadBackWhatTheyWrite) {
    auto node = [](const QVariantMap& meta) { return k::ParagraphNode::create("n", k::AttributedText("x"), meta); };
    const auto code = node(CodeBlockMeta{" py "}.metadata());
    EXPECT_TRUE(CodeBlockMeta::marks(*code));
    EXPECT_EQ(CodeBlockMeta::read(*code).language, "py");
    const auto asset = node(AssetBlockMeta{"r", "text/plain", 12}.metadata());
    EXPECT_TRUE(AssetBlockMeta::marks(*asset));
    EXPECT_FALSE(CodeBlockMeta::marks(*asset));
    EXPECT_EQ(AssetBlockMeta::read(*asset).sizeBytes, 12);
    DiagramMeta d;
    d.options = json::Object{{"theme", "dark"}};
    d.displayWidth = 300.5;
    d.renderWidth = 600;
    d.align = "left";
    const DiagramMeta back = DiagramMeta::read(*node(d.metadata()));
    EXPECT_EQ(back.language, "mermaid");
    EXPECT_EQ(json::write(*back.options), R"({"theme":"dark"})");
    EXPECT_EQ(back.displayWidth, 300.5);
    EXPECT_EQ(back.renderWidth, 600);
    EXPECT_EQ(back.align, "left");
    const auto ref = node(RefBlockMeta{{{"ref_id", "x"}, {"target_title", ""}}}.metadata());
    EXPECT_TRUE(RefBlockMeta::marks(*ref));
    EXPECT_EQ(RefBlockMeta::read(*ref).fields.size(), 2u);
    EXPECT_TRUE(MathBlockMeta::marks(*node(MathBlockMeta{}.metadata())));
    EXPECT_TRUE(RuleMeta::marks(*node(RuleMeta{}.metadata())));
    EXPECT_EQ(ImageCaptionMeta::read(*node(ImageCaptionMeta{"img"}.metadata())).forNodeId, "img");
    EXPECT_FALSE(CanvasMeta::read(*node(CanvasMeta{}.metadata())).data);
    EXPECT_EQ(json::write(InkCanvasMeta::read(*node(InkCanvasMeta{json::Object{{"width", 8}}}.metadata())).attrs), R"({"width":8})");
    EXPECT_EQ(EmbedMeta::read(*node(EmbedMeta{"Plan"}.metadata()))->target, "Plan");
    EXPECT_FALSE(EmbedMeta::read(*node({})));
    EXPECT_EQ(HeadingMeta::read(*node(HeadingMeta{3}.metadata()))->level, 3);
    EXPECT_FALSE(HeadingMeta::read(*node({{"qvHeadingLevel", "2"}})));  // a text is no level
}

// The note's header and footer are block nodes of their own that never reach a draft; the
// header keeps the caret at its upstream edge.
TEST(NoteHeaderFooter, NodesStayOutOfDraftsAndHoldTheCaretAtTheHeader) {
    NoteHeaderFields fields;
    fields.noteId = "note";
    fields.title = "Title";
    fields.tags = {"a", "b"};
    const auto header = NoteHeaderNode::create(fields);
    const auto footer = NoteFooterNode::create({{"x", "X", std::nullopt, std::nullopt, true}}, "note", {});
    const DocumentSideTables side;
    EXPECT_FALSE(serializeNodeToBlock(*header, side));
    EXPECT_FALSE(serializeNodeToBlock(*footer, side));

    // The header shows the hidden flag and the creation date: either makes another header.
    EXPECT_TRUE(header->contentEquals(*NoteHeaderNode::create(fields)));
    NoteHeaderFields hidden = fields;
    hidden.hidden = true;
    EXPECT_FALSE(header->contentEquals(*NoteHeaderNode::create(hidden)));
    NoteHeaderFields dated = fields;
    dated.createdAtMs = 5;
    EXPECT_FALSE(header->contentEquals(*NoteHeaderNode::create(dated)));
    NoteHeaderFields reordered = fields;
    reordered.tags = {"b", "a"};
    EXPECT_FALSE(header->contentEquals(*NoteHeaderNode::create(reordered)));
    EXPECT_FALSE(footer->contentEquals(*NoteFooterNode::create({}, "note", {})));

    k::Document d({header, k::ParagraphNode::create("p", k::AttributedText("body")), footer});
    k::Composer composer;
    k::Editor editor(d, composer);
    editor.execute(k::ChangeSelectionRequest{
        k::DocumentSelection{k::DocumentPosition::text("p", 2), k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::downstream)}});
    ASSERT_TRUE(composer.selection());
    EXPECT_EQ(*composer.selection(), k::DocumentSelection::collapsed(k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::upstream)));

    EXPECT_EQ(headerStyleFromId("academic"), HeaderStyle::academic);
    EXPECT_EQ(headerStyleFromId("Academic"), HeaderStyle::defaultStyle);
    EXPECT_FALSE(headerStyleFromId(""));
}

// A stored link is drawn only to an address that runs nothing; the others keep their text.
TEST_F(BlockFormat, StoredLinksAreDrawnOnlyToSafeAddresses) {
    struct Case {
        QString url;
        bool drawn;
    };
    const Case cases[] = {
        {"https://e.com", true},       {"http://e.com", true},         {"mailto:a@b.c", true},
        {"att://f.pdf", true},         {"qv://asset/x.png", true},     {"notes/other.md", true},
        {"file:///tmp/a.txt", true},   {"javascript:alert(1)", false}, {" JaVaScRiPt:alert(1)", false},
        {"java\tscript:alert(1)", false}, {"data:text/html,<b>x</b>", false}, {"vbscript:x", false},
    };
    for (const Case& c : cases) {
        json::Object span;
        span["kind"] = "link";
        span["start"] = 0;
        span["end"] = 1;
        json::Object data;
        data["url"] = json::str(c.url);
        span["data"] = std::move(data);
        json::Object draft = json::parseObject(QStringLiteral(
            R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph","content":{"text":"ab","spans":[]},"attrs":{}}}}})"));
        draft["doc"].as_object()["blocks"].as_object()["p"].as_object()["content"].as_object()["spans"].as_array().emplace_back(span);
        doc::NodeIdSource ids;
        const auto nodes = nodesFromDraft(draft, ids, side);
        ASSERT_TRUE(nodes);
        ASSERT_EQ(nodes->size(), 1u);
        const auto links = (*nodes)[0]->text()->spansWhere([](const k::Attribution& a) { return a.kind() == k::AttributionKind::link; });
        EXPECT_EQ(!links.empty(), c.drawn) << c.url.toStdString();
        EXPECT_EQ((*nodes)[0]->text()->text(), "ab");
    }
}
