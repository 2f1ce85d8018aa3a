#include "core/ai/agent_api/markdown_to_blocks.h"

#include "config/s.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "markdown/block_json_utils.h"

#include "utils/json.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <qcoro/qcorotask.h>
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

// Resident memory at its highest since the last reset, in KiB, or -1 where it cannot be reset.
qint64 peakResidentSinceReset(bool reset) {
    if (reset) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return -1;
        clear.close();
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

TEST(MarkdownToBlocks, AnOverLargeTableIsRefusedWithoutBeingRead) {
    // With a tag in the text the sanitiser looks for code first: that parse read the table
    // padded to its full grid (a gigabyte) before the refusal.
    QString md = QStringLiteral("<u>under</u>\n\n|") + QStringLiteral("a|").repeated(1875) + QStringLiteral("\n|") +
                 QStringLiteral("-|").repeated(1875) + QLatin1Char('\n') + QStringLiteral("x\n").repeated(3750);
    const qint64 before = peakResidentSinceReset(true);
    if (before < 0) GTEST_SKIP() << "peak resident memory cannot be reset here";
    EXPECT_THROW(MarkdownToBlocks::convert(md), MarkdownTooLarge);
    const qint64 grown = peakResidentSinceReset(false) - before;
    EXPECT_LT(grown, 200 * 1024) << "KiB";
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
        {"unclosed formulas", QStringLiteral("$a \\(b ").repeated(depth) + QStringLiteral("deep")},
        {"dollars", QString(depth * 4, QLatin1Char('$')) + QStringLiteral("$x deep")},
        {"unclosed styled tags", QStringLiteral("<span style=\"color:red\"><u>").repeated(depth) + QStringLiteral("deep")},
        {"balanced styled tags", QStringLiteral("<u>").repeated(depth) + QStringLiteral("deep") + QStringLiteral("</u>").repeated(depth)},
        {"details openings", QStringLiteral("<details>\n").repeated(depth) + QStringLiteral("deep")},
        {"code spans", QStringLiteral("`a` $").repeated(depth) + QStringLiteral("deep")},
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

namespace {

// The blocks as compact JSON, ids left out: [{"type", "content", "attrs"}, ...].
QString masked(const MarkdownBlocksResult& r) {
    json::Array out;
    for (const QString& id : r.root) {
        const json::Object& b = r.blocks.at(json::str(id)).as_object();
        json::Object m;
        for (const char* key : {"type", "content", "attrs"}) m[key] = b.at(key);
        out.emplace_back(std::move(m));
    }
    return json::write(out);
}

}  // namespace

TEST(MarkdownToBlocks, GoldenTable) {
    struct Case {
        const char* name;
        QString markdown;
        QString blocks;
    };
    const Case cases[] = {
        {"markers nest", "{qv-tc:red}{qv-bg:yellow}hi{/qv-bg}{/qv-tc}",
         R"j([{"type":"paragraph","content":{"text":"hi","spans":[{"kind":"highlight","start":0,"end":1,"data":{"color":"#FFEB3B"}},{"kind":"text_color","start":0,"end":1,"data":{"color":"#F44336"}}]},"attrs":{}}])j"},
        {"marker content is literal", "{qv-tc:red}**x**{/qv-tc} **y**",
         R"j([{"type":"paragraph","content":{"text":"**x** y","spans":[{"kind":"text_color","start":0,"end":4,"data":{"color":"#F44336"}},{"kind":"bold","start":6,"end":6}]},"attrs":{}}])j"},
        {"wiki bars", "[[A|b|c]] [[  ]]",
         R"j([{"type":"paragraph","content":{"text":"b|c   ","spans":[{"kind":"wiki","start":0,"end":2,"data":{"target":"A"}}]},"attrs":{}}])j"},
        {"formulas and money", "a $x^2$ b \\(y_1\\) costs $5 and $10, `$c$`",
         R"j([{"type":"paragraph","content":{"text":"a ￼ b ￼ costs $5 and $10, $c$","spans":[{"kind":"math_inline_new","start":2,"end":2,"data":{"latex":"x^2"}},{"kind":"math_inline_new","start":6,"end":6,"data":{"latex":"y_1"}},{"kind":"code","start":26,"end":28}]},"attrs":{}}])j"},
        {"formula never spans a line", "a $x\ny$ b",
         R"j([{"type":"paragraph","content":{"text":"a $x\ny$ b","spans":[]},"attrs":{}}])j"},
        {"math blocks", "$$x=1$$\n\n$$\nx\n=1\n$$\n\n\\[\nz\n\\]",
         R"j([{"type":"math_block","content":{"text":"x=1","spans":[]},"attrs":{}},{"type":"math_block","content":{"text":"x\n=1","spans":[]},"attrs":{}},{"type":"math_block","content":{"text":"z","spans":[]},"attrs":{}}])j"},
        {"details with summary", "<details>\n<summary>Title *t*</summary>\nBody $y$ and [[N]]\n\n- item\n</details>\nafter",
         R"j([{"type":"collapsible","content":{"title":{"text":"Title t","spans":[{"kind":"italic","start":6,"end":6}]},"body":{"text":"Body ￼ and N\nitem","spans":[{"kind":"math_inline_new","start":5,"end":5,"data":{"latex":"y"}},{"kind":"wiki","start":11,"end":11,"data":{"target":"N"}}]}},"attrs":{"expanded":false}},{"type":"paragraph","content":{"text":"after","spans":[]},"attrs":{}}])j"},
        {"details without summary", "<DETAILS>\nonly body\n</Details>",
         R"j([{"type":"collapsible","content":{"title":{"text":"","spans":[]},"body":{"text":"only body","spans":[]}},"attrs":{"expanded":false}}])j"},
        {"details unclosed", "<details>\n<summary>S</summary>\nrest\n\nmore",
         R"j([{"type":"collapsible","content":{"title":{"text":"S","spans":[]},"body":{"text":"rest\nmore","spans":[]}},"attrs":{"expanded":false}}])j"},
        {"styled span colour and size", "<span style=\"color:red; font-size:1.5em\">big</span>",
         R"j([{"type":"paragraph","content":{"text":"big","spans":[{"kind":"font_size","start":0,"end":2,"data":{"scale":1.5}},{"kind":"text_color","start":0,"end":2,"data":{"color":"#F44336"}}]},"attrs":{}}])j"},
        {"styled span of any quoting and order", "<span class='c' style='background-color:#abc'>bg</span>",
         R"j([{"type":"paragraph","content":{"text":"bg","spans":[{"kind":"highlight","start":0,"end":1,"data":{"color":"#ABC"}}]},"attrs":{}}])j"},
        {"styled span weight only", "<span style=\"font-weight:bold\">w</span>",
         R"j([{"type":"paragraph","content":{"text":"w","spans":[]},"attrs":{}}])j"},
        {"styled span over two lines stays text", "<span style=\"color:red\">a\nb</span>",
         R"j([{"type":"paragraph","content":{"text":"<span style=\"color:red\">a\nb</span>","spans":[]},"attrs":{}}])j"},
        {"nested spans", "<span style=\"color:blue\">a <span style=\"font-size:large\">b</span> c</span>",
         R"j([{"type":"paragraph","content":{"text":"a b c","spans":[{"kind":"font_size","start":2,"end":2,"data":{"scale":1.2}},{"kind":"text_color","start":0,"end":4,"data":{"color":"#2196F3"}}]},"attrs":{}}])j"},
        {"marks and underline", "<mark>m</mark> <mark style=\"background:green\">g</mark> <mark style=\"color:red\">n</mark> <u>u</u>",
         R"j([{"type":"paragraph","content":{"text":"m g n u","spans":[{"kind":"highlight","start":0,"end":0,"data":{"color":"#FFEB3B"}},{"kind":"highlight","start":2,"end":2,"data":{"color":"#4CAF50"}},{"kind":"underline","start":6,"end":6}]},"attrs":{}}])j"},
        {"styled tags in code stay", "`<u>x</u>` <u>y</u>",
         R"j([{"type":"paragraph","content":{"text":"<u>x</u> y","spans":[{"kind":"code","start":0,"end":7},{"kind":"underline","start":9,"end":9}]},"attrs":{}}])j"},
        {"client placeholder names are text", "QVTABLE0PLACEHOLDER\n\n<table><tr><td>A</td></tr></table>\n\nQVMATH0PLACEHOLDER\n\n$$m$$",
         R"j([{"type":"paragraph","content":{"text":"QVTABLE0PLACEHOLDER","spans":[]},"attrs":{}},{"type":"table","content":{"rows":1,"cols":1,"cells":[[{"text":"A","spans":[]}]]},"attrs":{}},{"type":"paragraph","content":{"text":"QVMATH0PLACEHOLDER","spans":[]},"attrs":{}},{"type":"math_block","content":{"text":"m","spans":[]},"attrs":{}}])j"},
        {"table in a list and a quote", "- item <table><tr><td>L</td></tr></table>\n\n> <table><tr><td>Q</td></tr></table>",
         R"j([{"type":"list_item","content":{"text":"item","spans":[]},"attrs":{"list_type":"unordered","indent":0}},{"type":"table","content":{"rows":1,"cols":1,"cells":[[{"text":"L","spans":[]}]]},"attrs":{}},{"type":"table","content":{"rows":1,"cols":1,"cells":[[{"text":"Q","spans":[]}]]},"attrs":{}}])j"},
        {"links by address", "[a](https://x.org) [b](javascript:alert(1)) [c](JaVaScRiPt:x) [d](data:text/html,x) [e](file:///etc) [f](mailto:a@b.c) [g](att://f.pdf)",
         R"j([{"type":"paragraph","content":{"text":"a b c d e f g","spans":[{"kind":"link","start":0,"end":0,"data":{"url":"https://x.org"}},{"kind":"link","start":10,"end":10,"data":{"url":"mailto:a@b.c"}},{"kind":"link","start":12,"end":12,"data":{"url":"att://f.pdf"}}]},"attrs":{}}])j"},
        // Found by the fuzzer: the tag's token stood inside the link's text.
        {"a link never takes in a styled tag", "<u>a [[b</u> c]] [[d<u>e]]</u>",
         R"j([{"type":"paragraph","content":{"text":"a [[b c]] [[de]]","spans":[{"kind":"underline","start":0,"end":4},{"kind":"underline","start":13,"end":15}]},"attrs":{}}])j"},
        {"a marker or formula never takes in a styled tag", "{qv-u}a<u>b{/qv-u}c</u> $x<u>y$</u>",
         R"j([{"type":"paragraph","content":{"text":"{qv-u}ab{/qv-u}c $xy$","spans":[{"kind":"underline","start":7,"end":15},{"kind":"underline","start":19,"end":20}]},"attrs":{}}])j"},
        // Found by the fuzzer: an HTML block inside a quote kept its notations' tokens as text.
        {"an HTML block in a quote reads its notations", "> <div>{qv-u}x{/qv-u} [[N]]",
         R"j([{"type":"blockquote","content":{"text":"<div>x N","spans":[{"kind":"underline","start":5,"end":5},{"kind":"wiki","start":7,"end":7,"data":{"target":"N"}}]},"attrs":{}}])j"},
        {"formula in code blocks stays", "```\n$x$ \\(y\\) [[z]]\n```",
         R"j([{"type":"code_block","content":{"text":"$x$ \\(y\\) [[z]]","spans":[]},"attrs":{"language":""}}])j"},
    };
    for (const Case& c : cases) {
        const QString got = masked(MarkdownToBlocks::convert(c.markdown));
        EXPECT_EQ(got, c.blocks) << c.name;
    }
}

// Styled runs of a text are parsed together: each paragraph must read as it reads alone,
// whatever the runs before it left open (a quote, a formatting tag, raw text).
TEST(MarkdownToBlocks, StyledRunsReadTogetherAsEachAlone) {
    const QStringList paragraphs = {
        QStringLiteral("<span style=\"color:red\" title=\"open>a</span> tail"),
        QStringLiteral("<u>b</u> and <mark>m</mark>"),
        QStringLiteral("<u><b>bold left open</u> x"),
        QStringLiteral("<span style=\"color:blue\">plain</span>"),
        QStringLiteral("<u>amp &amp</u>"),
        QStringLiteral("<u><script>s</u> y"),
        QStringLiteral("<mark>after script</mark>"),
        QStringLiteral("<mark><table><tr><td>c</mark> z"),
        QStringLiteral("<u>t</template><template>q</u>"),
        QStringLiteral("<span style='color:green'><i>i</span> <u>w</u>"),
        QStringLiteral("<u>c <!-- never closed</u>"),
        QStringLiteral("<u>long ") + QString(1000, u'x') + QStringLiteral("</u>"),
        QStringLiteral("<u>last</u>"),
    };
    QString alone = QStringLiteral("[");
    for (const QString& p : paragraphs) {
        QString one = masked(MarkdownToBlocks::convert(p));
        ASSERT_TRUE(one.startsWith(u'[') && one.endsWith(u']')) << one.toStdString();
        if (alone.size() > 1) alone += u',';
        alone += one.mid(1, one.size() - 2);
    }
    alone += u']';
    EXPECT_EQ(masked(MarkdownToBlocks::convert(paragraphs.join(QStringLiteral("\n\n")))), alone);
    // Enough runs to need several parses, every copy read alike.
    QStringList copies;
    for (int i = 0; i < 300; ++i) copies << paragraphs.join(QStringLiteral("\n\n"));
    const MarkdownBlocksResult r = MarkdownToBlocks::convert(copies.join(QStringLiteral("\n\n")));
    ASSERT_EQ(r.root.size(), 300 * paragraphs.size());
    const QString inner = alone.mid(1, alone.size() - 2);
    EXPECT_EQ(masked(r), u'[' + QStringList(300, inner).join(u',') + u']');
}

// The converter's token characters sent by a client are dropped: they never stand for a
// block of this conversion, so a table is placed once, under one id.
TEST(MarkdownToBlocks, ClientTextNeverReadsAsAToken) {
    const QString md = QString::fromUtf16(u"\uE0000\uE001 and \uE000" u"1\uE001\n\n<table><tr><td>A</td></tr></table>\n\n$$m$$");
    const MarkdownBlocksResult r = MarkdownToBlocks::convert(md);
    EXPECT_EQ(masked(r),
              R"j([{"type":"paragraph","content":{"text":"0 and 1","spans":[]},"attrs":{}},)j"
              R"j({"type":"table","content":{"rows":1,"cols":1,"cells":[[{"text":"A","spans":[]}]]},"attrs":{}},)j"
              R"j({"type":"math_block","content":{"text":"m","spans":[]},"attrs":{}}])j");
}

TEST(BlockJsonUtils, BuildersWriteExactJsonInKeyOrder) {
    auto noId = [](json::Object b) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                        .match(json::getString(b, "id"))
                        .hasMatch());
        QString text = json::write(b);
        return text.replace(QRegularExpression(QStringLiteral(R"("id":"[^"]*")")), QStringLiteral(R"("id":"-")"));
    };
    json::Array spans;
    spans.emplace_back(BlockJsonUtils::span("bold", 0, 1));
    TableCellStyleMaps styles;
    json::Object merge;
    merge["startRow"] = 0;
    merge["startCol"] = 0;
    merge["endRow"] = 0;
    merge["endCol"] = 1;
    styles.mergedCells.emplace_back(merge);
    styles.cellAligns["0,0"] = "center";
    json::Array cells;
    json::Array row;
    json::Object cell;
    cell["text"] = "x";
    cell["spans"] = json::Array();
    row.emplace_back(cell);
    row.emplace_back(cell);
    cells.emplace_back(row);
    const std::pair<json::Object, QString> cases[] = {
        {BlockJsonUtils::createParagraph("p", spans), R"({"id":"-","type":"paragraph","content":{"text":"p","spans":[{"kind":"bold","start":0,"end":1}]},"attrs":{}})"},
        {BlockJsonUtils::createHeading(0, "h"), R"({"id":"-","type":"heading","content":{"text":"h","spans":[]},"attrs":{"level":1}})"},
        {BlockJsonUtils::createHeading(9, "h"), R"({"id":"-","type":"heading","content":{"text":"h","spans":[]},"attrs":{"level":6}})"},
        {BlockJsonUtils::createListItem("ordered", 2, "l"), R"({"id":"-","type":"list_item","content":{"text":"l","spans":[]},"attrs":{"list_type":"ordered","indent":2}})"},
        {BlockJsonUtils::createTodoItem(true, 1, "t"), R"({"id":"-","type":"todo_item","content":{"text":"t","spans":[]},"attrs":{"checked":true,"indent":1}})"},
        {BlockJsonUtils::createBlockquote("q"), R"({"id":"-","type":"blockquote","content":{"text":"q","spans":[]},"attrs":{}})"},
        {BlockJsonUtils::createCodeBlock("", "c"), R"({"id":"-","type":"code_block","content":{"text":"c","spans":[]},"attrs":{"language":""}})"},
        {BlockJsonUtils::createDiagram("g"), R"({"id":"-","type":"diagram","content":{"text":"g","spans":[]},"attrs":{"language":"mermaid"}})"},
        {BlockJsonUtils::createMathBlock("x"), R"({"id":"-","type":"math_block","content":{"text":"x","spans":[]},"attrs":{}})"},
        {BlockJsonUtils::createHr(), R"({"id":"-","type":"hr","content":{},"attrs":{}})"},
        {BlockJsonUtils::createImage("my cat.png", "c"), R"({"id":"-","type":"image","content":{"resource_id":"my cat.png","url":"att://my%20cat.png","alt":"c"},"attrs":{}})"},
        {BlockJsonUtils::createAsset("r.pdf", "application/pdf", "n"), R"({"id":"-","type":"asset","content":{"text":"n","spans":[]},"attrs":{"resource_id":"r.pdf","mime":"application/pdf"}})"},
        {BlockJsonUtils::createCollapsible("T", "B", spans), R"({"id":"-","type":"collapsible","content":{"title":{"text":"T","spans":[]},"body":{"text":"B","spans":[{"kind":"bold","start":0,"end":1}]}},"attrs":{"expanded":false}})"},
        {BlockJsonUtils::createTable(1, 2, cells), R"({"id":"-","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"x","spans":[]},{"text":"x","spans":[]}]]},"attrs":{}})"},
        {BlockJsonUtils::createTable(1, 2, cells, styles), R"({"id":"-","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"x","spans":[]},{"text":"x","spans":[]}]]},"attrs":{"mergedCells":[{"startRow":0,"startCol":0,"endRow":0,"endCol":1}],"cellAligns":{"0,0":"center"}}})"},
    };
    for (const auto& [block, expected] : cases) EXPECT_EQ(noId(block), expected);
    EXPECT_EQ(json::write(BlockJsonUtils::highlightSpan(1, 2, std::nullopt)), R"({"kind":"highlight","start":1,"end":2})");
    EXPECT_EQ(json::write(BlockJsonUtils::wikiSpan(0, 3, "Plan", std::nullopt)), R"({"kind":"wiki","start":0,"end":3,"data":{"target":"Plan"}})");
    EXPECT_NE(json::getString(BlockJsonUtils::createHr(), "id"), json::getString(BlockJsonUtils::createHr(), "id"));
}

// Off the calling thread the text converts without the resolver; the resolver then runs on
// the calling thread for every wiki span, in texts, cells and folded bodies alike.
TEST(MarkdownToBlocks, ConvertInWorkerResolvesWikiLinksOnTheCallingThread) {
    QThread* const caller = QThread::currentThread();
    QStringList asked;
    bool elsewhere = false;
    auto resolver = [&](const QString& title) -> std::optional<QString> {
        if (QThread::currentThread() != caller) elsewhere = true;
        asked << title;
        return title == QLatin1String("Known") ? std::optional<QString>(QStringLiteral("id-known")) : std::nullopt;
    };
    const QString md = QStringLiteral("[[Known]] [[Other]]\n\n| a |\n|---|\n| [[Known]] |\n\n<details>\n<summary>S</summary>\n[[Known]]\n</details>");
    const MarkdownBlocksResult r = QCoro::waitFor(MarkdownToBlocks::convertInWorker(md, resolver));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(asked.size(), 4);
    const QString all = json::write(r.blocks);
    EXPECT_EQ(all.count(QLatin1String(R"("target":"Known","targetNoteId":"id-known")")), 3) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String(R"("target":"Other"})")));
}

// A text of more than a mebibyte whose kept blocks lie in its first part is read from that
// part alone: the blocks are those of the whole text.
TEST(MarkdownToBlocks, ALongTextPastTheCapKeepsTheBlocksOfTheWholeText) {
    const QString piece = QStringLiteral(
        "# h *e*\n\n- a\n\n- b [l](https://e.org)\n\n> q\n\n$$x$$\n\n<details>\n<summary>S</summary>\nB $z$\n</details>\n\n"
        "|a|b|\n|-|-|\n|1|2|\n\n```\nc\n```\n\n---\n\np [[W]] $y$ <u>u</u> <span style=\"color:red\">r</span>\n"
        "lazy line\n\n1. one\n2. two\n\n<table><tr><td>t</td></tr></table>\n\n");
    const QString text = piece.repeated(1'300'000 / piece.size());
    const MarkdownBlocksResult cut = MarkdownToBlocks::convert(text);
    // A reference definition at the end makes the converter read all of the text.
    const QString tail = QStringLiteral("\n[unused]: https://example.org\n");
    const MarkdownBlocksResult whole = MarkdownToBlocks::convert(text + tail);
    EXPECT_EQ(cut.root.size(), MarkdownToBlocks::maxBlocks);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(whole.truncated, cut.truncated);
    EXPECT_EQ(masked(cut), masked(whole));
    // The same kept share, but for the few bytes of the tail.
    EXPECT_NEAR(cut.keptFraction * double(text.size()), whole.keptFraction * double(text.size() + tail.size()), 1.0);
}

// A reference definition anywhere makes links of the labels before it, as in a short text.
TEST(MarkdownToBlocks, ALongTextPastTheCapKeepsLinksToLaterDefinitions) {
    const QString filler = QStringLiteral("p\n\n").repeated(400'000);  // 1.2 MB, 400,000 paragraphs
    struct Case {
        const char* name;
        QString text;
    };
    // A definition whose label ends the first line at an eighth of the text, its address on
    // the next line: a text read up to that line break alone would leave the label undefined.
    const QString definition = QStringLiteral("[ref]:\nhttps://example.org\n\n");
    const qsizetype head = QStringLiteral("[site][ref]\n\n").size();
    const qsizetype total = 8 * (head + 200'000 * 3 + 3);
    QString split = QStringLiteral("[site][ref]\n\n") + QStringLiteral("p\n\n").repeated(200'000) + definition;
    split += QStringLiteral("q").repeated(total - split.size() - 2) + QStringLiteral("\n\n");
    const Case cases[] = {
        {"defined at the end", QStringLiteral("[site][ref]\n\n") + filler + QStringLiteral("[ref]: https://example.org\n")},
        {"defined across the first cut", split},
    };
    for (const Case& c : cases) {
        const MarkdownBlocksResult r = MarkdownToBlocks::convert(c.text);
        ASSERT_EQ(r.root.size(), MarkdownToBlocks::maxBlocks) << c.name;
        const auto first = blocksOf(r).front();
        EXPECT_EQ(first.text, QStringLiteral("site")) << c.name;
        ASSERT_EQ(first.spans.size(), 1u) << c.name;
        EXPECT_EQ(json::getString(first.spans[0].as_object(), "kind"), QStringLiteral("link")) << c.name;
    }
}
