// Fragments: cut out of a selection, inserted at a position, and their JSON form
// read back defensively.

#include <gtest/gtest.h>

#include "core/editor/model/fragment.h"
#include "editor_model_fixture.h"
#include "utils/errors.h"

using namespace skerrow;
using namespace skerrow::kit;
using namespace skerrow::kit::test;

namespace {

// A program block, as a table would be.
class TableBlock : public BlockNode {
public:
    explicit TableBlock(const QString& id) : BlockNode(id, {}) {}
    QString blockName() const override { return "table"; }
    QString plainText() const override { return "a\tb"; }

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<TableBlock>(*this); }
};

QString fragmentSummary(const std::vector<NodePtr>& nodes) {
    QStringList parts;
    for (const auto& n : nodes) parts << nodeSummary(*n);
    return parts.join(" / ");
}

}  // namespace

TEST(FragmentTest, InsertingAtEveryKindOfPosition) {
    struct Case {
        const char* doc;
        const char* at;
        const char* fragment;
        const char* expected;
        const char* expectedSelection;  // the inserted content
    };
    const Case cases[] = {
        {"P:abcd", "0:2", "P:xy", "P:abxycd", "0:2..0:4"},
        {"P:abcd", "0:2", "P:x / L1:y", "P:abx / P:ycd", "0:2..1:1"},
        {"P:abcd", "0:2", "P:x / T:mid / P:y", "P:abx / T:mid / P:ycd", "0:2..2:1"},
        // An empty half takes the kind of what fills it.
        {"P:abcd", "0:0", "O:x / P:y", "O:x / P:yabcd", "0:0..1:1"},
        {"L:abcd", "0:4", "P:x / T:y", "L:abcdx / T:y", "0:4..1:1"},
        // Blocks in text: the text splits around them, no empty halves left behind.
        {"P:abcd", "0:2", "R", "P:ab / R / P:cd", "1:up..1:down"},
        {"P:abcd", "0:0", "R", "R / P:abcd", "0:up..0:down"},
        {"P:abcd", "0:4", "I / R", "P:abcd / I / R", "1:up..2:down"},
        // On a block's edges the nodes go before or after it, kinds kept.
        {"R", "0:down", "P:x / L:y", "R / P:x / L:y", "1:0..2:1"},
        {"R", "0:up", "T:x", "T:x / R", "0:0..0:1"},
    };
    for (const auto& c : cases) {
        ModelFixture f(c.doc);
        const auto nodes = docFromSpec(c.fragment);
        f.editor.execute(InsertFragmentRequest{positionFromSummary(f.doc, c.at), nodes, true});
        EXPECT_EQ(f.summary(), QString(c.expected)) << c.doc << " + " << c.fragment;
        EXPECT_EQ(f.selection(), QString(c.expectedSelection)) << c.doc << " + " << c.fragment;
        // Fresh ids: the same fragment can go in twice.
        const int before = f.doc.nodeCount();
        f.editor.execute(InsertFragmentRequest{f.doc.beginningOf(f.doc.nodeAt(0)), nodes});
        EXPECT_GE(f.doc.nodeCount(), before + int(nodes.size()) - 1) << c.doc << " + " << c.fragment;
    }
    ModelFixture f("P:a");
    EXPECT_THROW(f.editor.execute(InsertFragmentRequest{DocumentPosition::text("gone", 0), docFromSpec("P:x")}), AppError);
    EXPECT_THROW(f.editor.execute(InsertFragmentRequest{DocumentPosition::text("n0", 0), {nullptr}}), AppError);
    EXPECT_EQ(f.summary(), "P:a");
}

TEST(FragmentTest, JsonRoundTripKeepsKindsFormatsAndPlaceholders) {
    AttributedText t(QStringLiteral("see x\uFFFC here"));
    t.addAttribution(Attribution::named("bold"), 0, 2);
    t.addAttribution(Attribution::link("https://example.com"), 4, 4);
    t.addAttribution(Attribution::textColor("#ff0000"), 0, 1);
    t.addAttribution(Attribution::highlight("#ffff00"), 7, 8);
    t.addAttribution(Attribution::fontSize(1.5), 9, 10);
    t.addAttribution(Attribution::mathInline("x^2"), 5, 5);
    t.addAttribution(Attribution::wikiLink("Other note"), 7, 10);
    t.addAttribution(Attribution::custom("mark", "42"), 1, 3);
    t.setPlaceholder(5, Placeholder{"math", "x^2"});
    const std::vector<NodePtr> nodes{
        ParagraphNode::create("p", t, {{meta::blockType, QVariant::fromValue(Attribution::named("header2"))},
                                       {meta::textAlign, "center"}}),
        ListItemNode::create("l", ListType::ordered, AttributedText("item"), 3),
        TaskNode::create("t", true, AttributedText("done"), 1),
        ImageNode::create("i", "file:///pic.png", "a picture", {{"width", 320.0}}),
        HorizontalRuleNode::create("r"),
        std::make_shared<TableBlock>("tb"),
    };
    const auto back = fragmentFromJson(fragmentToJson(nodes));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 6u);
    EXPECT_EQ(fragmentSummary(*back), "H2:see x\uFFFC here / O3:item / X1:done / I / R / P:a\tb");
    EXPECT_EQ(*(*back)[0]->text(), t);
    EXPECT_EQ((*back)[0]->metadataValue(meta::textAlign).toString(), "center");
    EXPECT_EQ((*back)[3]->metadataValue("width").toDouble(), 320.0);
    EXPECT_EQ(static_cast<const ImageNode&>(*(*back)[3]).altText(), "a picture");
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_NE((*back)[i]->id(), nodes[i]->id());

    // Wiki syntax stamps: each instance gets a new stamp, shared where the copy shared it.
    AttributedText w("[[a]] [[b]]");
    const Attribution s1 = Attribution::wikiSyntax(), s2 = Attribution::wikiSyntax();
    w.addAttribution(s1, 0, 1);
    w.addAttribution(s1, 3, 4);
    w.addAttribution(s2, 6, 7);
    const auto copy = fragmentFromJson(fragmentToJson({ParagraphNode::create("w", w)}));
    ASSERT_TRUE(copy);
    const auto& spans = (*copy)[0]->text()->spans();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].attribution, spans[1].attribution);
    EXPECT_NE(spans[0].attribution, spans[2].attribution);
    EXPECT_NE(spans[0].attribution, s1);
}

TEST(FragmentTest, HostileJsonIsRefusedOrTamed) {
    const char* refused[] = {
        "",
        "not json",
        "[]",
        "{\"version\":2,\"nodes\":[{\"kind\":\"paragraph\"}]}",
        "{\"version\":1}",
        "{\"version\":1,\"nodes\":[]}",
        "{\"version\":1,\"nodes\":{}}",
        "{\"version\":1,\"nodes\":[{\"kind\":\"spaceship\"}]}",
        "{\"version\":1,\"nodes\":[{\"kind\":\"paragraph\",\"text\":{\"text\":5}}]}",
        "{\"version\":1,\"nodes\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
    };
    for (const char* json : refused) EXPECT_FALSE(fragmentFromJson(QByteArray(json))) << json;

    QByteArray many = "{\"version\":1,\"nodes\":[";
    for (int i = 0; i <= kMaxFragmentNodes; ++i) many += i ? ",{\"kind\":\"horizontalRule\"}" : "{\"kind\":\"horizontalRule\"}";
    many += "]}";
    EXPECT_FALSE(fragmentFromJson(many));

    // Parts that make no sense are dropped; the rest of the content stays.
    const auto tamed = fragmentFromJson(
        "{\"version\":1,\"nodes\":[{\"kind\":\"listItem\",\"indent\":99,\"text\":{\"text\":\"abc\",\"spans\":["
        "{\"attribution\":{\"kind\":\"named\",\"id\":\"bold\"},\"start\":1,\"end\":500},"
        "{\"attribution\":{\"kind\":\"named\",\"id\":\"bold\"},\"start\":-3,\"end\":1},"
        "{\"attribution\":{\"kind\":\"textColor\",\"id\":\"text_color\",\"payload\":\"#f00\"},\"start\":0,\"end\":2},"
        "{\"attribution\":{\"kind\":\"textColor\",\"id\":\"text_color\",\"payload\":\"#00f\"},\"start\":1,\"end\":1},"
        "{\"attribution\":{\"kind\":\"fontSize\",\"id\":\"font_size\",\"scale\":1e300},\"start\":0,\"end\":0},"
        "{\"attribution\":{\"kind\":\"teleport\",\"id\":\"x\"},\"start\":0,\"end\":0},"
        "{\"attribution\":{\"kind\":\"named\",\"id\":\"italics\"},\"start\":0,\"end\":0}],"
        "\"placeholders\":[{\"at\":1,\"kind\":\"math\",\"payload\":\"x\"},{\"at\":77,\"kind\":\"math\"}]}},"
        "{\"kind\":\"paragraph\",\"metadata\":{\"blockType\":7,\"textAlign\":\"left\",\"nested\":{\"a\":1}}}]}");
    ASSERT_TRUE(tamed);
    ASSERT_EQ(tamed->size(), 2u);
    const NodePtr& item = (*tamed)[0];
    EXPECT_EQ(item->indent(), 8);
    const AttributedText& text = *item->text();
    EXPECT_EQ(text.text(), "abc");
    EXPECT_TRUE(text.placeholders().empty());
    // Only the well-formed, non-conflicting spans: red over 0..2 and italics on 0.
    EXPECT_TRUE(text.coversFully(Attribution::textColor("#f00"), 0, 2));
    EXPECT_FALSE(text.carries([](const Attribution& a) { return a.payload() == "#00f"; }));
    EXPECT_FALSE(text.carries([](const Attribution& a) { return a.isNamed("bold"); }));
    EXPECT_TRUE(text.hasAttributionAt(0, Attribution::named("italics")));
    EXPECT_FALSE(text.carries([](const Attribution& a) { return a.kind() == AttributionKind::fontSize; }));
    const NodePtr& para = (*tamed)[1];
    EXPECT_EQ(para->blockType(), blocktype::paragraph);  // the default, not the number
    EXPECT_EQ(para->metadataValue(meta::textAlign).toString(), "left");
    EXPECT_FALSE(para->metadata().contains("nested"));
}

TEST(FragmentTest, SelectionToFragmentCutsTextAndKeepsWholeBlocks) {
    ModelFixture f("P:one / R / T:two / I / P:three");
    f.doc.insertNode(2, std::make_shared<TableBlock>("tb"));
    EXPECT_EQ(fragmentSummary(selectionToFragment(f.doc, {positionFromSummary(f.doc, "0:1"),
                                                          positionFromSummary(f.doc, "5:2")})),
              "P:ne / R / B / T:two / I / P:th");
    // A block whose edge the range only touches stays out.
    EXPECT_EQ(fragmentSummary(selectionToFragment(f.doc, {positionFromSummary(f.doc, "1:down"),
                                                          positionFromSummary(f.doc, "4:up")})),
              "B / T:two");
    EXPECT_TRUE(selectionToFragment(f.doc, DocumentSelection::collapsed(positionFromSummary(f.doc, "0:1"))).empty());
}
