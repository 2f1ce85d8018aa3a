// The Markdown writer: inline markers of styled runs, the block forms, front matter, the three
// image strategies and the decoration summary.

#include "export/renderers/markdown_renderer.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

using namespace skerrow;

namespace {

ExportSpan span(ExportSpanType t, int start, int end, QVariantMap data = {}) {
    ExportSpan s;
    s.type = t;
    s.start = start;
    s.end = end;
    if (!data.isEmpty()) s.data = data;
    return s;
}

ExportBlock block(ExportBlockType t, const QString& text, QVariantMap data = {}, int level = 0) {
    ExportBlock b;
    b.id = QStringLiteral("b") + text.left(4);
    b.type = t;
    b.level = level;
    b.content.text = text;
    b.data = data;
    return b;
}

struct RunCase {
    const char* name;
    QString text;
    QList<ExportSpan> spans;
    bool preserveWikilinks;
    QString expected;
};

TEST(MarkdownInlineWriter, MarkersFollowTheSpanTable) {
    using T = ExportSpanType;
    const QVariantMap url{{QStringLiteral("url"), QStringLiteral("docs/intro.html")}};
    const RunCase cases[] = {
        {"bold covers its inclusive end", "abc", {span(T::bold, 0, 2)}, true, "**abc**"},
        {"one-character span", "abc", {span(T::bold, 0, 0)}, true, "**a**bc"},
        {"link with its url", "hello world", {span(T::link, 0, 4, url)}, true, "[hello](docs/intro.html) world"},
        {"no spans keeps markup characters", "a*b", {}, true, "a*b"},
        {"nested spans close in start order", "abcdefghij", {span(T::bold, 0, 9), span(T::italic, 2, 9)}, true,
         "**ab*cdefghij***"},
        {"overlapping spans interleave", "abcdefgh", {span(T::bold, 0, 4), span(T::italic, 2, 7)}, true,
         "**ab*cde**fgh*"},
        {"wiki link kept", "Project plan", {span(T::wikilink, 0, 11)}, true, "[[Project plan]]"},
        {"wiki link bare", "Project plan", {span(T::wikilink, 0, 11)}, false, "Project plan"},
        {"colour without a value inherits", "ab", {span(T::textColor, 0, 1)}, true,
         "<span style=\"color:inherit\">ab</span>"},
        {"colour gets its hash", "ab", {span(T::textColor, 0, 1, {{QStringLiteral("color"), QStringLiteral("e53935")}})},
         true, "<span style=\"color:#e53935\">ab</span>"},
        {"size without a scale is 100 percent", "ab", {span(T::fontSize, 0, 1)}, true,
         "<span style=\"font-size:100%\">ab</span>"},
        {"size truncates", "ab", {span(T::fontSize, 0, 1, {{QStringLiteral("scale"), 0.855}})}, true,
         "<span style=\"font-size:85%\">ab</span>"},
        {"formula then its covered character", "x\uFFFCy",
         {span(T::mathInline, 1, 1, {{QStringLiteral("latex"), QStringLiteral("a^2")}})}, true, "x$a^2$\uFFFCy"},
        {"formula without latex", "\uFFFC", {span(T::mathInline, 0, 0)}, true, "$$\uFFFC"},
        {"html fallbacks", "abcd",
         {span(T::underline, 0, 0), span(T::superscript, 1, 1), span(T::subscript, 2, 2), span(T::highlight, 3, 3)},
         true, "<u>a</u><sup>b</sup><sub>c</sub><mark>d</mark>"},
        {"empty text, reversed span", "", {span(T::bold, 0, -1)}, true, "****"},
        {"end beyond the text", "ab", {span(T::code, 0, 9)}, true, "`ab`"},
        // Text typed as text stays text for a reader that takes HTML: tags and references.
        {"a tag typed as text", "<script>alert(1)</script>", {}, true, "&lt;script>alert(1)&lt;/script>"},
        {"a tag typed beside a span", "<b>x</b> y", {span(T::italic, 9, 9)}, true, "&lt;b>x&lt;/b> *y*"},
        {"comparisons and references", "a < b && c &amp; &#38; <!-- d", {}, true, "a < b && c &amp;amp; &amp;#38; &lt;!-- d"},
        {"what opens no tag stays as typed", "x<y, AT&T, <3 and a <b", {}, true, "x<y, AT&T, <3 and a &lt;b"},
        {"code keeps its characters", "<b> & <i>", {span(T::code, 0, 2)}, true, "`<b>` & &lt;i>"},
        // A formula is written as typed: a link found inside it adds no marker.
        {"a link inside a formula", "x\uFFFCy",
         {span(T::mathInline, 1, 1, {{QStringLiteral("latex"), QStringLiteral("\\href{https://a.org}{a}")}}),
          span(T::link, 1, 1, {{QStringLiteral("url"), QStringLiteral("https://a.org")}})},
         true, "x$\\href{https://a.org}{a}$\uFFFCy"},
        {"a link around a formula", "ab\uFFFCcd",
         {span(T::link, 0, 3, {{QStringLiteral("url"), QStringLiteral("https://a.org")}}),
          span(T::mathInline, 2, 2, {{QStringLiteral("latex"), QStringLiteral("<x>")}})},
         true, "[ab$<x>$\uFFFCc](https://a.org)d"},
        {"a formula over the end of a link", "a\uFFFC\uFFFCb",
         {span(T::link, 0, 1, {{QStringLiteral("url"), QStringLiteral("https://a.org")}}),
          span(T::mathInline, 1, 2, {{QStringLiteral("latex"), QStringLiteral("x")}})},
         true, "a$x$\uFFFC\uFFFCb"},
    };
    for (const RunCase& c : cases) {
        MarkdownExportOptions o;
        o.preserveWikilinks = c.preserveWikilinks;
        EXPECT_EQ(MarkdownRenderer::renderTextRun(ExportTextRun{c.text, c.spans}, o), c.expected) << c.name;
    }
}

TEST(MarkdownInlineWriter, AColourThatIsNotSixHexDigitsLeavesTheTagOutAndKeepsTheText) {
    MarkdownExportOptions o;
    for (const char* bad : {"red;x", "#12345", "#1234567", "\"><script>", "#ggg000"}) {
        const ExportTextRun run{QStringLiteral("keep"),
                                {span(ExportSpanType::textColor, 0, 3, {{QStringLiteral("color"), QString::fromUtf8(bad)}})}};
        EXPECT_EQ(MarkdownRenderer::renderTextRun(run, o), QStringLiteral("keep")) << bad;
    }
}

ExportDocument docOf(QList<ExportBlock> blocks) {
    ExportDocument d;
    d.noteId = QStringLiteral("n1");
    d.metadata.title = QStringLiteral("Plan: one");
    d.metadata.tags = {QStringLiteral("work")};
    d.metadata.created = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    d.metadata.updated = d.metadata.created;
    d.blocks = std::move(blocks);
    return d;
}

TEST(MarkdownWriter, FrontMatterThenBlocksWithOneEmptyLineBetween) {
    MarkdownRenderer w;
    ExportOptions o = ExportOptions::defaults();
    const ExportDocument d = docOf({block(ExportBlockType::paragraph, "A"), block(ExportBlockType::paragraph, "B")});
    EXPECT_EQ(w.renderText(d, o), d.metadata.toFrontmatter() + QStringLiteral("\nA\n\nB\n"));
    EXPECT_TRUE(d.metadata.toFrontmatter().startsWith(QStringLiteral("---\ntitle: \"Plan: one\"\ntags:\n  - work\n")));
    o.markdown.includeFrontmatter = false;
    EXPECT_EQ(w.renderText(d, o), QStringLiteral("A\n\nB\n"));
}

TEST(MarkdownWriter, BlockForms) {
    ExportOptions o = ExportOptions::defaults();
    o.markdown.includeFrontmatter = false;
    using T = ExportBlockType;
    ExportBlock ordered = block(T::listItem, "one", {{QStringLiteral("listType"), QStringLiteral("ordered")}});
    ExportBlock third = ordered;
    third.listNumber = 3;
    third.content.text = QStringLiteral("three");
    ExportBlock title = block(T::collapsible, "body", {{QStringLiteral("title"), QVariantMap{{QStringLiteral("text"), QStringLiteral("More")}}}});
    const struct {
        const char* name;
        QList<ExportBlock> blocks;
        QString expected;
    } cases[] = {
        {"tight list then paragraph",
         {block(T::listItem, "a"), block(T::listItem, "b", {}, 1), block(T::paragraph, "p")},
         "- a\n  - b\np\n"},
        {"ordered numbers", {ordered, third}, "1. one\n3. three\n"},
        {"tasks", {block(T::todoItem, "done", {{QStringLiteral("checked"), true}}), block(T::todoItem, "open")},
         "- [x] done\n- [ ] open\n"},
        {"heading clamped", {block(T::heading, "Deep", {{QStringLiteral("level"), 8}})}, "###### Deep\n"},
        {"code", {block(T::codeBlock, "x = 1\ny", {{QStringLiteral("language"), QStringLiteral("py")}})},
         "```py\nx = 1\ny\n```\n"},
        {"math", {block(T::mathBlock, "ignored", {{QStringLiteral("latex"), QStringLiteral("E=mc^2")}})},
         "$$\nE=mc^2\n$$\n"},
        {"quote lines", {block(T::blockquote, "one\ntwo")}, "> one\n> two\n"},
        {"rule", {block(T::hr, "")}, "---\n"},
        {"details", {title}, "<details>\n<summary>More</summary>\n\nbody\n</details>\n"},
        {"details untitled", {block(T::collapsible, "b")}, "<details>\n<summary>Details</summary>\n\nb\n</details>\n"},
        {"embed", {block(T::embed, "", {{QStringLiteral("target"), QStringLiteral("Other")}})}, "![[Other]]\n"},
        {"asset", {block(T::asset, "file.pdf", {{QStringLiteral("resourceId"), QStringLiteral("r1")}})},
         "[file.pdf](qv://asset/r1)\n"},
        {"diagram default language", {block(T::diagram, "graph TD")}, "```mermaid\ngraph TD\n```\n"},
        {"raw as written", {block(T::raw, "x", {{QStringLiteral("raw"), QStringLiteral("<b>*</b>")}})}, "<b>*</b>\n"},
        {"embedded reference",
         {block(T::refBlock, "", {{QStringLiteral("refMode"), QStringLiteral("embed")},
                                  {QStringLiteral("targetTitle"), QStringLiteral("Plan")},
                                  {QStringLiteral("targetBlockId"), QStringLiteral("b1")}})},
         "![[Plan#^b1]]\n"},
        {"reference without target", {block(T::refBlock, "seen text")}, "> seen text\n"},
    };
    MarkdownRenderer w;
    for (const auto& c : cases) EXPECT_EQ(w.renderText(docOf(c.blocks), o), c.expected) << c.name;
}

TEST(MarkdownWriter, TablesPadShortRowsAndEscapeBars) {
    ExportOptions o = ExportOptions::defaults();
    o.markdown.includeFrontmatter = false;
    const auto cell = [](const QString& t) { return QVariantMap{{QStringLiteral("text"), t}}; };
    ExportBlock t = block(ExportBlockType::table, "");
    t.data = {{QStringLiteral("cols"), 3},
              {QStringLiteral("cells"), QVariantList{QVariantList{cell("a"), cell("b|c"), cell("d"), cell("extra")},
                                                     QVariantList{cell("x")}}}};
    MarkdownRenderer w;
    EXPECT_EQ(w.renderText(docOf({t}), o), QStringLiteral("| a | b\\|c | d |\n| --- | --- | --- |\n| x |  |  |\n"));
}

TEST(MarkdownWriter, ImageAddressesFollowTheStrategy) {
    ExportDocument d = docOf({block(ExportBlockType::image, "",
                                    {{QStringLiteral("resourceId"), QStringLiteral("pic.png")},
                                     {QStringLiteral("alt"), QStringLiteral("A cat")}}),
                              block(ExportBlockType::image, "",
                                    {{QStringLiteral("resourceId"), QStringLiteral("gone")},
                                     {QStringLiteral("url"), QStringLiteral("att://gone")}}),
                              block(ExportBlockType::image, "", {{QStringLiteral("url"), QStringLiteral("https://x.org/a.png")}})});
    d.resources.insert(ResolvedResource::make(QStringLiteral("pic.png"), QByteArray("PNG!"), QStringLiteral("image/png")));
    ExportOptions o = ExportOptions::defaults();
    o.markdown.includeFrontmatter = false;
    MarkdownRenderer w;
    const struct {
        ImageStrategy strategy;
        QString expected;
    } cases[] = {
        {ImageStrategy::link, "![A cat](qv://asset/pic.png)\n\n![](qv://asset/gone)\n\n![](https://x.org/a.png)\n"},
        {ImageStrategy::copy, "![A cat](assets/pic.png)\n\n![](assets/gone)\n\n![](https://x.org/a.png)\n"},
        {ImageStrategy::embed, "![A cat](data:image/png;base64,UE5HIQ==)\n\n![](att://gone)\n\n![](https://x.org/a.png)\n"},
    };
    for (const auto& c : cases) {
        o.markdown.imageStrategy = c.strategy;
        EXPECT_EQ(w.renderText(d, o), c.expected) << int(c.strategy);
    }
}

TEST(MarkdownWriter, FirstLineIndentFromTheNoteElseTheOptions) {
    ExportOptions o = ExportOptions::defaults();
    o.markdown.includeFrontmatter = false;
    o.editorFirstLineIndent = true;
    ExportDocument d = docOf({block(ExportBlockType::paragraph, "text"), block(ExportBlockType::paragraph, ""),
                              block(ExportBlockType::paragraph, "\u3000kept")});
    MarkdownRenderer w;
    EXPECT_EQ(w.renderText(d, o), QStringLiteral("\u3000\u3000text\n\n\n\n\u3000kept\n"));
    d.metadata.firstLineIndent = false;
    EXPECT_EQ(w.renderText(d, o), QStringLiteral("text\n\n\n\n\u3000kept\n"));
}

QVariantMap decoration(const QString& id, const QString& kind, const QVariantMap& anchor, QVariantMap extras = {}) {
    QVariantMap m{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("resource_id"), QStringLiteral("star")},
                  {QStringLiteral("anchor"), anchor},
                  {QStringLiteral("transform"), QVariantMap{{QStringLiteral("scale"), 1.0}, {QStringLiteral("rotation"), 0.0},
                                                            {QStringLiteral("z_index"), 0}, {QStringLiteral("opacity"), 1.0}}},
                  {QStringLiteral("locked"), false}};
    if (!extras.isEmpty()) m[QStringLiteral("extras")] = extras;
    return m;
}

TEST(MarkdownWriter, DecorationSummaryNamesEachDecorationAndWhereItSits) {
    ExportOptions o = ExportOptions::defaults();
    o.markdown.includeFrontmatter = false;
    ExportBlock heading = block(ExportBlockType::heading, " Intro ");
    heading.id = QStringLiteral("h1");
    ExportBlock para = block(ExportBlockType::paragraph, "p");
    para.id = QStringLiteral("p7");
    ExportDocument d = docOf({heading, para});
    const QVariantMap free{{QStringLiteral("block_id"), QVariant()}, {QStringLiteral("rel"), QStringLiteral("free")},
                           {QStringLiteral("dx"), 1.0}, {QStringLiteral("dy"), 2.0}};
    const auto near = [](const char* id) {
        return QVariantMap{{QStringLiteral("block_id"), QString::fromUtf8(id)}, {QStringLiteral("rel"), QStringLiteral("after")},
                           {QStringLiteral("dx"), 0.0}, {QStringLiteral("dy"), 0.0}};
    };
    const QString longText = QString(61, u'n');
    d.decorations = {decoration("d1", "sticker", near("h1")), decoration("d2", "sticky_note", near("p7"),
                                                                          {{QStringLiteral("text"), longText}}),
                     decoration("d3", "stamp", free), QVariantMap{{QStringLiteral("id"), QStringLiteral("broken")}},
                     decoration("d4", "tape", free)};
    MarkdownRenderer w;
    EXPECT_EQ(w.renderText(d, o),
              QStringLiteral("#  Intro \n\np\n\n---\n\n### Decorations\n\n"
                             "- \u2728 sticker (star) \u2014 *near \"Intro\"*\n"
                             "- \U0001F4DD sticky note: \"") +
                  QString(60, u'n') +
                  QStringLiteral("\u2026\" \u2014 *near block p7*\n"
                                 "- \U0001F3F7\uFE0F stamp (star)\n"
                                 "- \U0001F4CE tape (star)\n"));
    // Entries that all fail to read leave no summary at all.
    d.decorations = {QVariantMap{{QStringLiteral("kind"), QStringLiteral("sticker")}}};
    EXPECT_EQ(w.renderText(d, o), QStringLiteral("#  Intro \n\np\n"));
}

}  // namespace
