#include "core/ai/agent_api/markdown_to_blocks.h"

#include "config/s.h"
#include "core/ai/agent_api/input_sanitizer.h"

#include "utils/json.h"

#include <QRegularExpression>
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Block {
    QString type;
    QString text;
    json::Object attrs;
    json::Array spans;
    json::Object content;
};

std::vector<Block> blocksOf(const MarkdownBlocksResult& r) {
    std::vector<Block> out;
    EXPECT_EQ(qsizetype(r.blocks.size()), r.root.size());
    for (const QString& id : r.root) {
        const json::Object& b = r.blocks.at(json::str(id)).as_object();
        EXPECT_EQ(json::getString(b, "id"), id);
        Block x;
        x.type = json::getString(b, "type");
        x.content = b.at("content").as_object();
        x.text = json::stringOr(x.content, "text", QString());
        if (auto* spans = json::optArray(x.content, "spans")) x.spans = *spans;
        x.attrs = b.at("attrs").as_object();
        out.push_back(std::move(x));
    }
    return out;
}

std::vector<Block> convert(const QString& md, const MarkdownToBlocks::WikiResolver& r = {}) {
    return blocksOf(MarkdownToBlocks::convert(md, r));
}

QString spanText(const json::Object& s) {
    return QStringLiteral("%1:%2-%3").arg(json::getString(s, "kind")).arg(json::getInt(s, "start")).arg(json::getInt(s, "end"));
}

}  // namespace

TEST(MarkdownToBlocks, BlankInputGivesOneEmptyParagraph) {
    for (const QString& md : {QString(), QStringLiteral("   \n\n  \t")}) {
        const auto blocks = convert(md);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].type, "paragraph");
        EXPECT_EQ(blocks[0].text, "");
    }
}

TEST(MarkdownToBlocks, BlockKindsInDocumentOrder) {
    const QString md = QStringLiteral(
        "# Title\n\n"
        "Some *text* here.\n\n"
        "> quoted **line**\n\n"
        "- one\n"
        "  - nested\n"
        "- [x] done\n"
        "  - [ ] open\n\n"
        "3. third\n\n"
        "```cpp\nint x = 1 < 2;\n```\n\n"
        "```mermaid\ngraph TD;\n```\n\n"
        "---\n\n"
        "## 中文标题\n\n"
        "你好，世界 **粗体**\n");
    const auto b = convert(md);
    const QStringList types = [&] {
        QStringList t;
        for (const auto& x : b) t << x.type;
        return t;
    }();
    EXPECT_EQ(types, (QStringList{"heading", "paragraph", "blockquote", "list_item", "list_item", "todo_item", "todo_item",
                                  "list_item", "code_block", "diagram", "hr", "heading", "paragraph"}));
    EXPECT_EQ(json::getInt(b[0].attrs, "level"), 1);
    EXPECT_EQ(b[0].text, "Title");
    EXPECT_TRUE(b[0].spans.empty());
    EXPECT_EQ(b[1].text, "Some text here.");
    EXPECT_EQ(spanText(b[1].spans.at(0).as_object()), "italic:5-8");
    EXPECT_EQ(b[2].text, "quoted line");
    EXPECT_EQ(json::getString(b[3].attrs, "list_type"), "unordered");
    EXPECT_EQ(json::getInt(b[4].attrs, "indent"), 1);
    EXPECT_EQ(b[4].text, "nested");
    EXPECT_TRUE(json::getBool(b[5].attrs, "checked"));
    EXPECT_EQ(b[5].text, "done");
    EXPECT_FALSE(json::getBool(b[6].attrs, "checked"));
    EXPECT_EQ(json::getInt(b[6].attrs, "indent"), 1);
    EXPECT_EQ(json::getString(b[7].attrs, "list_type"), "ordered");
    EXPECT_EQ(json::getString(b[8].attrs, "language"), "cpp");
    EXPECT_EQ(b[8].text, "int x = 1 < 2;");
    EXPECT_EQ(b[9].text, "graph TD;");
    EXPECT_EQ(b[11].text, QStringLiteral("中文标题"));
    EXPECT_EQ(b[12].text, QStringLiteral("你好，世界 粗体"));
    EXPECT_EQ(spanText(b[12].spans.at(0).as_object()), "bold:6-7");
}

TEST(MarkdownToBlocks, InlineSpansUseUtf16OffsetsInclusive) {
    auto b = convert(QStringLiteral("**a** and *b*"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "a and b");
    ASSERT_EQ(b[0].spans.size(), 2u);
    EXPECT_EQ(spanText(b[0].spans[0].as_object()), "bold:0-0");
    EXPECT_EQ(spanText(b[0].spans[1].as_object()), "italic:6-6");

    b = convert(QStringLiteral("x `a<b` ~~gone~~ [site](https://example.org) [bad](javascript:alert(1)) 😀**y**"));
    EXPECT_EQ(b[0].text, QStringLiteral("x a<b gone site bad 😀y"));
    QStringList spans;
    for (const auto& s : b[0].spans) spans << spanText(s.as_object());
    // The emoji is two UTF-16 units, so the bold y sits at 22.
    EXPECT_EQ(spans, (QStringList{"code:2-4", "strike:6-9", "link:11-14", "bold:22-22"}));
    EXPECT_EQ(json::getString(*json::optObject(b[0].spans[2].as_object(), "data"), "url"), "https://example.org");
}

TEST(MarkdownToBlocks, WikiLinksAndMarkers) {
    auto resolver = [](const QString& title) -> std::optional<QString> {
        if (title.toLower() == "plan") return QStringLiteral("id-plan");
        return std::nullopt;
    };
    auto b = convert(QStringLiteral("see [[Plan|see plan]] and [[../Other]]"), resolver);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "see see plan and ../Other");
    ASSERT_EQ(b[0].spans.size(), 2u);
    const json::Object& first = b[0].spans[0].as_object();
    EXPECT_EQ(spanText(first), "wiki:4-11");
    EXPECT_EQ(json::getString(first.at("data").as_object(), "target"), "Plan");
    EXPECT_EQ(json::getString(first.at("data").as_object(), "targetNoteId"), "id-plan");
    EXPECT_FALSE(b[0].spans[1].as_object().at("data").as_object().contains("targetNoteId"));
    EXPECT_EQ(json::getString(b[0].spans[1].as_object().at("data").as_object(), "target"), "Other");

    b = convert(QStringLiteral("{qv-tc:red}{qv-bg:yellow}hi{/qv-bg}{/qv-tc} {qv-tc:#abc}x{/qv-tc} {qv-fs:large}L{/qv-fs}"));
    EXPECT_EQ(b[0].text, "hi x L");
    ASSERT_EQ(b[0].spans.size(), 4u);
    EXPECT_EQ(json::getString(b[0].spans[0].as_object(), "kind"), "highlight");
    EXPECT_EQ(json::getString(b[0].spans[0].as_object().at("data").as_object(), "color"), "#FFEB3B");
    EXPECT_EQ(json::getString(b[0].spans[1].as_object().at("data").as_object(), "color"), "#F44336");
    EXPECT_EQ(json::getString(b[0].spans[2].as_object().at("data").as_object(), "color"), "#abc");
    EXPECT_DOUBLE_EQ(json::getDouble(b[0].spans[3].as_object().at("data").as_object(), "scale"), 1.2);
}

TEST(MarkdownToBlocks, ImagesOnlyFromTheVault) {
    auto b = convert(QStringLiteral("![cat](att://my%20cat.png)"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].type, "image");
    EXPECT_EQ(json::getString(b[0].content, "resource_id"), "my cat.png");
    EXPECT_EQ(json::getString(b[0].content, "url"), "att://my%20cat.png");
    EXPECT_EQ(json::getString(b[0].content, "alt"), "cat");

    b = convert(QStringLiteral("![doc](qv://asset/report.pdf)"));
    EXPECT_EQ(b[0].type, "asset");
    EXPECT_EQ(json::getString(b[0].attrs, "mime"), "application/pdf");

    // An outside address gives no block; nothing else is left, so one empty paragraph.
    b = convert(QStringLiteral("![x](https://example.org/x.png)"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].type, "paragraph");
    EXPECT_EQ(b[0].text, "");

    b = convert(QStringLiteral("<img src=\"att://pic.jpg\" alt=\"p\">"));
    EXPECT_EQ(b[0].type, "image");
    EXPECT_EQ(json::getString(b[0].content, "resource_id"), "pic.jpg");
}

TEST(MarkdownToBlocks, PipeTablePadsShortRows) {
    const auto b = convert(QStringLiteral("| a | b | c |\n|---|---|---|\n| 1 | **2** |\n"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].type, "table");
    EXPECT_EQ(json::getInt(b[0].content, "rows"), 2);
    EXPECT_EQ(json::getInt(b[0].content, "cols"), 3);
    const json::Array& rows = b[0].content.at("cells").as_array();
    EXPECT_EQ(json::getString(rows[1].as_array()[1].as_object(), "text"), "2");
    EXPECT_EQ(json::getString(rows[1].as_array()[2].as_object(), "text"), "");
    EXPECT_TRUE(b[0].attrs.empty());
}

TEST(MarkdownToBlocks, DangerousHtmlIsRemoved) {
    const auto b = convert(QStringLiteral("before <script>alert(1)</script>after <img src=x onerror=alert(1)>\n\n"
                                          "<iframe src=\"http://evil\"></iframe>"));
    QString all;
    for (const auto& x : b) all += x.text + "\n";
    EXPECT_FALSE(all.contains("alert(1)</script>"));
    EXPECT_FALSE(all.contains("script"));
    EXPECT_FALSE(all.contains("onerror"));
    EXPECT_FALSE(all.contains("iframe"));
    EXPECT_TRUE(all.contains("before"));
    EXPECT_TRUE(all.contains("<img src=x"));
}

TEST(MarkdownToBlocks, CapsTheNumberOfBlocksAndSaysHowMuchWasKept) {
    QString md;
    for (int i = 0; i < 6000; ++i) md += QStringLiteral("p%1\n\n").arg(i);
    const MarkdownBlocksResult r = MarkdownToBlocks::convert(md);
    EXPECT_EQ(r.root.size(), MarkdownToBlocks::maxBlocks);
    EXPECT_EQ(qsizetype(r.blocks.size()), r.root.size());
    EXPECT_TRUE(r.truncated);
    // 5000 of 6000 equal-sized paragraphs, give or take the shorter first ones.
    EXPECT_GT(r.keptFraction, 0.78);
    EXPECT_LT(r.keptFraction, 0.85);

    // Items of one long list are cut too, and so is the text after them.
    QString list;
    for (int i = 0; i < 5200; ++i) list += QStringLiteral("- item\n");
    const MarkdownBlocksResult l = MarkdownToBlocks::convert(list + QStringLiteral("\nafter"));
    EXPECT_TRUE(l.truncated);
    EXPECT_LT(l.keptFraction, 0.97);

    // Exactly the cap, and nothing after it, is whole.
    QString exact;
    for (int i = 0; i < MarkdownToBlocks::maxBlocks; ++i) exact += QStringLiteral("p\n\n");
    const MarkdownBlocksResult e = MarkdownToBlocks::convert(exact);
    EXPECT_FALSE(e.truncated);
    EXPECT_EQ(e.keptFraction, 1.0);
}

TEST(MarkdownToBlocks, TextLongerThanTheSanitiserKeepsIsTruncated) {
    const QString md = QStringLiteral("# big\n\n") + QString(InputSanitizer::maxContentLength, QLatin1Char('x'));
    const MarkdownBlocksResult r = MarkdownToBlocks::convert(md);
    EXPECT_TRUE(r.truncated);
    EXPECT_LT(r.keptFraction, 1.0);
    EXPECT_GT(r.keptFraction, 0.99);
}

// The shapes that made the parser pad rows into gigabytes, and one row of many cells
// that took it seconds: refused before it runs, with the reason.
TEST(MarkdownToBlocks, OverLargeTablesAreRefused) {
    auto wide = [](int columns, int rows) {
        QString md = QStringLiteral("|") + QStringLiteral("a|").repeated(columns) + QStringLiteral("\n|") +
                     QStringLiteral("-|").repeated(columns) + QLatin1Char('\n');
        md += QStringLiteral("x\n").repeated(rows);
        return md;
    };
    struct Case {
        const char* name;
        QString md;
        const char* reason;
    };
    const Case cases[] = {
        {"wide header over short rows", wide(1875, 3750), "a table row has 1875 cells"},
        {"within the columns, too many rows", wide(200, 300), "a table has 50"},
        {"one long row", QStringLiteral("|a|\n|-|\n") + QStringLiteral("|x").repeated(120'000), "a table row has 120000 cells"},
        {"a long header row", QStringLiteral("|a").repeated(5000) + QStringLiteral("\n|-|\n"), "a table row has 5000 cells"},
        {"lines ended by carriage returns", QString(wide(1000, 200)).replace(QLatin1Char('\n'), QLatin1Char('\r')),
         "a table row has 1000 cells"},
        {"lines ended by both", QString(wide(200, 300)).replace(QStringLiteral("\n"), QStringLiteral("\r\n")), "a table has 50"},
        {"in a quote", QStringLiteral("> |a|b|\n> |-|-|\n") + QStringLiteral("> x\n").repeated(25'001), "a table has 50"},
        {"many tables", (wide(100, 450) + QLatin1Char('\n')).repeated(5), "its tables have 1"},
        {"HTML spans", QStringLiteral("<table><tr>") + QStringLiteral("<td colspan=50>x</td>").repeated(6) + QStringLiteral("</tr></table>"),
         "a table row has 257 cells"},
        {"HTML rows", QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=50>x</td></tr>").repeated(1100) +
                          QStringLiteral("</table>"),
         "a table has 50"},
    };
    const ScopedLocalization english(QStringLiteral("en"));
    for (const Case& c : cases) {
        try {
            MarkdownToBlocks::convert(c.md);
            ADD_FAILURE() << c.name << ": converted";
        } catch (const MarkdownTooLarge& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << c.name << ": " << e.message().toStdString();
        }
    }
    const ScopedLocalization chinese(QStringLiteral("zh"));
    EXPECT_THROW(
        {
            try {
                MarkdownToBlocks::convert(cases[0].md);
            } catch (const MarkdownTooLarge& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Markdown 已拒绝"))) << e.message().toStdString();
                throw;
            }
        },
        MarkdownTooLarge);
}

TEST(MarkdownToBlocks, TablesWithinTheBoundsConvert) {
    // The widest table allowed, and a table as long as its cells allow.
    QString md = QStringLiteral("|") + QStringLiteral("h|").repeated(MarkdownToBlocks::maxTableColumns) + QStringLiteral("\n|") +
                 QStringLiteral("-|").repeated(MarkdownToBlocks::maxTableColumns) + QStringLiteral("\n|x|\n\n");
    md += QStringLiteral("|a|b|\n|-|-|\n") + QStringLiteral("|1|2|\n").repeated(MarkdownToBlocks::maxTableCells / 2 - 1);
    // Bars in code and escaped bars are no cells; a delimiter-like line after a blank one opens no table.
    md += QStringLiteral("\n`a|b` \\| c\n\n|---|\n");
    const auto blocks = convert(md);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(json::getInt(blocks[0].content, "cols"), MarkdownToBlocks::maxTableColumns);
    EXPECT_EQ(json::getInt(blocks[1].content, "rows"), MarkdownToBlocks::maxTableCells / 2);
}

TEST(MarkdownToBlocks, IdsAreFreshUuids) {
    const MarkdownBlocksResult a = MarkdownToBlocks::convert(QStringLiteral("x\n\ny"));
    const MarkdownBlocksResult b = MarkdownToBlocks::convert(QStringLiteral("x\n\ny"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (const QString& id : a.root) EXPECT_TRUE(uuid.match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(a.root, b.root);
}

TEST(MarkdownToBlocks, HtmlTablesWithMergedAndColouredCells) {
    const auto b = convert(QStringLiteral(
        "before\n\n"
        "<table><tr><td colspan=\"2\" style=\"background-color: red; text-align: CENTER\">wide</td><td>x</td></tr>\n"
        "<tr><td><img src=\"att://pic.png\"> pic</td><td style=\"color:#abc\">NaN</td></tr></table>\n\n"
        "after"));
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].text, "before");
    EXPECT_EQ(b[2].text, "after");
    ASSERT_EQ(b[1].type, "table");
    EXPECT_EQ(json::getInt(b[1].content, "rows"), 2);
    EXPECT_EQ(json::getInt(b[1].content, "cols"), 3);
    const json::Array& rows = b[1].content.at("cells").as_array();
    EXPECT_EQ(json::getString(rows[0].as_array()[0].as_object(), "text"), "wide");
    EXPECT_EQ(json::getString(rows[0].as_array()[1].as_object(), "text"), "");  // covered by the merge
    EXPECT_EQ(json::getString(rows[0].as_array()[2].as_object(), "text"), "x");
    EXPECT_EQ(json::getString(rows[1].as_array()[0].as_object(), "type"), "asset");
    EXPECT_EQ(json::getString(rows[1].as_array()[0].as_object(), "resource_id"), "pic.png");
    EXPECT_EQ(json::getString(rows[1].as_array()[1].as_object(), "text"), "");  // "NaN" reads as empty
    EXPECT_EQ(json::write(b[1].attrs.at("mergedCells")), R"([{"startRow":0,"startCol":0,"endRow":0,"endCol":1}])");
    EXPECT_EQ(json::write(b[1].attrs.at("cellColors")), R"({"0,0":"#F44336"})");
    EXPECT_EQ(json::write(b[1].attrs.at("cellFontColors")), R"({"1,1":"#ABC"})");
    EXPECT_EQ(json::write(b[1].attrs.at("cellAligns")), R"({"0,0":"center"})");
}

TEST(MarkdownToBlocks, UnclosedHtmlTableStaysText) {
    const auto b = convert(QStringLiteral("<table><tr><td>a</td></tr>\n\nnext"));
    for (const auto& x : b) EXPECT_NE(x.type, "table");
}

TEST(MarkdownToBlocks, HtmlTableWithoutCellsStaysText) {
    for (const QString& md : {QStringLiteral("<table><tr></tr><tr> </tr></table>\n\nafter"),
                              QStringLiteral("<table><tr><th></th></tr></table>"),
                              QStringLiteral("<table><tr style=\"a\r\rb\"></tr></table>")}) {
        const auto b = convert(md);
        for (const auto& x : b) {
            if (x.type != "table") continue;
            // A table that is made has a cell in every place of its grid.
            EXPECT_GE(json::getInt(x.content, "rows"), 1) << md.toStdString();
            EXPECT_GE(json::getInt(x.content, "cols"), 1) << md.toStdString();
        }
    }
    const auto empty = convert(QStringLiteral("<table><tr></tr></table>\n\nafter"));
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(empty[0].type, "paragraph");
    EXPECT_TRUE(empty[0].text.contains("<table>"));
}

TEST(MarkdownToBlocks, DeepAndHostileInputKeepsItsText) {
    const int depth = 100'000;
    struct Case {
        const char* name;
        QString md;
    };
    const Case cases[] = {
        {"quotes", QString(depth, QLatin1Char('>')) + QStringLiteral(" deep")},
        {"lists", QStringLiteral("- ").repeated(depth) + QStringLiteral("deep")},
        {"html table", QStringLiteral("<table><tr><td>") + QStringLiteral("<span>").repeated(19'000) +
                           QStringLiteral("deep</td></tr></table>")},
        // Formatting tags left open cost the HTML parser quadratic time: so many stay text.
        {"open formatting tags in a table", QStringLiteral("<table><tr><td>") + QStringLiteral("<b>").repeated(depth * 10) +
                           QStringLiteral("deep</td></tr></table>")},
        {"ordered lists in quotes", QStringLiteral("1. > ").repeated(depth / 5) + QStringLiteral("deep")},
        {"emphasis", QString(depth, QLatin1Char('*')) + QStringLiteral("deep") + QString(depth, QLatin1Char('*'))},
        {"brackets", QString(depth, QLatin1Char('[')) + QStringLiteral("deep") + QString(depth, QLatin1Char(']'))},
        {"markers", QStringLiteral("{qv-u}").repeated(depth / 6) + QStringLiteral("deep") +
                        QStringLiteral("{/qv-u}").repeated(depth / 6)},
        // Image brackets that never close, each followed by a link: the parser's time grows
        // with their product, so past a budget the later ones are read as text.
        {"open image brackets", QStringLiteral("![[]()").repeated(depth) + QStringLiteral("deep")},
        {"open image brackets and reference links",
         QStringLiteral("[a]: https://example.org\n\n") + QStringLiteral("![[a]").repeated(depth) + QStringLiteral("deep")},
        // Openings that never close are each looked at once, not searched to the line's end.
        {"unclosed markers", QStringLiteral("{qv-u}{qv-bg:x}[[").repeated(depth * 2) + QStringLiteral("deep")},
    };
    for (const Case& c : cases) {
        const MarkdownBlocksResult r = MarkdownToBlocks::convert(c.md);
        blocksOf(r);
        EXPECT_TRUE(json::write(r.blocks).contains("deep")) << c.name;
    }
}

TEST(MarkdownToBlocks, MarkersCloseAtTheNearestClosingMarkerOfTheirKind) {
    struct Case {
        QString md;
        QString text;
        QStringList spans;
    };
    const Case cases[] = {
        {"{qv-u}a{/qv-u}{/qv-u}", "a{/qv-u}", {"underline:0-0"}},
        {"{qv-u}a{/qv-bg}b{/qv-u}", "a{/qv-bg}b", {"underline:0-9"}},
        {"{qv-u}never closed", "{qv-u}never closed", {}},
        {"{qv-tc:blue}[[x]]{/qv-tc}", "x", {"wiki:0-0", "text_color:0-0"}},
        {"{qv-u:}[[a]]]{/qv-u}", "a]", {"wiki:0-0", "underline:0-1"}},
        {"[[a|]] [[|b]] [[]]", " b ", {}},
        {"{qv-fs:{qv-u}x{/qv-u}{/qv-fs}", "x{/qv-u}", {}},  // the value runs to the first "}"
    };
    for (const Case& c : cases) {
        const auto b = convert(c.md);
        ASSERT_EQ(b.size(), 1u) << c.md.toStdString();
        EXPECT_EQ(b[0].text, c.text) << c.md.toStdString();
        QStringList spans;
        for (const auto& s : b[0].spans) spans << spanText(s.as_object());
        EXPECT_EQ(spans, c.spans) << c.md.toStdString();
    }
}
