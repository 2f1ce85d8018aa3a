// The note's block components in a running editor: rules, code blocks, quotes, italic
// spacing, scripts, attachment cards, captions, list items and tasks.

#include "core/editor/blocks/block_kinds.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "utils/color_utils.h"
#include "widgets/blocks/asset_caption_builders.h"
#include "widgets/blocks/block_icons.h"
#include "widgets/blocks/code_quote_builders.h"
#include "widgets/blocks/hr_builder.h"
#include "widgets/blocks/list_task_builders.h"
#include "widgets/blocks/own_block_kind.h"
#include "widgets/blocks/script_style_builder.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;

namespace {

json::Object attrs(std::initializer_list<std::pair<const char*, json::Value>> items) {
    json::Object o;
    for (const auto& [key, value] : items) o[key] = value;
    return o;
}

k::NodePtr para(const QString& text, QVariantMap meta = {}) {
    return k::ParagraphNode::create(QStringLiteral("p"), k::AttributedText(text), std::move(meta));
}

}  // namespace

// ---- rules ----

TEST(HorizontalRule, WhichParagraphsAreRules) {
    k::AttributedText marked(QString(QChar(0x200B)));
    marked.addAttribution(k::Attribution::named(noteattr::hrLine), 0, 0);
    k::AttributedText markedText(QStringLiteral("x"));
    markedText.addAttribution(k::Attribution::named(noteattr::hrLine), 0, 0);
    struct Case {
        k::NodePtr node;
        bool rule;
    } cases[] = {
        {para("---"), true},
        {para("- - -"), false},
        {para("--"), false},
        {para(" *** "), true},
        {para("_____"), true},
        {para("", {{"qvBlockType", "hr"}}), true},
        {para("words", {{"qvBlockType", "hr"}}), true},
        {para(""), false},
        {k::ParagraphNode::create("z", marked), false},  // a lone zero-width space counts as empty
        {k::ParagraphNode::create("m", markedText), true},
        {k::ListItemNode::create("l", k::ListType::unordered, k::AttributedText("---")), false},
        // What is typed in code, formulas and diagrams, and file names, stay literal.
        {para("---", CodeBlockMeta{}.metadata()), false},
        {para("***", MathBlockMeta{}.metadata()), false},
        {para("---", DiagramMeta{}.metadata()), false},
        {para("___", AssetBlockMeta{QStringLiteral("att://f"), {}, {}}.metadata()), false},
        {para("---", ImageCaptionMeta{QStringLiteral("i")}.metadata()), true},
    };
    for (const Case& c : cases) EXPECT_EQ(isRuleParagraph(*c.node), c.rule) << c.node->text()->text().toStdString();
}

// ---- blocks of their own ----

TEST(OwnBlocks, TheKindTheMetadataNamesNotTheText) {
    k::AttributedText codeLine(QStringLiteral("int x;"));
    codeLine.addAttribution(k::Attribution::named(noteattr::codeBlock), 0, 5);
    k::AttributedText ruleLine(QStringLiteral("x"));
    ruleLine.addAttribution(k::Attribution::named(noteattr::hrLine), 0, 0);
    const QVariantMap namedCode{{k::meta::blockType, QVariant::fromValue(k::Attribution::named(noteattr::codeBlock))}};
    struct Case {
        const char* what;
        k::NodePtr node;
        const BlockKind* kind;
    } cases[] = {
        {"code", para("x", CodeBlockMeta{QStringLiteral("cpp")}.metadata()), &codeBlockKind()},
        {"code by its block type alone", para("x", namedCode), &codeBlockKind()},
        {"attachment", para("f.pdf", AssetBlockMeta{QStringLiteral("r1"), {}, {}}.metadata()), &assetKind()},
        {"formula", para("x^2", MathBlockMeta{}.metadata()), &mathBlockKind()},
        {"diagram", para("a->b", DiagramMeta{}.metadata()), &diagramKind()},
        {"reference", para("Other", RefBlockMeta{{{QStringLiteral("target_title"), QStringLiteral("Other")}}}.metadata()), &refBlockKind()},
        {"whiteboard", para("", CanvasMeta{}.metadata()), &canvasKind()},
        {"ink", para("", InkCanvasMeta{}.metadata()), &inkCanvasKind()},
        {"caption", para("A cat", ImageCaptionMeta{QStringLiteral("i")}.metadata()), &imageCaptionKind()},
        {"rule", para("", RuleMeta{}.metadata()), &ruleKind()},
        {"plain", para("words"), nullptr},
        {"quote", para("q", {{k::meta::blockType, QVariant::fromValue(k::Attribution::named(k::blocktype::blockquote))}}), nullptr},
        // The writer takes these two as code and a rule; the editor keeps them plain lines.
        {"a fenced line under code_block", k::ParagraphNode::create("c", codeLine), nullptr},
        {"a line under hr_line", k::ParagraphNode::create("r", ruleLine), nullptr},
        {"a list item", k::ListItemNode::create("l", k::ListType::unordered, k::AttributedText("x"), 0, CodeBlockMeta{}.metadata()), nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(ownBlockKindOf(*c.node), c.kind) << c.what;
}

TEST(HorizontalRule, LineColourAndSpacing) {
    const QColor fallback(10, 20, 30);
    struct Case {
        QString ink;
        QColor base;
        double opacity;
    } cases[] = {
        {"#FFFFFF", Qt::white, 0.30},       // light ink on a dark page
        {"#000000", Qt::black, 0.55},       // dark ink on a white page
        {"FF112233", QColor(0x11, 0x22, 0x33), 0.55},
        {"#1234567", fallback, 0.55},       // seven digits: the theme's colour
        {"#GGHHII", fallback, 0.55},        // not hexadecimal
        {"", fallback, 0.55},
    };
    for (const Case& c : cases) {
        const QColor got = ruleLineColor(c.ink, fallback);
        EXPECT_EQ(got.rgb(), c.base.rgb()) << c.ink.toStdString();
        EXPECT_NEAR(got.alphaF(), c.opacity, 0.01) << c.ink.toStdString();
    }
    EXPECT_EQ(ruleSpacing(true, 30), 3);
    EXPECT_EQ(ruleSpacing(true, 20), 0);
    EXPECT_EQ(ruleSpacing(false, 20), 8);
}

TEST(HorizontalRule, TwoCaretStopsAndDeleteButton) {
    BlocksRig rig({block("a", "paragraph", "before"), block("r", "hr"), block("b", "paragraph", "after")});
    auto* rule = rig.component<HrComponent>("r");
    ASSERT_TRUE(rule);
    const int length = rig.editor->document().nodeById("r")->text()->length();
    const QSizeF size = rule->size();
    rig.click("r", QPointF(size.width() * 0.75, size.height() / 2));
    ASSERT_TRUE(rig.editor->composer().selection());
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text("r", length));
    rig.click("r", QPointF(size.width() * 0.25, size.height() / 2));
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text("r", 0));
    // Left from the start leaves the rule; right from the start goes to its end.
    EXPECT_FALSE(rule->moveLeft(k::TextPosition{0}, k::MoveUnit::character));
    EXPECT_EQ(rule->moveRight(k::TextPosition{0}, k::MoveUnit::character), k::NodePosition(k::TextPosition{length}));

    // Selected, it shows its close button; a press on it removes the rule, the caret going on.
    rig.editor->view().viewport()->repaint();
    rig.click("r", rig.component<HrComponent>("r")->closeButtonRect().center());
    EXPECT_EQ(rig.editor->document().indexOf("r"), -1);
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text("b", 0));
}

TEST(HorizontalRule, DeletingTheOnlyBlockLeavesAParagraph) {
    BlocksRig rig({block("r", "hr")});
    deleteRuleNode(rig.editor->kitEditor(), "r", "fresh");
    const auto body = rig.editor->bodyNodes();
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]->kind(), k::NodeKind::paragraph);
    EXPECT_EQ(rig.editor->composer().selection()->extent.nodeId, body[0]->id());
}

// ---- code blocks, quotes, italic spacing, scripts ----

TEST(CodeBlock, SurfaceChipAndPadding) {
    BlocksRig rig({block("c", "code_block", "x = 1", attrs({{"language", "py"}})), block("n", "code_block", "y", attrs({{"language", "  "}})),
                   block("p", "paragraph", "text")},
                  [](RichDocEditorConfig& c) { c.lined = true; });
    auto* code = rig.component<CodeBlockComponent>("c");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->language(), "py");
    EXPECT_TRUE(code->chipRect().isValid());
    EXPECT_FALSE(rig.component<CodeBlockComponent>("n")->chipRect().isValid());
    EXPECT_EQ(code->chipLabel(), QStringLiteral("PY"));
    // The chip sits 8 below the surface's top and 10 in from its right, 11 px text in 4 + 4.
    EXPECT_DOUBLE_EQ(code->chipRect().top() - code->surfaceRect().top(), 8);
    EXPECT_DOUBLE_EQ(code->surfaceRect().right() - code->chipRect().right(), 10);
    EXPECT_DOUBLE_EQ(code->chipRect().height(), 19);
    // On ruled paper the text sits one rule unit below the surface's top, 0.6 units in.
    const double unit = blockEnvironmentOf(*rig.editor)->ruleUnit();
    const QRectF caret = code->caretRect(k::TextPosition{0});
    EXPECT_NEAR(caret.top() - code->surfaceRect().top(), unit, 6.0);  // the line's own leading sits inside
    EXPECT_NEAR(caret.left() - code->surfaceRect().left(), unit * 0.6, 0.5);
    EXPECT_FALSE(rig.component<CodeBlockComponent>("p"));

    // A block that stops being code loses its surface at the next layout.
    const k::NodePtr now = rig.editor->document().nodeById("c");
    QVariantMap meta;
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::ParagraphNode::create("c", *now->text(), meta)});
    EXPECT_FALSE(rig.component<CodeBlockComponent>("c"));
}

TEST(Blockquote, OneStripeOverTheWholeQuote) {
    BlocksRig rig({block("q", "blockquote", QString(300, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")))});
    auto* quote = rig.component<BlockquoteComponent>("q");
    ASSERT_TRUE(quote);
    ASSERT_GT(quote->textLayout()->lineCount(), 1);
    EXPECT_EQ(quote->stripeRect().top(), 8);
    EXPECT_EQ(quote->stripeRect().bottom(), quote->size().height() - 8);
    EXPECT_EQ(quote->stripeRect().width(), 3);
}

TEST(ItalicSpacing, OnlyRunsThatMoreTextFollows) {
    const k::Attribution italics = k::Attribution::named(k::attr::italics);
    const k::Attribution mark = k::Attribution::named(kItalicTrailing);
    k::AttributedText middle(QStringLiteral("an italic word"));
    middle.addAttribution(italics, 3, 8);
    const auto spaced = addItalicBoundarySpacing(middle);
    ASSERT_TRUE(spaced);
    EXPECT_TRUE(spaced->hasAttributionAt(8, mark));
    EXPECT_FALSE(spaced->hasAttributionAt(7, mark));
    k::AttributedText atEnd(QStringLiteral("ends italic"));
    atEnd.addAttribution(italics, 5, 10);
    EXPECT_FALSE(addItalicBoundarySpacing(atEnd)->hasAttributionAt(10, mark));
    EXPECT_FALSE(addItalicBoundarySpacing(k::AttributedText(QStringLiteral("plain"))));
    EXPECT_FALSE(addItalicBoundarySpacing(k::AttributedText()));

    // In the editor the mark widens the last letter, and the stored text never carries it.
    json::Object content;
    content["text"] = "an italic word";
    content["spans"] = json::parse(R"([{"kind":"italic","start":3,"end":8}])");
    BlocksRig rig({block("p", "paragraph", {}, {}, content)});
    auto* text = rig.component<k::TextComponent>("p");
    ASSERT_TRUE(text);
    const double gap = text->caretRect(k::TextPosition{9}).left() - text->caretRect(k::TextPosition{8}).left();
    rig.editor->setParagraphText("p", QStringLiteral("an italic word"), false);
    EXPECT_FALSE(rig.editor->document().nodeById("p")->text()->hasAttributionAt(8, mark));
    k::TextStyle base;
    EXPECT_GT(gap, QFontMetricsF(base.font()).horizontalAdvance(QLatin1Char('c')) + 3);
}

TEST(Scripts, InkAndSizeOfTheNoteWhateverTheRunCarries) {
    const QColor ink(0x12, 0x34, 0x56);
    const k::InlineTextStyler styler = withScriptStyle(k::defaultInlineStyle, ink, 16);
    k::TextStyle heading;
    heading.fontPixelSize = 32;
    k::AttributionSet red;
    red.add(k::Attribution::named(k::attr::superscript));
    red.add(k::Attribution::textColor("#FF0000"));
    const k::TextStyle sup = styler(red, heading);
    EXPECT_EQ(sup.color, ink);
    EXPECT_EQ(sup.shift, k::VerticalShift::superscript);
    EXPECT_NEAR(sup.font().pixelSize(), 10, 0.5);  // 0.65 x 16, rounded to whole pixels
    k::AttributionSet plain;
    plain.add(k::Attribution::textColor("#FF0000"));
    EXPECT_EQ(styler(plain, heading).color, QColor("#FF0000"));
}

TEST(Scripts, AWrappedSpanIsDrawnOnEachOfItsLinesInAThreeDigitInk) {
    // A superscript over many words wraps; the kit lays each part out on its own line, in the ink.
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("raised ");
    json::Object content;
    content["text"] = json::str(text);
    content["spans"] = json::parse(QStringLiteral(R"([{"kind":"superscript","start":0,"end":%1}])").arg(text.size() - 1));
    BlocksRig rig({block("p", "paragraph", {}, {}, content)}, [](RichDocEditorConfig& c) { c.fontColorHex = QStringLiteral("#c00"); });
    auto* component = rig.component<k::TextComponent>("p");
    ASSERT_TRUE(component);
    EXPECT_GT(component->textLayout()->lineCount(), 1);
    QImage image(component->size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        component->paint(p, k::PaintContext{});
    }
    int redRows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor c = image.pixelColor(x, y); c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                ++redRows;
                break;
            }
    EXPECT_GT(redRows, 2 * 6);  // glyph rows on more than one line
}

// ---- attachments and captions ----

TEST(AssetCard, SizeTexts) {
    struct Case {
        std::optional<qint64> bytes;
        QString text;
    } cases[] = {{1023, "1023 B"},     {1024, "1.0 KB"},          {1536, "1.5 KB"}, {1048576, "1.00 MB"},
                 {1073741824, "1.00 GB"}, {-1, ""}, {std::nullopt, ""}, {0, "0 B"}};
    for (const Case& c : cases) EXPECT_EQ(formatAttachmentSize(c.bytes), c.text) << c.bytes.value_or(-99);
}

TEST(AssetCard, IconsAndMetadataFallbacks) {
    EXPECT_EQ(iconForFilename("REPORT.PDF"), BlockIcon::pdf);
    EXPECT_EQ(iconForFilename("a.tar.gz"), BlockIcon::file);
    EXPECT_EQ(iconForFilename("b.7z"), BlockIcon::archive);
    EXPECT_EQ(iconForFilename("c.m4a"), BlockIcon::audio);
    EXPECT_EQ(iconForFilename("d.mkv"), BlockIcon::movie);
    const auto node = k::ParagraphNode::create(
        "a", k::AttributedText("shown.zip"),
        {{"qvBlockType", "asset"}, {"display_name", ""}, {"size", 2048.7}, {"mime", "  "}, {"resource_id", "att://r"}});
    const AssetCardData d = AssetCardData::read(*node);
    EXPECT_EQ(d.displayName, "shown.zip");
    EXPECT_EQ(d.sizeBytes, 2048);
    EXPECT_EQ(formatAttachmentSize(d.sizeBytes), "2.0 KB");
    EXPECT_TRUE(d.mime.isEmpty());
}

TEST(AssetCard, OpensThroughTheHostAndNotWithoutAnAddress) {
    std::vector<QStringList> opened;
    BlocksRig rig({block("a", "asset", "f.pdf", attrs({{"resource_id", "att://r1"}, {"mime", "application/pdf"}, {"size_bytes", 12}})),
                   block("b", "asset", "g.txt", attrs({{"resource_id", ""}})),
                   block("c", "asset", "Plan 1.pdf", attrs({{"resource_id", "plan 1.pdf"}})),
                   block("d", "asset", "i.zip", attrs({{"resource_id", "qv://asset/r3"}}))},
                  [&opened](RichDocEditorConfig& c) {
                      c.onOpenAttachment = [&opened](QString url, QString name, QVariant mime) -> QCoro::Task<void> {
                          opened.push_back({url, name, mime.toString()});
                          co_return;
                      };
                  });
    auto* card = rig.component<AssetCardComponent>("a");
    ASSERT_TRUE(card);
    rig.click("a", card->openRect().center());
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringList({"att://r1", "f.pdf", "application/pdf"}));
    // A stored note holds the bare id: the host is given the attachment's address.
    auto* stored = rig.component<AssetCardComponent>("c");
    ASSERT_TRUE(stored);
    rig.click("c", stored->openRect().center());
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].at(0), "att://plan%201.pdf");
    // Another attachment spelling reaches the host in the one "att://" form.
    auto* other = rig.component<AssetCardComponent>("d");
    ASSERT_TRUE(other);
    rig.click("d", other->openRect().center());
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].at(0), "att://r3");
    auto* bare = rig.component<AssetCardComponent>("b");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->openRect().isEmpty());
    EXPECT_FALSE(bare->handlePress(bare->iconRect().center()));
    // The card's text stays the paragraph's: typing edits the name.
    EXPECT_EQ(card->textLayout()->input().text.text(), "f.pdf");
}

TEST(ImageCaption, SmallerItalicSofterInk) {
    json::Object image;
    image["url"] = "att://x";
    BlocksRig rig({block("x", "image", {}, {}, image), block("c", "image_caption", "Figure", attrs({{"for_node_id", "x"}}))},
                  [](RichDocEditorConfig& c) { c.fontSize = 20; });
    auto* caption = rig.component<k::TextComponent>("c");
    ASSERT_TRUE(caption);
    const k::TextStyle& s = caption->textLayout()->input().baseStyle;
    EXPECT_EQ(s.fontPixelSize, 17);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(s.color, captionInk(Qt::white));
    EXPECT_NEAR(s.color.alphaF(), 0.65, 0.01);
}

// ---- lists and tasks ----

TEST(ListItems, MarkerGeometry) {
    EXPECT_EQ(bulletSide(10), 3);
    EXPECT_EQ(bulletStroke(bulletSide(10)), 1);
    EXPECT_EQ(bulletSide(200), 32);
    EXPECT_EQ(bulletStroke(bulletSide(200)), 3);
    const BulletKind kinds[] = {BulletKind::circle, BulletKind::ring, BulletKind::square, BulletKind::triangle,
                                BulletKind::triangleOutline, BulletKind::circle, BulletKind::ring};
    for (int level = 0; level < 7; ++level) EXPECT_EQ(bulletKindForLevel(level), kinds[level]) << level;
    EXPECT_EQ(taskBoxSide(10), 16);
    EXPECT_EQ(taskSlotWidth(10), 28);
    EXPECT_NEAR(taskBoxSide(40), 31.2, 1e-9);
    EXPECT_NEAR(taskSlotWidth(40), 37.2, 1e-9);
    EXPECT_EQ(taskBoxSide(200), 72);
    EXPECT_EQ(numeralSlotWidth(10), 28);
    EXPECT_EQ(numeralSlotWidth(30), 36);
    EXPECT_EQ(taskTickColor(QColor(240, 240, 240)), QColor(Qt::black));
    EXPECT_EQ(taskTickColor(QColor(20, 20, 20)), QColor(Qt::white));
}

TEST(ListItems, NumeralsByStyleInTheEditor) {
    auto ordered = [](const QString& id, int indent) {
        return block(id, "list_item", "item", attrs({{"list_type", "ordered"}, {"indent", indent}}));
    };
    const std::vector<json::Object> blocks = {ordered("a", 0), ordered("b", 0), ordered("c", 0), ordered("d", 1),
                                              ordered("e", 2), ordered("f", 3)};
    struct Case {
        QString style;
        QStringList numerals;
    } cases[] = {
        {"", {"1.", "2.", "3.", "1)", "(1)", "1."}},
        {"academic", {"1.", "2.", "3.", "a)", "i.", "1."}},
        {"chinese", {"一、", "二、", "三、", "（一）", "1.", "一、"}},
        {"numeric", {"1.", "2.", "3.", "1.", "1.", "1."}},
        {"outline", {"1.", "2.", "3.", "3.1.", "3.1.1.", "3.1.1.1."}},
    };
    for (const Case& c : cases) {
        BlocksRig rig(blocks, [&c](RichDocEditorConfig& config) { config.orderedListStyle = c.style; });
        QStringList shown;
        for (const QString id : {"a", "b", "c", "d", "e", "f"}) {
            auto* item = rig.component<NoteListItemComponent>(id);
            shown << (item ? item->numeral() : QStringLiteral("?"));
        }
        EXPECT_EQ(shown, c.numerals) << c.style.toStdString();
    }
}

TEST(ListItems, StartNumbersBreaksAndBullets) {
    BlocksRig rig({block("a", "list_item", "x", attrs({{"list_type", "ordered"}, {"start_number", 5}})),
                   block("b", "list_item", "x", attrs({{"list_type", "ordered"}})), block("p", "paragraph", "between"),
                   block("c", "list_item", "x", attrs({{"list_type", "ordered"}})), block("h", "heading", "Head", attrs({{"level", 2}})),
                   block("d", "list_item", "x", attrs({{"list_type", "ordered"}})), block("u", "list_item", "x", attrs({{"list_type", "unordered"}, {"indent", 2}})),
                   block("v", "list_item", "x", attrs({{"list_type", "unordered"}, {"indent", 3}}))});
    QStringList shown;
    for (const QString id : {"a", "b", "c", "d"}) shown << rig.component<NoteListItemComponent>(id)->numeral();
    // A plain paragraph continues the run; the note's own heading ends it.
    EXPECT_EQ(shown, QStringList({"5.", "6.", "7.", "1."}));
    // Bullets count from the run's own shallowest level.
    EXPECT_EQ(rig.component<NoteListItemComponent>("u")->bulletKind(), BulletKind::circle);
    EXPECT_EQ(rig.component<NoteListItemComponent>("v")->bulletKind(), BulletKind::ring);
    // A numeral wider than the slot widens it; the text starts after it.
    auto* wide = rig.component<NoteListItemComponent>("a");
    EXPECT_GE(wide->caretRect(k::TextPosition{0}).left(), wide->markerRect().right());
}

TEST(Tasks, BoxTogglesAndFollowsHeadingSize) {
    json::Object heading;
    heading["text"] = "Big";
    heading["spans"] = json::Array();
    BlocksRig rig({block("t", "todo_item", "task", attrs({{"checked", false}})),
                   block("d", "todo_item", "done", attrs({{"checked", true}, {"indent", 1}}))});
    auto* task = rig.component<NoteTaskComponent>("t");
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->completed());
    rig.click("t", task->boxRect().center());
    const auto* node = dynamic_cast<const k::TaskNode*>(rig.editor->document().nodeById("t").get());
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isCompleted());
    EXPECT_TRUE(rig.component<NoteTaskComponent>("t")->completed());
    // Indented tasks sit one rule unit further in.
    const double unit = blockEnvironmentOf(*rig.editor)->ruleUnit();
    EXPECT_NEAR(rig.component<NoteTaskComponent>("d")->boxRect().left() - rig.component<NoteTaskComponent>("t")->boxRect().left(), unit, 0.5);

    // A heading-styled run makes the text and the box bigger.
    const k::TextStyle base;
    const auto composed = composeWithParagraphBaseStyle(k::defaultInlineStyle, base, [](int l) { return 40.0 - l; });
    k::AttributionSet h2;
    h2.add(k::Attribution::named(noteattr::headingBody(2)));
    EXPECT_EQ(composed(h2, base).fontPixelSize, 38);
    EXPECT_EQ(composed(h2, base).weight, QFont::Bold);
    k::AttributionSet black;
    black.add(k::Attribution::textColor("#000000"));
    EXPECT_EQ(composed(black, base).color, base.color);  // plain black gives way to the paragraph's ink
    k::AttributionSet red;
    red.add(k::Attribution::textColor("#FF0000"));
    EXPECT_EQ(composed(red, base).color, QColor("#FF0000"));
}

// ---- which builder draws a block ----

TEST(BuilderOrder, TheFirstBuilderThatTakesABlockDrawsIt) {
    json::Object fold;
    for (const char* part : {"title", "body"}) {
        json::Object t;
        t["text"] = part;
        t["spans"] = json::Array();
        fold[part] = t;
    }
    json::Object image;
    image["url"] = "att://missing";
    const QString zws(QChar(0x200B));
    BlocksRig rig({block("p", "paragraph", "Once upon a time"), block("p2", "paragraph", "Later on"),
                   block("h", "heading", "Head", attrs({{"level", 2}})), block("dash", "paragraph", "---"),
                   block("i2", "image", {}, {}, image), block("capdash", "image_caption", "---", attrs({{"for_node_id", "i2"}})),
                   block("code", "code_block", "---", attrs({{"language", "yaml"}})), block("i", "image", {}, {}, image),
                   block("cap", "image_caption", "Figure", attrs({{"for_node_id", "i"}})),
                   block("asset", "asset", "f.pdf", attrs({{"resource_id", "att://f"}})),
                   block("ref", "ref_block", zws, attrs({{"ref_id", "r"}, {"target_title", "Plan"}})),
                   block("emb", "embed", {}, attrs({{"target", "Plan"}})), block("q", "blockquote", "quoted"),
                   block("ol", "list_item", "x", attrs({{"list_type", "ordered"}})), block("t", "todo_item", "t"),
                   block("c", "collapsible", {}, attrs({{"expanded", true}}), fold),
                   block("hr", "hr")},
                  [](RichDocEditorConfig& c) {
                      c.dropCapEnabled = true;
                      c.firstLineIndent = true;
                  });
    const std::pair<const char*, const char*> expected[] = {
        {"p", "dropCap"},       {"p2", "paragraph"},      {"h", "paragraph"},  {"dash", "rule"},
        {"capdash", "rule"},  // a caption holding "---" goes to the rule builder, which comes first
        {"code", "codeBlock"},  {"cap", "imageCaption"},  {"asset", "asset"},  {"ref", "reference"},
        {"emb", "embed"},       {"q", "blockquote"},      {"ol", "listItem"},  {"t", "task"},
        {"i", "image"},         {"c", "collapsible"},     {"hr", "rule"},
    };
    for (const auto& [id, builder] : expected) {
        const k::NodePtr node = rig.editor->document().nodeById(id);
        ASSERT_TRUE(node) << id;
        EXPECT_EQ(describeBlock(*node, rig.component(id)).builder, builder) << id;
    }
}
