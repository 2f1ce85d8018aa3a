#include "markdown/preview_html.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace skerrow::markdown;

namespace {

QString html(const char* source, const char* query = "") {
    return renderPreviewHtml(QString::fromUtf8(source), PreviewStyle{}, QString::fromUtf8(query)).html;
}

int count(const QString& haystack, const QString& needle) { return int(haystack.count(needle)); }

const QString kMark = QStringLiteral("background-color:rgba(255,255,0,0.6)");

}  // namespace

TEST(PreviewHtml, FindMatchesAreMarkedOutsideCodeOnly) {
    EXPECT_EQ(wrapMarkOutsideCode(QStringLiteral("a note, NOTE and Note"), QStringLiteral("Note")),
              QStringLiteral("a ==note==, ==NOTE== and ==Note=="));
    EXPECT_EQ(wrapMarkOutsideCode(QStringLiteral("x `note` note"), QStringLiteral("note")), QStringLiteral("x `note` ==note=="));
    EXPECT_EQ(wrapMarkOutsideCode(QStringLiteral("```note\nnote\n```\nnote"), QStringLiteral("note")),
              QStringLiteral("```note\nnote\n```\n==note=="));
    EXPECT_EQ(wrapMarkOutsideCode(QStringLiteral("a.b a+b"), QStringLiteral("a.b")), QStringLiteral("==a.b== a+b"));
    EXPECT_EQ(wrapMarkOutsideCode(QStringLiteral("same"), QStringLiteral("  ")), QStringLiteral("same"));
    // In the rendered preview: three marks in the text, none in the code.
    const QString out = html("Note note\n\n`note`\n\n```\nnote\n```\n", "note");
    EXPECT_EQ(count(out, kMark), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("<code>note</code>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<pre class=\"code\" style=\"-qt-user-state:%1\">note</pre>").arg(kCodeBoxUserState)));
}

TEST(PreviewHtml, TablesTasksStrikeFootnotesAndMath) {
    const QString out = html("| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] open\n\n~~gone~~ www.example.com\n\n"
                             "Text[^1]\n\n[^1]: Note.\n\n$x^2$ and \\(y\\)\n\n$$\nE=mc^2\n$$\n\n$$\na\\notag\n$$\n\n$$\nb\\tag{A}\n$$\n\n$$\nc\n$$\n");
    EXPECT_TRUE(out.contains(QStringLiteral("<th>a</th>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<td>2</td>")));
    EXPECT_TRUE(out.contains(QStringLiteral("☑ done")));
    EXPECT_TRUE(out.contains(QStringLiteral("☐ open")));
    // A plain item among tasks keeps a bullet of its own (the list hides its markers); a list
    // without tasks keeps its markers.
    const QString mixed = html("- plain\n- [ ] task\n\n1. one\n");
    EXPECT_TRUE(mixed.contains(QStringLiteral("<li>• plain"))) << mixed.toStdString();
    EXPECT_FALSE(html("- a\n- b\n").contains(QStringLiteral("•")));
    EXPECT_TRUE(out.contains(QStringLiteral("<s>gone</s>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<a href=\"http://www.example.com\">")));
    EXPECT_TRUE(out.contains(QStringLiteral("fn-1")));
    EXPECT_TRUE(out.contains(formulaImageUrl(QStringLiteral("x^2"), false).toHtmlEscaped()));
    EXPECT_TRUE(out.contains(formulaImageUrl(QStringLiteral("y"), false).toHtmlEscaped()));
    EXPECT_TRUE(out.contains(formulaImageUrl(QStringLiteral("E=mc^2"), true).toHtmlEscaped()));
    // Numbered from 1 on every rendering; \notag gives none, \tag{A} its label.
    EXPECT_TRUE(out.contains(QStringLiteral(">(1)<")));
    EXPECT_TRUE(out.contains(QStringLiteral(">(A)<")));
    EXPECT_TRUE(out.contains(QStringLiteral(">(2)<")));
    EXPECT_FALSE(out.contains(QStringLiteral(">(3)<")));
    const PreviewHtml again = renderPreviewHtml(QStringLiteral("$$\nx\n$$\n"), PreviewStyle{});
    EXPECT_EQ(again.displayEquations, 1);
    // Math inside code stays code.
    const QString code = html("`$x$` and\n```\n$$\ny\n$$\n```\n");
    EXPECT_TRUE(code.contains(QStringLiteral("<code>$x$</code>")));
    EXPECT_FALSE(code.contains(QStringLiteral("formula:")));
}

TEST(PreviewHtml, NothingRemoteNothingActive) {
    const QString out = html("<script>alert(1)</script>\n\n![pic](https://evil.example/x.png) ![local](file:///etc/passwd)\n\n"
                             "[bad](javascript:alert(1)) [ok](https://example.com) <img src=\"http://x/y.png\"> <u>under</u>\n\n"
                             "<iframe src=\"https://x\"></iframe>\n");
    EXPECT_FALSE(out.contains(QStringLiteral("<script")));
    EXPECT_TRUE(out.contains(QStringLiteral("&lt;script&gt;")));
    EXPECT_FALSE(out.contains(QStringLiteral("<iframe")));
    EXPECT_FALSE(out.contains(QStringLiteral("javascript:")));
    EXPECT_TRUE(out.contains(QStringLiteral("<a href=\"https://example.com\">ok</a>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<u>under</u>")));
    // Every src the view would load is a resource or a formula.
    const QRegularExpression src(QStringLiteral("src=\"([^\"]*)\""));
    for (auto it = src.globalMatch(out); it.hasNext();) {
        const QString url = it.next().captured(1);
        EXPECT_TRUE(url.startsWith(QLatin1String("att://")) || url.startsWith(QLatin1String("formula:"))) << url.toStdString();
    }
    EXPECT_TRUE(out.contains(QStringLiteral("🖼 pic")));
}

TEST(PreviewHtml, PicturesWikiLinksAndDetails) {
    const QString out = html("![Cat;300;align=center](att://cat%20one.png) [[Other note|shown]] [[Plain]]\n\n"
                             "<details>\n<summary>More</summary>\n\ninside **bold**\n</details>\n");
    EXPECT_TRUE(out.contains(QStringLiteral("src=\"att://cat%20one.png\" width=\"300\"")));
    EXPECT_TRUE(out.contains(QStringLiteral("<p align=\"center\"")));
    EXPECT_TRUE(out.contains(QStringLiteral("href=\"wiki:Other%20note\"")));
    EXPECT_TRUE(out.contains(QStringLiteral(">shown</a>")));
    EXPECT_TRUE(out.contains(QStringLiteral("href=\"wiki:Plain\"")));
    EXPECT_TRUE(out.contains(QStringLiteral("<b>More</b>")));
    EXPECT_FALSE(out.contains(QStringLiteral("&lt;summary")));
    // An empty source is an empty body.
    EXPECT_TRUE(html("").contains(QStringLiteral("<body></body>")));
}

TEST(PreviewHtml, ColoursFromHexText) {
    EXPECT_EQ(parseHexColor(QStringLiteral("#336699")), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(parseHexColor(QStringLiteral("336699")), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(parseHexColor(QStringLiteral("ff336699")), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(parseHexColor(QStringLiteral("80336699")).alpha(), 0x80);
    EXPECT_EQ(parseHexColor(QStringLiteral("#FFF")).alpha(), 0);
    EXPECT_EQ(parseHexColor(QStringLiteral("xyz")), QColor(0, 0, 0));
    EXPECT_EQ(parseHexColor(QString()), QColor(0, 0, 0));
}

namespace {

// What a preview shows of its details blocks: their titles and the bodies of the open ones.
struct Fold {
    QStringList titles;
    QStringList bodies;
};
Fold folds(const QString& source, QSet<int> open, bool forPrint = false) {
    PreviewStyle style;
    style.expandedDetails = std::move(open);
    style.forPrint = forPrint;
    const QString out = renderPreviewHtml(source, style).html;
    static const QRegularExpression title(QStringLiteral("details-arrow\">[^<]*</span>&nbsp;<b>(.*?)</b>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression body(QStringLiteral("class=\"details-body\">(.*?)</td>"), QRegularExpression::DotMatchesEverythingOption);
    Fold f;
    for (auto it = title.globalMatch(out); it.hasNext();) f.titles << it.next().captured(1);
    for (auto it = body.globalMatch(out); it.hasNext();) f.bodies << it.next().captured(1).trimmed();
    return f;
}

}  // namespace

TEST(PreviewHtml, DetailsBlocksShowTheirHeaderAndOpenByTheirLink) {
    const struct {
        const char* name;
        const char* source;
        QSet<int> open;
        QStringList titles;
        QStringList bodies;  // as HTML, of the open blocks
    } cases[] = {
        {"closed", "<details>\n<summary>Usage</summary>\nrun **it**\n</details>", {}, {"Usage"}, {}},
        {"open", "<details>\n<summary>Usage</summary>\nrun **it**\n</details>", {0}, {"Usage"}, {"<p>run <b>it</b></p>"}},
        {"no summary", "<details>\nbody\n</details>", {0}, {"点击展开详情"}, {"<p>body</p>"}},
        {"summary only", "<details>\n<summary>S</summary>\n</details>", {0}, {"S"}, {"&nbsp;"}},
        {"summary over lines", "<details>\n<summary>Two\nlines</summary>\nb\n</details>", {0}, {"Two\nlines"}, {"<p>b</p>"}},
        // The opening line's rest is dropped with it; summary tags are case-sensitive.
        {"same line", "<details><summary>T</summary>\nb\n</details>", {0}, {"点击展开详情"}, {"<p>b</p>"}},
        {"upper summary", "<details>\n<SUMMARY>X</SUMMARY>\n</details>", {}, {"点击展开详情"}, {}},
        // The first closing line ends the block; a nested opening line is body text.
        {"nested", "<details>\n<details>\ninner\n</details>\nafter\n</details>", {0}, {"点击展开详情"}, {"<p>&lt;details&gt;<br/>inner<br/></p>"}},
        {"no closing", "<details>\n<summary>E</summary>\nto the end", {0}, {"E"}, {"<p>to the end</p>"}},
        {"second open", "<details>\n<summary>A</summary>\na\n</details>\n\n<details>\n<summary>B</summary>\nb\n</details>", {1},
         {"A", "B"}, {"<p>b</p>"}},
        // The body has the GitHub syntaxes only: no notes' own inline syntax, no display math.
        {"plain body", "<details>\n<summary>M</summary>\n$$x$$ and [[Wiki]]\n</details>", {0}, {"M"}, {"<p>$$x$$ and [[Wiki]]</p>"}},
        {"not a block", "<details open>\n<summary>O</summary>\n</details>", {0}, {}, {}},
    };
    for (const auto& c : cases) {
        const Fold f = folds(QString::fromUtf8(c.source), c.open);
        EXPECT_EQ(f.titles, c.titles) << c.name;
        EXPECT_EQ(f.bodies, c.bodies) << c.name << " " << f.bodies.join(QStringLiteral("|")).toStdString();
    }
    // Each header toggles by the link of its place in the source.
    const QString two = renderPreviewHtml(QStringLiteral("<details>\na\n</details>\n<details>\nb\n</details>"), PreviewStyle{}).html;
    EXPECT_TRUE(two.contains(QStringLiteral("href=\"details:0\"")));
    EXPECT_TRUE(two.contains(QStringLiteral("href=\"details:1\"")));
    // The printout opens every block and has no toggle links.
    const QString source = QStringLiteral("<details>\n<summary>P</summary>\nprinted\n</details>");
    EXPECT_EQ(folds(source, {}, true).bodies, QStringList{QStringLiteral("<p>printed</p>")});
    PreviewStyle print;
    print.forPrint = true;
    EXPECT_FALSE(renderPreviewHtml(source, print).html.contains(QStringLiteral("details:")));
}

// The note format's own pictures and wiki links: options only after a semicolon, captions
// joined by ";", a web or inline picture never loaded, a click target on every shown picture.
TEST(PreviewHtml, PictureOptionsAndWikiLinkTargets) {
    struct Case {
        const char* source;
        QStringList contains;
        QStringList lacks;
    };
    const Case cases[] = {
        {"![photo;300;align=center](att://r1)",
         {"src=\"att://r1\" width=\"300\" alt=\"photo\"", "<p align=\"center\"", "<a href=\"att://r1\">", ">photo</span>"},
         {}},
        {"![300](att://r1)", {"<img src=\"att://r1\" alt=\"300\" />", ">300</span>"}, {"width="}},
        {"![a；200；ALIGN= Right ；b](att://r2)", {"width=\"200\"", "<p align=\"right\"", ">a;b</span>"}, {}},
        {"![x;12.5](att://r3)", {"width=\"12\""}, {}},
        // The form the block writer gives the note's own pictures.
        {"![;align=center](qv://asset/r4)", {"<a href=\"att://r4\"><img src=\"att://r4\" alt=\"\" />", "<p align=\"center\""}, {"🖼"}},
        {"see ![left](att://r5) here", {"see </p><p align=\"left\" style=\"line-height:100%;\"><a href=\"att://r5\">"}, {}},
        {"![web](https://example.com/a.png)", {"🖼 web"}, {"<img"}},
        {"![inline](data:image/png;base64,iVBORw0KGgo=)", {"🖼 inline"}, {"<img"}},
        {"[[a|b|c]]", {"href=\"wiki:a\"", ">b|c</a>"}, {}},
        {"[[ spaced ]]", {"href=\"wiki:%20spaced%20\"", "> spaced </a>"}, {}},
        {"[[Projects|My projects]]", {"href=\"wiki:Projects\"", ">My projects</a>"}, {}},
    };
    for (const Case& c : cases) {
        const QString out = html(c.source);
        for (const QString& w : c.contains) EXPECT_TRUE(out.contains(w)) << c.source << " lacks " << w.toStdString() << "\n" << out.toStdString();
        for (const QString& w : c.lacks) EXPECT_FALSE(out.contains(w)) << c.source << " has " << w.toStdString();
    }
}
