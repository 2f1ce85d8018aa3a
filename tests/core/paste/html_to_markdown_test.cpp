// Clipboard HTML through the notes' Markdown into draft blocks: the mapping of elements, merged
// table cells, images settled as stored, kept or linked, and the bounds that hostile HTML meets.

#include "core/paste/html_to_markdown.h"
#include "models/document/format_text.h"
#include "qstring_printer.h"
#include "utils/errors.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString spansOf(const json::Object& content) {
    QString out;
    for (const doc::FormatSpan& s : doc::spansFromJson(content.if_contains("spans"))) {
        out += QStringLiteral(" {%1 %2..%3").arg(s.kind).arg(s.start).arg(s.end);
        if (const QString url = s.dataText("url"); !url.isEmpty()) out += QLatin1Char(' ') + url;
        out += QLatin1Char('}');
    }
    return out;
}

// One line per block: kind, what matters of its attributes, text and spans.
QString summary(const std::vector<json::Object>& blocks) {
    QStringList lines;
    for (const json::Object& b : blocks) {
        const QString type = doc::blockType(b);
        const json::Object* content = doc::objectMember(b, "content");
        const json::Object* attrs = doc::objectMember(b, "attrs");
        const json::Object empty;
        const json::Object& c = content ? *content : empty;
        const json::Object& a = attrs ? *attrs : empty;
        QString line = type;
        if (type == doc::block::heading) line += QStringLiteral(":%1").arg(json::getInt(a, "level"));
        if (type == doc::block::listItem) {
            line += QStringLiteral(":%1:%2").arg(doc::textMember(a, "list_type").left(1)).arg(json::getInt(a, "indent"));
            if (a.contains("start_number")) line += QStringLiteral(":start=%1").arg(json::getInt(a, "start_number"));
        }
        if (type == doc::block::todoItem)
            line += QStringLiteral(":%1:%2").arg(json::isTrue(a, "checked") ? "x" : " ").arg(json::getInt(a, "indent"));
        if (type == doc::block::codeBlock && a.contains("language")) line += QLatin1Char(':') + doc::textMember(a, "language");
        if (type == doc::block::image) {
            line += QLatin1Char(' ') + doc::textMember(c, "url");
        } else if (type == doc::block::table) {
            line += QStringLiteral(" %1x%2").arg(json::getInt(c, "rows")).arg(json::getInt(c, "cols"));
            QStringList cells;
            for (const json::Value& row : c.at("cells").as_array()) {
                QStringList r;
                for (const json::Value& cell : row.as_array()) r << doc::textMember(cell.as_object(), "text") + spansOf(cell.as_object());
                cells << r.join(QLatin1Char('|'));
            }
            line += QLatin1Char(' ') + cells.join(QLatin1Char('/'));
            if (const json::Array* merged = attrs ? json::optArray(a, "mergedCells") : nullptr) {
                QStringList regions;
                for (const json::Value& m : *merged) {
                    const json::Object& o = m.as_object();
                    regions << QStringLiteral("%1,%2-%3,%4")
                                   .arg(json::getInt(o, "startRow"))
                                   .arg(json::getInt(o, "startCol"))
                                   .arg(json::getInt(o, "endRow"))
                                   .arg(json::getInt(o, "endCol"));
                }
                line += QStringLiteral(" merged ") + regions.join(QLatin1Char(';'));
            }
        } else if (type != doc::block::hr) {
            line += QStringLiteral(" \"%1\"").arg(doc::textMember(c, "text")) + spansOf(c);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// The paste with web images "stored" under att:// names and other images kept.
std::vector<json::Object> pasted(const QString& html, bool storeImages = true) {
    paste::HtmlConversion conversion = paste::convertHtml(html.toUtf8());
    std::vector<paste::ImageOutcome> outcomes;
    int n = 0;
    for (const paste::PastedImage& image : conversion.images) {
        paste::ImageOutcome o;
        if (!paste::isWebImageSource(image.source))
            o.keep = true;
        else if (storeImages)
            o.resourceAddress = QStringLiteral("att://img%1.png").arg(++n);
        outcomes.push_back(o);
    }
    const auto merges = conversion.merges;
    doc::NodeIdSource ids;
    return paste::readPastedMarkdown(paste::conversionMarkdown(std::move(conversion), outcomes), merges, ids);
}

struct Case {
    const char* name;
    const char* html;
    const char* expected;
};

TEST(HtmlPaste, ConvertsElementsToBlocks) {
    const Case cases[] = {
        {"headings and emphasis", "<h2>Big <b>bold</b> <i>it</i></h2><p>a <strong>b</strong> <em>c</em> <u>u</u> <s>s</s> x<sup>2</sup> H<sub>2</sub>O</p>",
         "heading:2 \"Big bold it\" {bold 4..7} {italic 9..10}\n"
         "paragraph \"a b c u s x2 H2O\" {bold 2..2} {italic 4..4} {underline 6..6} {strike 8..8} {superscript 11..11} {subscript 14..14}"},
        {"white space collapses", "<p>  one\n\t two   <b> three </b>  </p>", "paragraph \"one two three\" {bold 8..12}"},
        {"links keep their address, scripts lose it",
         "<p><a href=\"https://e.org/a?b=1&amp;c=2\">site</a> <a href=\"javascript:alert(1)\">js</a> <a href=\"#top\">up</a></p>",
         "paragraph \"site js up\" {link 0..3 https://e.org/a?b=1&c=2}"},
        {"nested lists", "<ul><li>one<ul><li>inner <em>x</em><ol><li>deep</li></ol></li></ul></li><li>two</li></ul>",
         "list_item:u:0 \"one\"\nlist_item:u:1 \"inner x\" {italic 6..6}\nlist_item:o:2 \"deep\"\nlist_item:u:0 \"two\""},
        {"ordered start and tasks", "<ol start=\"4\"><li>four</li><li>five</li></ol><ul><li><input type=checkbox checked> done</li><li><input type=checkbox>open</li></ul>",
         "list_item:o:0:start=4 \"four\"\nlist_item:o:0 \"five\"\ntodo_item:x:0 \"done\"\ntodo_item: :0 \"open\""},
        {"code block and inline code", "<p>run <code>a*b*c</code></p><pre class=\"language-python\">def f():\n    return \"```\"\n</pre>",
         "paragraph \"run a*b*c\" {code 4..8}\ncode_block:python \"def f():\n    return \"```\"\""},
        {"quotes", "<blockquote><p>first</p><p>second</p></blockquote>", "blockquote \"first\nsecond\""},
        {"markup characters stay text",
         "<p>- dash</p><p># hash</p><p>1. one</p><p>&gt; gt</p><p>*.txt and *.md, a_b_c, [x](y), $5 $6, ~~no~~, `tick`</p><p>```</p><p>| a | b |</p><p>after</p>",
         "paragraph \"- dash\"\nparagraph \"# hash\"\nparagraph \"1. one\"\nparagraph \"> gt\"\n"
         "paragraph \"*.txt and *.md, a_b_c, [x](y), $5 $6, ~~no~~, `tick`\"\nparagraph \"```\"\nparagraph \"| a | b |\"\nparagraph \"after\""},
        {"nested styles of one kind make one span",
         "<p><b>x<b>y</b></b> <i>u<em>v</em></i> <s>a<s>b<s>c</s></s></s></p>",
         "paragraph \"xy uv abc\" {bold 0..1} {italic 3..4} {strike 6..8}"},
        {"unclosed strikes the parser opens again in each quote",
         "<s/x><blockquote>q</blockquote><s/x><blockquote>r</blockquote><s/x><p>t</p>",
         "blockquote \"q\nr\" {strike 0..0} {strike 2..2}\nparagraph \"t\" {strike 0..0}"},
        {"line breaks and rules", "<p>a<br>b</p><hr><p>c</p>", "paragraph \"a\"\nparagraph \"b\"\nhr\nparagraph \"c\""},
        {"scripts and styles are not text", "<style>p{}</style><script>var x=1;</script><p>seen</p>", "paragraph \"seen\""},
        {"colspan and rowspan regions",
         "<table><tr><th colspan=\"2\">Head</th><th>C</th></tr><tr><td rowspan=2>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td><b>e</b></td></tr></table>",
         "table 3x3 Head||C/a|b|c/|d|e {bold 0..0} merged 0,0-0,1;1,0-2,0"},
        {"a rowspan in the first cell", "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         "table 2x2 a|b/|c merged 0,0-1,0"},
        {"spans read as 1..50", "<table><tr><td colspan=0>a</td><td colspan=x>b</td><td colspan=999>c</td></tr></table>",
         "table 1x52 a|b|c||||||||||||||||||||||||||||||||||||||||||||||||| merged 0,2-0,51"},
        {"two tables, merges in the second", "<table><tr><td>a</td><td>b</td></tr></table><p>between</p><table><tr><td colspan=2>wide</td></tr><tr><td>x</td><td>y|z</td></tr></table>",
         "table 1x2 a|b\nparagraph \"between\"\ntable 2x2 wide|/x|y|z merged 0,0-0,1"},
        {"a one-column table becomes paragraphs", "<table><tr><td>only</td></tr><tr><td>col</td></tr></table>", "paragraph \"only\"\nparagraph \"col\""},
        {"cells hold inline text", "<table><tr><td><p>two</p><p>paras</p></td><td><a href=\"https://l.org\">l</a><img src=\"https://i.org/a.png\" alt=\"pic\"></td></tr></table>",
         "table 1x2 two paras|l pic {link 0..0 https://l.org}"},
        {"images: stored, kept, linked",
         "<p>see <img src=\"https://e.org/a.png\" alt=\"A [1]\"> then</p><img src=\"data:image/png;base64,AAAA\"><a href=\"https://e.org\"><img src=\"https://e.org/b.png\"></a>",
         "paragraph \"see\"\nimage att://img1.png\nimage_caption \"A 1\"\nparagraph \"then\"\nimage data:image/png;base64,AAAA\nimage att://img2.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(summary(pasted(QString::fromUtf8(c.html))), QString::fromUtf8(c.expected)) << c.name;
}

TEST(HtmlPaste, ImagesNotStoredBecomeLinks) {
    EXPECT_EQ(summary(pasted(QStringLiteral("<img src=\"https://e.org/a.png\" alt=\"Alt\"><img src=\"http://e.org/b.png\">"), false)),
              QStringLiteral("paragraph \"Alt\" {link 0..2 https://e.org/a.png}\nparagraph \"http://e.org/b.png\" {link 0..17 http://e.org/b.png}"));
}

TEST(HtmlPaste, TablesStayWithinTheCellBound) {
    paste::HtmlConversionLimits limits;
    limits.maxTableCells = 12;
    // 3 columns: rows 0..3 fit (12 cells), the fifth row is cut, and the second table gets nothing.
    QString html = QStringLiteral("<table>");
    for (int r = 0; r < 5; ++r) html += QStringLiteral("<tr><td>a%1</td><td>b</td><td>c</td></tr>").arg(r);
    html += QStringLiteral("</table><table><tr><td>x</td><td>y</td></tr></table>");
    const paste::HtmlConversion conversion = paste::convertHtml(html.toUtf8(), limits);
    ASSERT_EQ(conversion.blocks.size(), 1u);
    EXPECT_EQ(json::getInt(conversion.blocks[0].at("content").as_object(), "rows"), 4);
    ASSERT_EQ(conversion.notes.size(), 2);
    EXPECT_TRUE(conversion.notes[0].contains(QLatin1String("cut to 4 x 3")));
    // A span reaching past the bound ends the table where it starts.
    const paste::HtmlConversion wide = paste::convertHtml("<table><tr><td>a</td><td colspan=50 rowspan=50>b</td></tr></table>", limits);
    ASSERT_EQ(wide.blocks.size(), 1u);
    EXPECT_EQ(json::getInt(wide.blocks[0].at("content").as_object(), "cols"), 2);
    EXPECT_TRUE(wide.merges[0].empty());
}

TEST(HtmlPaste, HostileNestingAndSizeStayLinear) {
    // Nesting as deep as the bound is read (the walk keeps its own stack); deeper nesting is
    // refused before the parser, whose cost grows with the square of the depth.
    for (const char* open : {"<div>", "<b>", "<ul><li>", "<blockquote>", "<table><tr><td>", "<span title='>'>"}) {
        const QByteArray html = QByteArray(open).repeated(1000) + "deep";
        const paste::HtmlConversion conversion = paste::convertHtml(html);
        ASSERT_FALSE(conversion.blocks.empty()) << open;
        QString all;
        for (const json::Object& b : conversion.blocks) all += json::write(b);
        EXPECT_TRUE(all.contains(QLatin1String("deep"))) << open;
        EXPECT_THROW(paste::convertHtml(QByteArray(open).repeated(1001) + "deep"), ArgumentError) << open;
    }
    // Elements closed by the next one, void ones, comments and script text add no depth.
    const QByteArray flat = QByteArray("<li>a<p>b<td>c<br><img src=x><!-- <div><div> --><script>'<div>'</script>").repeated(5000);
    EXPECT_NO_THROW(paste::convertHtml(flat));
    // Two megabytes of paragraphs.
    const QByteArray big = QByteArray("<p>word <b>bold</b> <a href=\"https://x.org\">link</a></p>\n").repeated(40'000);
    const paste::HtmlConversion conversion = paste::convertHtml(big);
    EXPECT_EQ(conversion.blocks.size(), 40'000u);
    paste::HtmlConversionLimits limits;
    limits.maxHtmlBytes = 1000;
    EXPECT_THROW(paste::convertHtml(big, limits), ArgumentError);
}

TEST(HtmlPaste, MergedCellsOfEveryTable) {
    const auto merges = paste::extractMergedCells(
        "<table><tr><td>a</td><td>b</td></tr></table>"
        "<table><tr><td rowspan=2>x<table><tr><td colspan=3>in</td></tr></table></td><td>y</td></tr><tr><td>z</td></tr></table>");
    ASSERT_EQ(merges.size(), 3u);
    EXPECT_TRUE(merges[0].empty());
    EXPECT_EQ(merges[1], (std::vector<markdown::MergeRegion>{{0, 0, 1, 0}}));
    EXPECT_EQ(merges[2], (std::vector<markdown::MergeRegion>{{0, 0, 0, 2}}));
    EXPECT_TRUE(paste::extractMergedCells(QByteArray("<div>").repeated(2000)).empty());
}

TEST(HtmlPaste, RichMarkers) {
    EXPECT_FALSE(paste::hasRichHtmlMarkers(QStringLiteral("<div><p>plain</p></div>")));
    EXPECT_FALSE(paste::hasRichHtmlMarkers(QStringLiteral("<P><B>upper</B></P>")));
    EXPECT_TRUE(paste::hasRichHtmlMarkers(QStringLiteral("<p><b>x</b></p>")));
    EXPECT_TRUE(paste::hasRichHtmlMarkers(QStringLiteral("<span style=\"\">x</span>")));
    EXPECT_FALSE(paste::hasRichHtmlMarkers(QStringLiteral("<span>x</span>")));
}

}  // namespace
