#include "core/ai/providers/think_filter.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// The visible text of a stream fed in the given chunks, ended as the providers end it.
QString filtered(const QStringList& chunks) {
    ThinkFilter f;
    QString out;
    for (const QString& c : chunks) out += f.feed(c);
    return out + f.finish();
}

}  // namespace

TEST(ThinkFilter, EveryTwoAndThreeWaySplitGivesTheSameVisibleText) {
    const struct {
        const char* stream;
        const char* visible;
    } cases[] = {
        {"<think>plan the answer</think>The answer.", "The answer."},
        {"Before <THINK>hidden</Think> after", "Before  after"},
        {"a < b and c <thin k", "a < b and c <thin k"},
        {"no tags at all", "no tags at all"},
        {"<think>never closed", ""},
        {"shown<think>cut off at the end </thi", "shown"},
        {"x</think>y", "x</think>y"},
        {"<think>a</think><think>b</think>c", "c"},
        {"ends in a less-than <", "ends in a less-than <"},
        {"中文<think>思考</think>答案", "中文答案"},
    };
    for (const auto& c : cases) {
        const QString s = QString::fromUtf8(c.stream);
        const QString want = QString::fromUtf8(c.visible);
        EXPECT_EQ(filtered({s}), want) << c.stream;
        for (qsizetype i = 0; i <= s.size(); ++i) {
            EXPECT_EQ(filtered({s.left(i), s.mid(i)}), want) << c.stream << " split at " << i;
            for (qsizetype j = i; j <= s.size(); ++j)
                ASSERT_EQ(filtered({s.left(i), s.mid(i, j - i), s.mid(j)}), want) << c.stream << " at " << i << "," << j;
        }
        QStringList single;
        for (QChar ch : s) single << QString(ch);
        EXPECT_EQ(filtered(single), want) << c.stream << " one character at a time";
    }
}

TEST(ThinkFilter, OneStepHoldsBackOnlyWhatMayBeginATag) {
    const struct {
        const char* chunk;
        bool inThink;
        const char* pending;
        const char* text;
        bool inThinkAfter;
        const char* pendingAfter;
    } cases[] = {
        {"hello <", false, "", "hello ", false, "<"},
        {"hello <thi", false, "", "hello ", false, "<thi"},
        {"x", false, "<", "<x", false, ""},
        {"nk>deep", false, "<thi", "", true, ""},
        {"deep </th", true, "", "", true, "</th"},
        {"ink>out", true, "</th", "out", false, ""},
        {"</THINK>", true, "", "", false, ""},
        {"a<b", false, "", "a<b", false, ""},
    };
    for (const auto& c : cases) {
        const ThinkFilterResult r = filterThinkChunk(QString::fromUtf8(c.chunk), c.inThink, QString::fromUtf8(c.pending));
        EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.chunk;
        EXPECT_EQ(r.inThink, c.inThinkAfter) << c.chunk;
        EXPECT_EQ(r.pending, QString::fromUtf8(c.pendingAfter)) << c.chunk;
    }
}

TEST(ThinkFilter, ThreeChunksSplittingTheTagsGiveOnePieceTheAnswer) {
    ThinkFilter f;
    QStringList pieces;
    for (const char* chunk : {"<thi", "nk>reasoning</th", "ink>Answer"})
        if (QString p = f.feed(QString::fromUtf8(chunk)); !p.isEmpty()) pieces << p;
    if (QString p = f.finish(); !p.isEmpty()) pieces << p;
    EXPECT_EQ(pieces, QStringList{QStringLiteral("Answer")});
}

TEST(StripThinkingTags, RemovesBlocksAndAnUnclosedOpeningAtTheStart) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<ThInK>mixed case\nover lines</tHiNk>\n  The rest  ", "The rest  "},
        {"<think>never closed", ""},
        {"Text first <think>unclosed", "Text first <think>unclosed"},
        {" <think>unclosed after a blank", "<think>unclosed after a blank"},
        {"a<think>1</think>b<think>2</think>c", "abc"},
        {"<think>a</think><think>b", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(stripThinkingTags(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
