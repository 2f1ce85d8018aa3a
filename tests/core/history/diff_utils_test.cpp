// Plain text of note documents and the line diff.

#include "core/history/diff_utils.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <algorithm>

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

// Texts of `lines` lines where every tenth line is changed: changed lines alternate between a
// new unique text and an empty line (which also occurs elsewhere), and every seventh line is
// empty in both. Unchanged lines are unique or empty, so no common subsequence is longer than
// the unchanged lines: the reference length is known without the quadratic table.
struct ChangedTexts {
    QString oldText, newText;
    std::size_t unchangedLines = 0;
    int changed = 0;
};
ChangedTexts tenPercentChanged(int lines) {
    QStringList oldLines, newLines;
    ChangedTexts out;
    for (int i = 0; i < lines; ++i) {
        const QString line = i % 7 == 0 ? QString() : QStringLiteral("line %1").arg(i);
        oldLines << line;
        if (i % 10 == 3 && !line.isEmpty()) {
            newLines << (out.changed % 2 == 0 ? QStringLiteral("changed %1").arg(i) : QString());
            ++out.changed;
        } else {
            newLines << line;
            ++out.unchangedLines;
        }
    }
    out.oldText = oldLines.join(QLatin1Char('\n'));
    out.newText = newLines.join(QLatin1Char('\n'));
    return out;
}

std::size_t countOf(const std::vector<DiffLineData>& lines, DiffType type) {
    return std::size_t(std::count_if(lines.begin(), lines.end(), [type](const auto& l) { return l.type() == type; }));
}

// Mixed edits on texts of few distinct lines, so that lines repeat and many subsequences tie.
TEST(LineDiffTest, LinearSpacePathMatchesTheExactLengthOnEditedTexts) {
    QRandomGenerator rng(11);
    for (int round = 0; round < 20; ++round) {
        QStringList a;
        const int n = 200 + int(rng.bounded(1300));
        for (int i = 0; i < n; ++i) a << QString::number(rng.bounded(2 + int(rng.bounded(40))));
        QStringList b = a;
        const int edits = 1 + int(rng.bounded(n / 3));
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const int at = int(rng.bounded(int(b.size())));
            switch (rng.bounded(3)) {
            case 0: b.removeAt(at); break;
            case 1: b.insert(at, QString::number(rng.bounded(50))); break;
            default: b[at] = QString::number(rng.bounded(50));
            }
        }
        const QString oldText = a.join(QLatin1Char('\n')), newText = b.join(QLatin1Char('\n'));
        const auto exact = computeLcsDiff(oldText, newText);
        const auto linear = computeLcsDiff(oldText, newText, 0);
        EXPECT_EQ(countOf(linear, unchanged), countOf(exact, unchanged)) << round;
        EXPECT_EQ(side(linear, added), oldText) << round;
        EXPECT_EQ(side(linear, removed), newText) << round;
    }
}

TEST(LineDiffTest, LargeInputsGiveAValidEditScriptOfMaximalLength) {
    for (int lines : {5000, 50000}) {
        const ChangedTexts t = tenPercentChanged(lines);
        const auto diff = computeLcsDiff(t.oldText, t.newText);
        EXPECT_EQ(countOf(diff, unchanged), t.unchangedLines) << lines;
        EXPECT_EQ(computeDiffStats(diff), (DiffStats{t.changed, t.changed})) << lines;
        EXPECT_EQ(side(diff, added), t.oldText) << lines;
        EXPECT_EQ(side(diff, removed), t.newText) << lines;
    }
}

// Two unrelated texts over a small alphabet: the search has to go through many edits.
TEST(LineDiffTest, UnrelatedLargeTextsStillDiff) {
    QRandomGenerator rng(3);
    const QString a = randomText(rng, 6000, 4), b = randomText(rng, 6000, 4);
    const auto diff = computeLcsDiff(a, b);
    EXPECT_EQ(side(diff, added), a);
    EXPECT_EQ(side(diff, removed), b);
    EXPECT_GT(countOf(diff, unchanged), 3000u);  // random texts over 4 symbols share far more than half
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

// A formula inside a line is stored as one object character: the line shows its source, so
// that changing the formula is a changed line; hidden marks show as nothing.
TEST(DocumentTextTest, LinesShowTheWordsOfTheirText) {
    auto withFormula = [](const char* latex) {
        return document(QStringLiteral(R"j({"doc":{"root":["a","z"],"blocks":{
             "a":{"type":"paragraph","content":{"text":"area \ufffc m\u200b","spans":[
                 {"kind":"math_inline_new","start":5,"end":5,"data":{"latex":"%1"}}]}},
             "z":{"type":"ink_canvas","content":{"text":"\u200b"}}}}})j")
                            .arg(QLatin1String(latex))
                            .toUtf8()
                            .constData());
    };
    EXPECT_EQ(extractTextFromDraft(withFormula("r^2")), QStringLiteral("area r^2 m\n\u200b\n"));
    const auto diff = computeLcsDiff(extractTextFromDraft(withFormula("r^2")), extractTextFromDraft(withFormula("2r")));
    EXPECT_EQ(computeDiffStats(diff), (DiffStats{1, 1}));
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
