#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "widgets/editor_kit/text_block_layout.h"

using namespace skerrow::kit;

namespace {

TextBlockInput input(const AttributedText& text) {
    TextBlockInput in;
    in.text = text;
    in.baseStyle.fontFamily = QStringLiteral("DejaVu Sans");
    in.baseStyle.fontPixelSize = 16;
    return in;
}

double advance(const QString& s) {
    TextStyle st;
    return QFontMetricsF(st.font()).horizontalAdvance(s);
}

}  // namespace

TEST(TextBlockLayoutTest, CaretRectsAndHitTestsFollowTheGlyphs) {
    TextBlockLayout l(input(AttributedText("hello world")));
    l.layout(1000);
    EXPECT_EQ(l.lineCount(), 1);
    EXPECT_NEAR(l.caretRect(0).left(), 0, 0.5);
    EXPECT_NEAR(l.caretRect(5).left(), advance("hello"), 1.0);
    EXPECT_NEAR(l.caretRect(11).left(), advance("hello world"), 1.0);
    EXPECT_GT(l.caretRect(0).height(), 10);
    // A point just right of the middle of "o" (offset 4..5) snaps to 5; just left of it to 4.
    const double o4 = l.caretRect(4).left(), o5 = l.caretRect(5).left();
    EXPECT_EQ(l.offsetAt(QPointF(o4 + (o5 - o4) * 0.7, 5)), 5);
    EXPECT_EQ(l.offsetAt(QPointF(o4 + (o5 - o4) * 0.3, 5)), 4);
    EXPECT_EQ(l.offsetAt(QPointF(-50, 5)), 0);
    EXPECT_EQ(l.offsetAt(QPointF(5000, 500)), 11);
}

TEST(TextBlockLayoutTest, WrappedLinesAnswerLineMovesAndAffinity) {
    TextBlockLayout l(input(AttributedText("alpha beta gamma delta epsilon zeta eta theta")));
    l.layout(advance("alpha beta gamma") + 4);
    ASSERT_GE(l.lineCount(), 3);
    const int secondLineStart = l.lineStart(20);
    EXPECT_GT(secondLineStart, 0);
    EXPECT_EQ(l.lineStart(secondLineStart), secondLineStart);
    // The same offset at a soft wrap: upstream ends the first line, downstream starts the next.
    const QRectF down = l.caretRect(secondLineStart, TextAffinity::downstream);
    const QRectF up = l.caretRect(secondLineStart, TextAffinity::upstream);
    EXPECT_LT(up.top(), down.top());
    EXPECT_NEAR(down.left(), 0, 0.5);
    EXPECT_EQ(l.lineEnd(0), secondLineStart - 1);  // the trailing space stays before the break
    EXPECT_FALSE(l.lineAbove(2, 10));
    const auto below = l.lineBelow(2, l.caretRect(2).left());
    ASSERT_TRUE(below);
    EXPECT_GE(*below, secondLineStart);
    EXPECT_EQ(l.selectionRects(0, l.modelLength()).size(), std::size_t(l.lineCount()));
}

TEST(TextBlockLayoutTest, HiddenCharactersAndInsertionsOnlyChangeTheDisplay) {
    AttributedText t("[[target]] after");
    t.addAttribution(Attribution::named("wiki_syntax_marker"), 0, 1);
    t.addAttribution(Attribution::named("wiki_syntax_marker"), 8, 9);
    TextBlockInput in = input(t);
    in.hidden = [](const Attribution& a) { return a.id() == "wiki_syntax_marker"; };
    in.insertions = {{16, QStringLiteral("!"), true}};
    TextBlockLayout l(in);
    l.layout(1000);
    EXPECT_EQ(l.displayText(), QStringLiteral("target after!"));
    EXPECT_EQ(l.toDisplay(2), 0);
    EXPECT_EQ(l.toDisplay(10), 6);
    EXPECT_EQ(l.toModel(6), 10);
    // Hidden characters take no room: the caret before and after "[[" is at the same x.
    EXPECT_NEAR(l.caretRect(0).left(), l.caretRect(2).left(), 0.01);
    EXPECT_NEAR(l.caretRect(8).left(), advance("target"), 1.0);
}

TEST(TextBlockLayoutTest, PlaceholdersReserveTheirWidth) {
    AttributedText t("ab");
    t.insertPlaceholder(1, {"math", "x"});
    TextBlockInput in = input(t);
    in.placeholders.size = [](const Placeholder&, const TextStyle&) { return QSizeF(40, 20); };
    int painted = 0;
    in.placeholders.paint = [&](QPainter&, const QRectF& r, const Placeholder& p) {
        EXPECT_EQ(p.payload, "x");
        EXPECT_NEAR(r.width(), 40, 0.01);
        ++painted;
    };
    TextBlockLayout l(in);
    l.layout(1000);
    EXPECT_NEAR(l.caretRect(2).left() - l.caretRect(1).left(), 40, 1.0);
    QImage img(200, 50, QImage::Format_ARGB32);
    QPainter p(&img);
    l.draw(p, QPointF(0, 0), std::nullopt, Qt::blue);
    EXPECT_EQ(painted, 1);
}

TEST(TextBlockLayoutTest, MovesStepOverSurrogatePairsAndWords) {
    const QString text = QStringLiteral("a\U0001F600b word");
    TextBlockLayout l(input(AttributedText(text)));
    l.layout(1000);
    EXPECT_EQ(l.nextCharacter(1), 3);
    EXPECT_EQ(l.previousCharacter(3), 1);
    EXPECT_FALSE(l.previousCharacter(0));
    EXPECT_FALSE(l.nextCharacter(text.size()));
    EXPECT_EQ(l.nextWord(0), 5);
    EXPECT_EQ(l.previousWord(int(text.size())), 5);
}

TEST(TextBlockLayoutTest, EmptyTextStillHasALine) {
    TextBlockLayout l(input(AttributedText()));
    l.layout(300);
    EXPECT_GT(l.size().height(), 10);
    EXPECT_GT(l.caretRect(0).height(), 10);
    EXPECT_EQ(l.offsetAt(QPointF(100, 100)), 0);
}

TEST(TextBlockLayoutTest, UnderlinesMarkTheirRangeOnly) {
    TextBlockInput in = input(AttributedText("good baad good"));
    in.underlines = {{5, 9, Qt::red, false}};
    TextBlockLayout l(in);
    l.layout(1000);
    QImage img(int(l.size().width()), int(l.size().height()) + 4, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    l.draw(p, QPointF(0, 0), std::nullopt, Qt::blue);
    p.end();
    auto redInColumn = [&](double x) {
        for (int y = 0; y < img.height(); ++y) {
            const QColor c = img.pixelColor(int(x), y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
        return false;
    };
    EXPECT_TRUE(redInColumn((l.caretRect(5).left() + l.caretRect(9).left()) / 2));
    EXPECT_FALSE(redInColumn(l.caretRect(2).left()));
    EXPECT_FALSE(redInColumn(l.caretRect(12).left()));
}
