// Plain text of note documents and the line diff.

#include "core/history/diff_utils.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace skerrow {
namespace {

using enum DiffType;

QString show(const std::vector<DiffLineData>& lines) {
    QStringList out;
    for (const auto& l : lines)
        out << (l.type() == unchanged ? QStringLiteral("=") : l.type() == added ? QStringLiteral("+") : QStringLiteral("-")) +
                   l.text();
    return out.join(QLatin1Char('|'));
}

TEST(LineDiffTest, TableOfCases) {
    struct Case {
        const char* oldText;
        const char* newText;
        const char* expected;
        DiffStats stats;
    };
    const Case cases[] = {
        {"a\nb", "a\nb", "=a|=b", {0, 0}},
        {"", "", "=", {0, 0}},
        {"x\na\ny", "x\nb\ny", "=x|+b|-a|=y", {1, 1}},
        {"", "a", "+a|-", {1, 1}},
        {"A\nB", "B\nA", "-A|=B|+A", {1, 1}},
        {"a\n", "a", "=a|-", {0, 1}},               // a final line feed leaves an empty last line
        {"a\r\nb", "a\nb", "+a|-a\r|=b", {1, 1}},   // carriage returns are part of the line
        {"a\nb\nc", "a\nc\nd\ne", "=a|-b|=c|+d|+e", {2, 1}},
        {"p\nq", "r\ns", "+r|+s|-p|-q", {2, 2}},    // added lines before removed ones in a run
    };
    for (const auto& c : cases) {
        const auto diff = computeLcsDiff(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText));
        EXPECT_EQ(show(diff), QString::fromUtf8(c.expected)) << c.oldText << " -> " << c.newText;
        EXPECT_EQ(computeDiffStats(diff), c.stats) << c.oldText << " -> " << c.newText;
    }
}

QString randomText(QRandomGenerator& rng, int lines, int alphabet) {
    QStringList out;
    for (int i = 0; i < lines; ++i) out << QString::number(rng.bounded(alphabet));
    return out.join(QLatin1Char('\n'));
}

QString side(const std::vector<DiffLineData>& lines, DiffType skip) {
    QStringList out;
    for (const auto& l : lines)
        if (l.type() != skip) out << l.text();
    return out.join(QLatin1Char('\n'));
}

// The linear-space path must find a common subsequence just as long and keep every line of both texts.
TEST(LineDiffTest, LinearSpacePathFindsAnEquallyLongCommonSubsequence) {
    QRandomGenerator rng(7);
    for (int round = 0; round < 60; ++round) {
        const QString a = randomText(rng, 1 + rng.bounded(300), 2 + rng.bounded(12));
        const QString b = randomText(rng, 1 + rng.bounded(300), 2 + rng.bounded(12));
        const auto exact = computeLcsDiff(a, b);
        const auto linear = computeLcsDiff(a, b, 0);
        EXPECT_EQ(computeDiffStats(linear), computeDiffStats(exact)) << round;
        EXPECT_EQ(side(linear, added), a);
        EXPECT_EQ(side(linear, removed), b);
    }
}

TEST(LineDiffTest, LargeInputsFinishWithFewChanges) {
    QStringList oldLines, newLines;
    for (int i = 0; i < 5000; ++i) {
        oldLines << QStringLiteral("line %1").arg(i);
        newLines << (i % 10 == 3 ? QStringLiteral("changed %1").arg(i) : QStringLiteral("line %1").arg(i));
    }
    const auto diff = computeLcsDiff(oldLines.join(QLatin1Char('\n')), newLines.join(QLatin1Char('\n')));
    EXPECT_EQ(computeDiffStats(diff), (DiffStats{500, 500}));
    EXPECT_EQ(diff.size(), 5500u);  // 4500 unchanged, 500 added, 500 removed
}

json::Object document(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

TEST(DocumentTextTest, TableOfDocuments) {
    struct Case {
        const char* document;
        const char* expected;
    };
    const Case cases[] = {
        {R"j({"x":1})j", "[Invalid Draft JSON: missing doc]"},
        {R"j({"doc":{"root":[]}})j", "[Invalid Draft JSON: missing blocks]"},
        {R"j({"doc":{"blocks":{"b":{"type":"paragraph","content":{"text":"P"}},
             "a":{"type":"heading","attrs":{"level":3},"content":{"text":"T"}}}}})j",
         "P\n### T\n"},
        {R"j({"doc":{"root":["a","missing","b"],"blocks":{"b":{"type":"paragraph","content":{"text":"P"}},
             "a":{"type":"todo_item","content":{"text":"do"}}}}})j",
         "\u2610 do\nP\n"},
        {R"j({"doc":{"root":["a","b","c","d"],"blocks":{
             "a":{"type":"todo_item","attrs":{"checked":true},"content":{"text":"done"}},
             "b":{"type":"list_item","content":{"text":"i"}},
             "c":{"type":"blockquote","content":{"text":"q"}},
             "d":{"type":"heading","attrs":{"level":0},"content":{"text":"flat"}}}}})j",
         "\u2611 done\n\u2022 i\n> q\nflat\n"},
        {R"j({"doc":{"root":["c","e","m","t","r"],"blocks":{
             "c":{"type":"code_block","content":{"code":"x=1"}},
             "e":{"type":"code_block","content":{"code":"","language":"py"}},
             "m":{"type":"math_block","content":{"latex":"a^2"}},
             "t":{"type":"table","content":{"rows":[]}},
             "r":{"type":"raw","content":{"text":"hidden"}}}}})j",
         "```\nx=1\n```\n$$\na^2\n$$\n[Table]\n"},
        {R"j({"doc":{"root":["c"],"blocks":{"c":{"type":"code_block","content":{"code":"f()","language":"js"}}}}})j",
         "```js\nf()\n```\n"},
        {R"j({"doc":{"root":["a"],"blocks":{"a":{"type":"paragraph","content":{"text":""}}}}})j", "[Empty document]"},
        {R"j({"doc":{"root":["a"],"blocks":{"a":{"type":"heading","attrs":"odd","content":{"text":"H"}}}}})j", "# H\n"},
        {R"j({"doc":{"root":["a"],"blocks":{"a":{"type":"paragraph","content":"not an object"}}}})j", "[Empty document]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractTextFromDraft(document(c.document)), QString::fromUtf8(c.expected)) << c.document;
}

TEST(DocumentTextTest, ValuesOfTheWrongKindGiveAnErrorText) {
    const char* cases[] = {
        R"j({"doc":{"root":[1],"blocks":{}}})j",
        R"j({"doc":{"root":["a"],"blocks":{"a":{"type":7,"content":{"text":"x"}}}}})j",
        R"j({"doc":{"root":["a"],"blocks":{"a":{"type":"paragraph","content":{"text":5}}}}})j",
        R"j({"doc":{"root":["a"],"blocks":{"a":{"type":"heading","attrs":{"level":1.5},"content":{"text":"x"}}}}})j",
        R"j({"doc":{"root":["a"],"blocks":{"a":{"type":"todo_item","attrs":{"checked":"yes"},"content":{"text":"x"}}}}})j",
    };
    for (const char* c : cases) {
        const QString text = extractTextFromDraft(document(c));
        EXPECT_TRUE(text.startsWith(QLatin1String("[Error: ")) && text.endsWith(QLatin1Char(']'))) << c << " gave "
                                                                                                  << text.toStdString();
    }
}

}  // namespace
}  // namespace skerrow
