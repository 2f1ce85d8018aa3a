// Display formulas in Markdown: the block syntaxes, equation labels and the preview's numbering.

#include "markdown/preview_html.h"
#include "markdown/tex_block_syntax.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::markdown;

namespace {

QStringList split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char('\n')); }

}  // namespace

TEST(TexBlockSyntax, MultiLineBlocksAsATable) {
    struct Case {
        const char* name;
        const char* text;
        bool opens;
        QString latex;
        qsizetype next;
    };
    const Case cases[] = {
        {"two lines", "$$\na\nb\n$$\nafter", true, QStringLiteral("a\nb\n"), 4},
        {"blanks around the delimiters", "  $$ \nx\n $$  ", true, QStringLiteral("x\n"), 3},
        {"bracket pair", "\\[\nx\n\\]", true, QStringLiteral("x\n"), 3},
        {"dollars do not close a bracket", "\\[\nx\n$$\ny\n\\]", true, QStringLiteral("x\n$$\ny\n"), 5},
        {"a bracket does not close dollars", "$$\nx\n\\]\n$$", true, QStringLiteral("x\n\\]\n"), 4},
        {"never closed", "$$\nx\ny", true, QStringLiteral("x\ny\n"), 3},
        {"dollars then text close nothing", "$$\nx\n$$ more\n$$", true, QStringLiteral("x\n$$ more\n"), 4},
        {"dollars then text open nothing", "$$x", false, {}, 0},
        {"a one-line formula opens no multi-line block", "$$ x $$", false, {}, 0},
    };
    for (const Case& c : cases) {
        const QStringList lines = split(c.text);
        ASSERT_EQ(TexBlockSyntax::canParse(lines.front()), c.opens) << c.name;
        if (!c.opens) continue;
        const TexBlock b = TexBlockSyntax::parse(lines, 0);
        EXPECT_EQ(b.latex, c.latex) << c.name;
        EXPECT_EQ(b.next, c.next) << c.name;
    }
}

TEST(TexBlockSyntax, SingleLineFormulas) {
    struct Case {
        const char* line;
        bool matches;
        QString latex;
    };
    const Case cases[] = {
        {"$$ x^2 $$", true, QStringLiteral("x^2")},
        {"  \\[a\\]  ", true, QStringLiteral("a")},
        {"$$a\\]", true, QStringLiteral("a")},  // the pair need not match
        {"\\[ a $$", true, QStringLiteral("a")},
        {"$$a $$ b$$", true, QStringLiteral("a $$ b")},  // up to the last pair
        {"$$$$", false, {}},
        {"$$", false, {}},
        {"$$ x $$ tail", false, {}},
    };
    for (const Case& c : cases) {
        const QStringList lines = split(c.line);
        ASSERT_EQ(SingleLineMathBlockSyntax::canParse(lines.front()), c.matches) << c.line;
        if (c.matches) {
            const TexBlock b = SingleLineMathBlockSyntax::parse(lines, 0);
            EXPECT_EQ(b.latex, c.latex) << c.line;
            EXPECT_EQ(b.next, 1);
        }
    }
}

TEST(TexBlockSyntax, LabelsAndNumbering) {
    struct Case {
        QString source;
        QString latex;
        QString label;
        int counterAfter;  // starting from 0
    };
    const Case cases[] = {
        {QStringLiteral(" a = b \n"), QStringLiteral("a = b"), QStringLiteral("(1)"), 1},
        {QStringLiteral("x \\tag{3a}"), QStringLiteral("x"), QStringLiteral("(3a)"), 0},
        {QStringLiteral("x \\tag*{A}"), QStringLiteral("x"), QStringLiteral("A"), 0},
        {QStringLiteral("x \\tag {B} + \\tag{C}"), QStringLiteral("x  + \\tag{C}"), QStringLiteral("(B)"), 0},
        {QStringLiteral("x \\notag"), QStringLiteral("x"), QString(), 0},
        // Beside "\notag" a tag command goes from the source and gives no label.
        {QStringLiteral("x \\notag \\tag{7}"), QStringLiteral("x"), QString(), 0},
        {QStringLiteral("x \\tag*{7}\\notag"), QStringLiteral("x"), QString(), 0},
        // A longer command that begins with the same letters is no "\notag".
        {QStringLiteral("\\notagged x"), QStringLiteral("\\notagged x"), QStringLiteral("(1)"), 1},
    };
    for (const Case& c : cases) {
        TexNumberingController numbering;
        const TexLabelled l = labelTexBlock(c.source, numbering);
        EXPECT_EQ(l.latex, c.latex) << c.source.toStdString();
        EXPECT_EQ(l.label, c.label) << c.source.toStdString();
        EXPECT_EQ(numbering.counter(), c.counterAfter) << c.source.toStdString();
    }
    TexNumberingController numbering;
    EXPECT_EQ(numbering.next(), 1);
    EXPECT_EQ(numbering.next(), 2);
    numbering.reset();
    EXPECT_EQ(numbering.next(), 1);
}

// The pane's controller is reset before each build: every preview numbers from 1, and a
// tag beside "\notag" never reaches the formula that is drawn.
TEST(TexBlockSyntax, PreviewNumbersFromOneAndDropsTagsBesideNotag) {
    const QString source = QStringLiteral("$$\na\n$$\n\n\\[\nb \\notag \\tag{9}\n\\]\n\n$$\nc\n$$\n\n$$\nd \\tag*{K}\n$$\n");
    TexNumberingController numbering;
    numbering.next();
    numbering.next();  // left over from an earlier build
    const PreviewHtml first = renderPreviewHtml(source, PreviewStyle{}, numbering);
    EXPECT_EQ(first.displayEquations, 4);
    EXPECT_EQ(numbering.counter(), 2);
    for (const char* label : {">(1)<", ">(2)<", ">K<"}) EXPECT_TRUE(first.html.contains(QLatin1String(label))) << label;
    EXPECT_FALSE(first.html.contains(QLatin1String(">(3)<")));
    EXPECT_FALSE(first.html.contains(QLatin1String(">(9)<")));
    EXPECT_TRUE(first.html.contains(formulaImageUrl(QStringLiteral("b"), true).toHtmlEscaped()));
    EXPECT_FALSE(first.html.contains(QLatin1String("tag%7B9")));
    const PreviewHtml second = renderPreviewHtml(source, PreviewStyle{}, numbering);
    EXPECT_EQ(second.html, first.html);
    // A block never closed runs to the end of the text.
    const PreviewHtml open = renderPreviewHtml(QStringLiteral("text\n\n$$\nx\ny"), PreviewStyle{}, numbering);
    EXPECT_TRUE(open.html.contains(formulaImageUrl(QStringLiteral("x\ny"), true).toHtmlEscaped()));
}
