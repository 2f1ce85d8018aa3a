// The source field's styling: the line pass, fenced bodies, inline patterns, the palette on
// light and dark paper, and that styling lines one by one equals the pass over the whole text.

#include "markdown/source_styler.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>

using namespace skerrow::markdown;
using R = SourceRole;

namespace {

std::vector<SourceStyleRange> styleLines(const QString& text) {
    std::vector<SourceStyleRange> out;
    SourceFenceState state;
    int at = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (SourceStyleRange r : styleMarkdownSource(line, state)) {
            r.start += at;
            r.end += at;
            out.push_back(r);
        }
        at += int(line.size()) + 1;
    }
    return out;
}

// "text:role" for every range of one line, in order.
QStringList spelled(const QString& line, SourceFenceState state = {}) {
    static const char* names[] = {"fence",   "code",   "comment", "string", "keyword", "number", "cell", "bar",
                                  "callout", "rule",   "qprefix", "quote",  "hmark",   "h1",     "h2",   "h3",
                                  "h4",      "task",   "done",    "indent", "b0",      "b1",     "b2",   "icode",
                                  "bold",    "italic", "strike",  "link",   "image",   "math"};
    QStringList out;
    for (const SourceStyleRange& r : styleMarkdownSource(line, state))
        out << line.mid(r.start, r.end - r.start) + QLatin1Char(':') + QLatin1String(names[int(r.role)]);
    return out;
}

}  // namespace

TEST(SourceStyler, LinesTakeTheirConstructsLooks) {
    struct Case {
        const char* line;
        QStringList ranges;
    };
    const Case cases[] = {
        {"", {}},
        {"- [ ] buy milk", {"- [ ]:task"}},
        {"  - [x] done", {"  - [x]:task", " done:done"}},
        {"- [ x", {}},
        {"- [x] **not bold**", {"- [x]:task", " **not bold**:done"}},
        {"#Title", {}},
        {"＃ Title", {"＃ :hmark", "Title:h1"}},
        {"## Two", {"## :hmark", "Two:h2"}},
        {"####### deep", {"####### :hmark", "deep:h4"}},
        {"- - -", {"- - -:rule"}},
        {"---", {"---:rule"}},
        {"---\r", {}},        // the carriage return belongs to the line: no rule
        {"* * *", {"*:b0"}},  // a bullet; the italic match over its marker is dropped
        {"***", {}},
        {"| a | b |", {"|:bar", " a :cell", "|:bar", " b :cell", "|:bar"}},
        {"> [!tip] Note", {"> [!tip] Note:callout"}},
        {"> [!WARNING] **x**", {"> [!WARNING] **x**:callout"}},
        {"> quoted *x*", {">:qprefix", " quoted *x*:quote"}},
        {"**a** and *b*", {"**a**:bold", "*b*:italic"}},
        {"***x***", {"**x**:bold"}},
        {"![alt](pic.png)", {"[alt](pic.png):link"}},
        {"![](pic.png)", {"![](pic.png):image"}},
        {"$$x$$", {"$x$:math"}},
        {"`a *b*` ~~c~~", {"`a *b*`:icode", "~~c~~:strike"}},
        {"- item", {"-:b0"}},
        {"  + nested", {"  :indent", "+:b1"}},
        {"\t\t\t\t* deep", {"\t\t\t\t:indent", "*:b2"}},
        {"1. ordered", {}},
        {"```js", {"```js:fence"}},
    };
    for (const Case& c : cases) EXPECT_EQ(spelled(QString::fromUtf8(c.line)), c.ranges) << c.line;
}

TEST(SourceStyler, FencesCarryFromLineToLine) {
    SourceFenceState state;
    styleMarkdownSource(u"  ```JS ", state);
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.language, QStringLiteral("js"));
    // The body: comments first, then strings, keywords and numbers; the rest plain code.
    EXPECT_EQ(
        spelled(QStringLiteral("return 'a' + 42; // end"), state),
        (QStringList{"return:keyword", " :code", "'a':string", " + :code", "42:number", "; :code", "// end:comment"}));
    // Comments run first, so one inside a string wins.
    EXPECT_EQ(spelled(QStringLiteral("s = \"a // b\";"), state), (QStringList{"s = \"a :code", "// b\";:comment"}));
    EXPECT_EQ(spelled(QStringLiteral("**no** $inline$"), state), (QStringList{"**no** $inline$:code"}));
    // Any fence line closes, whatever its word; tildes make no fence.
    styleMarkdownSource(u"~~~", state);
    EXPECT_TRUE(state.open);
    styleMarkdownSource(u"```python", state);
    EXPECT_FALSE(state.open);
    EXPECT_TRUE(state.language.isEmpty());
    // A fence never closed styles to the end.
    const QString open = QStringLiteral("```\nint x = 1;\nlast line");
    const std::vector<SourceStyleRange> ranges = styleMarkdownText(open);
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back().end, open.size());
    EXPECT_EQ(ranges.back().role, R::Code);
    // An opening fence on the last line has an empty body.
    EXPECT_EQ(styleMarkdownText(u"text\n```c").size(), 1u);
}

TEST(SourceStyler, LineByLineEqualsTheWholeTextAndSpellsIt) {
    QStringList corpus;
    for (const char* name : {"notes_en.md", "notes_zh.md", "every_block.md", "every_block.expected.md"}) {
        QFile f(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/markdown/fixtures/") + QLatin1String(name));
        if (f.open(QIODevice::ReadOnly)) corpus << QString::fromUtf8(f.readAll());
    }
    corpus << QStringLiteral(
                  "```js\n// a\n\"s\" 'c' 12\n```\n**b** *i* `c` [l](u) ![i]() $m$ ~~s~~\n```\nopen to the end **x**")
           << QStringLiteral("| a | **b** |\n> [!info] x\n- [x] *done*\n---\n# h *i*\n\n\n") << QString();
    ASSERT_GE(corpus.size(), 4);
    for (const QString& text : corpus) {
        const std::vector<SourceStyleRange> whole = styleMarkdownText(text);
        EXPECT_EQ(styleLines(text), whole) << text.left(60).toStdString();
        // Disjoint and in order, inside the text, so the pieces read back spell the text.
        int cursor = 0;
        QString read;
        for (const SourceStyleRange& r : whole) {
            ASSERT_GE(r.start, cursor);
            ASSERT_LT(r.start, r.end);
            ASSERT_LE(r.end, text.size());
            read += text.mid(cursor, r.start - cursor) + text.mid(r.start, r.end - r.start);
            cursor = r.end;
        }
        read += text.mid(cursor);
        EXPECT_EQ(read, text);
    }
}

TEST(SourceStyler, PaletteFollowsTheInk) {
    const SourcePalette dark(QColor(0x33, 0x33, 0x33));  // dark ink on light paper
    const SourcePalette light(QColor(0xEE, 0xEE, 0xEE));
    EXPECT_TRUE(dark.darkInk());
    EXPECT_FALSE(light.darkInk());
    EXPECT_EQ(dark.look(R::Bold).color, QColor::fromRgba(0xFF1F2937));
    EXPECT_EQ(light.look(R::Bold).color, QColor::fromRgba(0xFFE5E7EB));
    EXPECT_EQ(dark.look(R::Link).color, QColor::fromRgba(0xFF312E81));
    EXPECT_EQ(light.look(R::Math).color, QColor::fromRgba(0xFFA7FFEB));
    EXPECT_EQ(light.look(R::CodeKeyword).color, QColor::fromRgba(0xFFC678DD));
    // Opacities replace the ink's alpha.
    const SourcePalette halfInk(QColor(200, 10, 10, 128));
    EXPECT_NEAR(halfInk.look(R::HeadingMarker).color.alphaF(), 0.4, 0.01);
    EXPECT_EQ(halfInk.look(R::HeadingMarker).color.red(), 200);
    EXPECT_NEAR(dark.look(R::InlineCode).background.alphaF(), 0.06, 0.01);
    EXPECT_NEAR(dark.look(R::Link).underlineColor.alphaF(), 0.4, 0.01);
    // Heading levels step from the ink toward the emphasis colour.
    EXPECT_EQ(dark.look(R::Heading1).color.rgb(), QColor::fromRgba(0xFF1F2937).rgb());
    EXPECT_EQ(dark.look(R::Heading4).weight, 600);
    EXPECT_NE(dark.look(R::Heading4).color.rgb(), dark.look(R::Heading1).color.rgb());
    EXPECT_TRUE(dark.look(R::TaskDoneText).strike);
    EXPECT_DOUBLE_EQ(dark.look(R::Rule).letterSpacing, 2.0);
}
