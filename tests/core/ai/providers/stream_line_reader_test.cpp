#include "core/ai/providers/stream_line_reader.h"

#include "core/ai/providers/ai_config.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QStringList linesOf(const QList<QByteArray>& chunks, StreamLineReader reader = StreamLineReader()) {
    QStringList out;
    for (const QByteArray& c : chunks) out += reader.feed(c);
    return out + reader.finish();
}

}  // namespace

TEST(StreamLineReader, EverySplitOfTheBytesGivesTheSameLines) {
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"data: a\n\ndata: b\n", {"data: a", "", "data: b"}},
        {"one\r\ntwo\r\n\r\nthree", {"one", "two", "", "three"}},
        {"cr\rcr\r\rend\r", {"cr", "cr", "", "end"}},
        {"mixed\r\n\n\rlast", {"mixed", "", "", "last"}},
        {"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\nnext", {QString::fromUtf8("中文 😀"), "next"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf({c.bytes}), c.lines) << c.bytes.toStdString();
        for (qsizetype i = 0; i <= c.bytes.size(); ++i)
            for (qsizetype j = i; j <= c.bytes.size(); ++j)
                ASSERT_EQ(linesOf({c.bytes.left(i), c.bytes.mid(i, j - i), c.bytes.mid(j)}), c.lines)
                    << c.bytes.toStdString() << " split at " << i << "," << j;
        QList<QByteArray> single;
        for (char b : c.bytes) single << QByteArray(1, b);
        EXPECT_EQ(linesOf(single), c.lines) << c.bytes.toStdString() << " byte by byte";
    }
}

TEST(StreamLineReader, ACrAtAChunksEndEndsTheLineAndSwallowsTheLfThatFollows) {
    StreamLineReader reader;
    EXPECT_EQ(reader.feed("first\r"), QStringList{"first"});
    EXPECT_EQ(reader.feed("\nsecond\r"), QStringList{"second"});
    EXPECT_EQ(reader.feed("third\n"), QStringList{"third"});
    EXPECT_TRUE(reader.finish().isEmpty());
}

TEST(StreamLineReader, ALineLongerThanTheBoundFailsWhateverItsChunks) {
    const qsizetype bound = 64;
    // Counted in UTF-8 bytes: 21 three-byte characters are 63 bytes, 22 are 66.
    const QByteArray fits = QString(21, QChar(0x4e2d)).toUtf8() + "\n";
    const QByteArray over = QString(22, QChar(0x4e2d)).toUtf8();
    EXPECT_EQ(linesOf({fits}, StreamLineReader(bound)).size(), 1);
    StreamLineReader whole(bound);
    EXPECT_THROW(whole.feed(over), AiProviderException);
    StreamLineReader bytewise(bound);
    bool threw = false;
    for (char b : over) {
        try {
            bytewise.feed(QByteArray(1, b));
        } catch (const AiProviderException&) {
            threw = true;
            break;
        }
    }
    EXPECT_TRUE(threw);
    // Many short lines never add up to a long one.
    QByteArray many;
    for (int i = 0; i < 100; ++i) many += "0123456789\n";
    EXPECT_EQ(linesOf({many}, StreamLineReader(bound)).size(), 100);
}

TEST(SseData, TakesTheDataLinesWithOrWithoutTheBlank) {
    EXPECT_EQ(sseData(u"data: {\"a\":1}"), QStringView(u"{\"a\":1}"));
    EXPECT_EQ(sseData(u"data:[DONE]"), QStringView(u"[DONE]"));
    EXPECT_EQ(sseData(u"data:  two"), QStringView(u" two"));
    EXPECT_FALSE(sseData(u"event: message"));
    EXPECT_FALSE(sseData(u": keep-alive"));
    EXPECT_FALSE(sseData(u" data: x"));
}
