// The editor's style sheet: heading spacing by level metadata or full-width prefix,
// ruled-paper spacing, code, table-line and formula paragraphs, the inline styler's
// order of precedence, the selection colour and the sheet's cache.

#include "widgets/rich_doc_editor/editor_style_sheet.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/document.h"
#include "qstring_printer.h"
#include "utils/color_utils.h"

#include <gtest/gtest.h>

#include <array>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

struct Sheet {
    explicit Sheet(bool lined = false) : lined(std::make_shared<bool>(lined)) {
        in.runtimeSize = 20;
        in.lineHeight = 1.5;
        in.fontColorHex = "#202020";
        in.paperColorHex = "#ffffff";
        live.lined = [l = this->lined] { return *l; };
        live.paperColorHex = [] { return QStringLiteral("#ffffff"); };
        live.fontColorHex = [] { return QStringLiteral("#202020"); };
        live.rulePitch = [] { return 0.0; };  // the base line is size x line height: 30
        sheet = buildEditorStyleSheet(in, live, QColor(0x10, 0x60, 0xc0));
    }
    k::StyleProps resolve(const k::NodePtr& n) {
        k::Document d({n});
        return sheet.resolve(d, *n);
    }
    EditorStyleInputs in;
    EditorStyleLive live;
    std::shared_ptr<bool> lined;
    k::StyleSheet sheet;
};

k::NodePtr para(const QString& text, QVariantMap meta = {}) {
    return k::ParagraphNode::create(k::newNodeId(), k::AttributedText(text), meta.isEmpty() ? QVariantMap{} : meta);
}

k::NodePtr withNamed(const QString& text, const QString& name, int start, int end) {
    k::AttributedText t(text);
    t.addAttribution(k::Attribution::named(name), start, end);
    return k::ParagraphNode::create(k::newNodeId(), t);
}

}  // namespace

TEST(EditorStyleSheet, HeadingSpacingByMetadataOrFullWidthPrefix) {
    const double B = 30;
    const QString fw = QString(QChar(0xFF03));
    struct Case {
        QString text;
        QVariant level;  // none: no metadata
        double top, topLined;
        bool heading;
    };
    const Case cases[] = {
        {fw + fw + " Two", {}, 2 * B, 3 * B, true},           // level 2 from the prefix
        {"## Two", {}, 0, 0, false},                           // ASCII signs do not count
        {fw + " One", QVariant(9), 2 * B, 3 * B, true},        // a level outside 1..6: the prefix decides
        {fw + " One", QVariant("x"), 2 * B, 3 * B, true},      // not a number either
        {fw + " One", QVariant(3), B, B, true},                // a level in range wins
        {"plain", QVariant(5), B, B, true},
        {fw + fw + fw + fw + fw + fw + " Six", {}, B, B, true},
    };
    for (const Case& c : cases) {
        QVariantMap meta;
        if (c.level.isValid()) meta.insert(key::qvHeadingLevel, c.level);
        const k::NodePtr n = para(c.text, meta);
        Sheet plain, lined(true);
        const k::StyleProps p = plain.resolve(n), l = lined.resolve(n);
        if (!c.heading) {
            EXPECT_NEAR(p.padding.t(), 20 * 0.375, 1e-9) << c.text.toStdString();
            continue;
        }
        EXPECT_NEAR(p.padding.t(), c.top, 1e-9) << c.text.toStdString();
        EXPECT_NEAR(p.padding.b(), 0.5 * B, 1e-9) << c.text.toStdString();
        EXPECT_NEAR(l.padding.t(), c.topLined, 1e-9) << c.text.toStdString();
        EXPECT_NEAR(l.padding.b(), 0, 1e-9) << c.text.toStdString();
    }
}

TEST(EditorStyleSheet, RuledPaperSpacing) {
    Sheet s(true);
    const double B = 30;
    EXPECT_EQ(s.resolve(para("text")).padding.t(), 0);
    EXPECT_EQ(s.resolve(k::ListItemNode::create("l", k::ListType::unordered, k::AttributedText("item"))).padding.t(), 0);
    EXPECT_EQ(s.resolve(k::TaskNode::create("t", false, k::AttributedText("task"))).padding.t(), 0);
    EXPECT_EQ(s.resolve(para("```js", {{key::qvBlockType, "code_block"}})).padding.t(), 0);
    const k::StyleProps quote = s.resolve(withNamed("quoted", noteattr::blockquote, 0, 5));
    EXPECT_EQ(quote.padding.t(), B);
    EXPECT_EQ(quote.padding.b(), B);
    // Off ruled paper the same blocks are spaced by the size.
    *s.lined = false;
    EXPECT_NEAR(s.resolve(para("text")).padding.t(), 20 * 0.375, 1e-9);
    EXPECT_NEAR(s.resolve(k::TaskNode::create("t", false, k::AttributedText("task"))).padding.t(), 20 * 0.125, 1e-9);
    EXPECT_EQ(s.resolve(withNamed("quoted", noteattr::blockquote, 0, 5)).padding.b(), 1.5 * B);
    // Paragraphs fill the column whatever the kit's defaults say.
    EXPECT_EQ(s.resolve(para("text")).maxWidth, 0);
    EXPECT_EQ(s.resolve(para("text")).padding.l(), 0);
}

TEST(EditorStyleSheet, CodeTableLineFormulaAndRuleParagraphs) {
    Sheet s;
    const QColor T(0x20, 0x20, 0x20);
    const k::StyleProps fence = s.resolve(para("  ```python"));
    EXPECT_TRUE(fence.textStyle.monospace);
    EXPECT_NEAR(fence.textStyle.fontPixelSize, 19, 1e-9);
    EXPECT_NEAR(fence.backgroundColor.alphaF(), 0.1, 0.01);
    EXPECT_EQ(fence.backgroundColor.rgb(), T.rgb());
    EXPECT_EQ(fence.padding.l(), 16);

    const k::StyleProps row = s.resolve(para("| a | --- |"));
    EXPECT_TRUE(row.textStyle.monospace);
    EXPECT_NEAR(row.backgroundColor.alphaF(), 0.03, 0.01);
    EXPECT_EQ(row.padding.l(), 12);
    // A code block that starts with "|" is code, not a table line.
    EXPECT_EQ(s.resolve(withNamed("| a |", noteattr::codeBlock, 0, 4)).padding.l(), 16);

    const k::StyleProps fenceLine = s.resolve(withNamed("$$", noteattr::latexBlock, 0, 1));
    const k::StyleProps formula = s.resolve(withNamed("x^2", noteattr::latexBlock, 0, 2));
    EXPECT_NEAR(fenceLine.textStyle.color.alphaF(), 0.6, 0.01);
    EXPECT_NEAR(formula.textStyle.color.alphaF(), 1.0, 0.01);

    // "hr_line" on the first character draws the rule line; only later on, the thin underline.
    const k::StyleProps rule = s.resolve(withNamed("---", noteattr::hrLine, 0, 2));
    EXPECT_EQ(rule.minHeight, 2.0);
    EXPECT_FALSE(rule.textStyle.underline);
    const k::StyleProps thin = s.resolve(withNamed("a---", noteattr::hrLine, 1, 3));
    EXPECT_TRUE(thin.textStyle.underline);
    EXPECT_EQ(thin.minHeight, 30);
    EXPECT_EQ(thin.textStyle.color.alpha(), 0);

    EXPECT_EQ(s.resolve(para("caption", {{key::qvBlockType, "image_caption"}})).padding.t(), 0);
}

// Only the old stored mark "qvBlockType": "table" takes the table rule (no padding of its
// own; on a paragraph the body rule then sets the top), on a paragraph or on a table node
// whose stored attrs kept it; the table node the reader makes now is padded as a block.
TEST(EditorStyleSheet, TheOldTableMarkTakesTheTableRule) {
    Sheet s;
    const QVariantMap mark{{key::qvBlockType, "table"}};
    struct Case {
        k::NodePtr node;
        bool marked;
        std::array<double, 4> padding;  // left, top, right, bottom
    };
    const std::vector<Case> cases = {
        {para("a | b", mark), true, {0, 7.5, 0, 0}},
        {para("a | b"), false, {0, 7.5, 0, 4}},
        {para("a", {{key::qvBlockType, "hr"}}), false, {0, 7.5, 0, 4}},
        {QVTableNode::create("t1", {{k::AttributedText("a")}}, {}, mark), true, {0, 0, 0, 0}},
        {QVTableNode::create("t2", {{k::AttributedText("a")}}), false, {24, 4, 24, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node->id().toStdString());
        EXPECT_EQ(TableMeta::carriesLegacyMark(*c.node), c.marked);
        const k::Padding p = s.resolve(c.node).padding;
        EXPECT_EQ((std::array<double, 4>{p.l(), p.t(), p.r(), p.b()}), c.padding);
    }
}

TEST(EditorStyleSheet, InlineStylerPrecedence) {
    Sheet s;
    const k::TextStyle base = baseParagraphStyle(s.in);
    const auto style = [&](std::initializer_list<k::Attribution> attrs) {
        return s.sheet.inlineStyler(k::AttributionSet(attrs), base);
    };
    // A formula stays transparent whatever colour it carries.
    EXPECT_EQ(style({k::Attribution::named(noteattr::mathInline), k::Attribution::textColor("#ff0000")}).color.alpha(), 0);
    // Wiki links: the link colour at weight 500; a colour of their own wins.
    const k::TextStyle wiki = style({k::Attribution::wikiLink("Note")});
    EXPECT_EQ(wiki.color, QColor(0x10, 0x60, 0xc0));
    EXPECT_EQ(wiki.weight, QFont::Medium);
    EXPECT_TRUE(wiki.underline);
    EXPECT_EQ(style({k::Attribution::wikiLink("Note"), k::Attribution::textColor("#00ff00")}).color, QColor(0, 0xff, 0));
    // Both scripts: 0.65 of 0.65.
    EXPECT_NEAR(style({k::Attribution::named(k::attr::superscript), k::Attribution::named(k::attr::subscript)}).shiftedPixelSize,
                20 * 0.65 * 0.65, 1e-9);
    EXPECT_NEAR(style({k::Attribution::named(k::attr::superscript)}).shiftedPixelSize, 20 * 0.65, 1e-9);
    // A size scale multiplies the heading's size, not the body's.
    EXPECT_NEAR(style({k::Attribution::named(noteattr::headingBody(1)), k::Attribution::fontSize(1.5)}).fontPixelSize, 20 * 2.0 * 1.5,
                1e-9);
    const k::TextStyle h2 = style({k::Attribution::named(noteattr::headingBody(2))});
    EXPECT_NEAR(h2.fontPixelSize, 30, 1e-9);
    EXPECT_EQ(h2.weight, 700);
    EXPECT_NEAR(h2.letterSpacing, -0.3, 1e-9);
    EXPECT_NEAR(style({k::Attribution::named(noteattr::headingBody(6))}).letterSpacing, 2.0, 1e-9);
    // A highlight is adapted to the paper.
    const QColor yellow(0xff, 0xeb, 0x3b);
    EXPECT_EQ(style({k::Attribution::highlight("#FFEB3B")}).background, QVadaptiveHighlightBg(yellow, Qt::white));
    const k::TextStyle code = style({k::Attribution::named(k::attr::inlineCode)});
    EXPECT_TRUE(code.monospace);
    EXPECT_NEAR(code.background.alphaF(), 0.08, 0.01);
}

TEST(EditorStyleSheet, BaseStyleColoursAndCache) {
    EditorStyleInputs in;
    in.fontFamily = "   ";
    in.fontColorHex = "not a colour";
    const k::TextStyle base = baseParagraphStyle(in);
    EXPECT_EQ(base.fontFamily, k::TextStyle().fontFamily);  // blank: the kit's default family
    EXPECT_EQ(base.color, QColor(Qt::black));
    EXPECT_TRUE(base.ligatures);
    in.ligature = false;
    EXPECT_FALSE(baseParagraphStyle(in).ligatures);
    EXPECT_EQ(baseParagraphStyle(in).font().styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping);

    struct Case {
        const char* paper;
        const char* font;
        QColor ink;
        double alpha;
    };
    const Case cases[] = {{"#ffffff", "", Qt::black, 0.24},     {"#101010", "", Qt::white, 0.4},
                          {"", "#336699", QColor(0x33, 0x66, 0x99), 0.4},  // no paper counts as black for the opacity
                          {"#ffffff", "#ff0000", Qt::red, 0.24}};
    for (const Case& c : cases) {
        const QColor sel = selectionColorFor(c.paper, c.font);
        EXPECT_EQ(sel.rgb(), c.ink.rgb()) << c.paper << c.font;
        EXPECT_NEAR(sel.alphaF(), c.alpha, 0.01) << c.paper << c.font;
    }
    EXPECT_EQ(headingSizeForLevel(2, 10), 18);
    EXPECT_EQ(headingSizeForLevel(6, 10), 10);
    EXPECT_EQ(baseTextAlign("center"), Qt::AlignHCenter);
    EXPECT_EQ(baseTextAlign("middle"), Qt::AlignLeft);

    EditorStyleSheetCache cache;
    EditorStyleLive live;
    EditorStyleInputs keys;
    cache.get(keys, live, Qt::blue);
    cache.get(keys, live, Qt::blue);
    EXPECT_EQ(cache.builds(), 1);
    keys.ligature = false;
    cache.get(keys, live, Qt::blue);
    keys.runtimeSize = 18;
    cache.get(keys, live, Qt::blue);
    EXPECT_EQ(cache.builds(), 3);
}
