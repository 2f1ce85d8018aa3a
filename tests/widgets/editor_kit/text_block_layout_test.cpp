#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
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

// A box with a descent (a formula's depth) stands on the text's baseline and hangs below it,
// and its line makes room for it above and below, so the next line starts under it.
TEST(TextBlockLayoutTest, APlaceholderWithADescentHangsBelowTheBaseline) {
    AttributedText t(QStringLiteral("ab cd ef gh ij kl mn op qr st uv wx"));
    t.insertPlaceholder(2, {"math", "x"});
    TextBlockInput in = input(t);
    in.placeholders.size = [](const Placeholder&, const TextStyle&) { return QSizeF(30, 60); };
    in.placeholders.descent = [](const Placeholder&, const TextStyle&) { return 25.0; };
    QRectF box;
    in.placeholders.paint = [&](QPainter&, const QRectF& r, const Placeholder&) { box = r; };
    TextBlockLayout l(in);
    l.layout(150);  // several lines; the formula on the first
    ASSERT_GT(l.lineCount(), 1);
    QImage img(200, 400, QImage::Format_ARGB32);
    QPainter p(&img);
    l.draw(p, QPointF(0, 0), std::nullopt, Qt::blue);
    ASSERT_EQ(box.size(), QSizeF(30, 60));
    const QFontMetricsF fm(in.baseStyle.font());
    const QRectF firstLine = l.caretRect(0);
    const double baseline = firstLine.top() + fm.ascent();
    EXPECT_NEAR(box.bottom() - 25, baseline, 1.0);  // 35 above the baseline, 25 below
    EXPECT_GE(box.top(), -0.01);
    const QRectF secondLine = l.caretRect(l.lineEnd(0) + 1);
    EXPECT_GE(secondLine.top(), box.bottom() - 0.01);
    EXPECT_LT(secondLine.top(), box.bottom() + fm.height());
}

// With a line step (ruled paper) a line's box grows it by whole steps only: a box that fits in
// the line's leading adds nothing, a taller one whole steps above or below the baseline. Every
// baseline, the grown line's too, stays on the same place of its step, and the block is whole
// steps.
TEST(TextBlockLayoutTest, WithALineStepABoxGrowsItsLineByWholeSteps) {
    const QFontMetricsF fm(input(AttributedText()).baseStyle.font());
    // The step is one plain line at the factor, as the layout measures it.
    TextBlockLayout one(input(AttributedText(QStringLiteral("Ag"))));
    one.layout(1000);
    const double h = one.size().height() / input(AttributedText()).baseStyle.lineHeight;
    const double step = h * 1.5;
    struct Case {
        QSizeF box;
        double descent;
        int extraSteps;
    };
    const Case cases[] = {
        {QSizeF(30, fm.ascent() + 3 + fm.descent() + 2), fm.descent() + 2, 0},  // within the leading
        {QSizeF(30, 60), 25, 2},  // 35 above the baseline and 25 below: a step each
        {QSizeF(30, fm.ascent() + 2 * step), fm.descent(), 2},  // all of it above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.height());
        AttributedText t(QStringLiteral("ab cd ef gh ij kl mn op qr st uv wx"));
        t.insertPlaceholder(6, {"math", "x"});
        TextBlockInput in = input(t);
        in.baseStyle.lineHeight = 1.5;
        in.lineStep = step;
        in.placeholders.size = [&c](const Placeholder&, const TextStyle&) { return c.box; };
        in.placeholders.descent = [&c](const Placeholder&, const TextStyle&) { return c.descent; };
        TextBlockLayout l(in);
        l.layout(150);
        ASSERT_GT(l.lineCount(), 2);
        EXPECT_NEAR(l.size().height(), (l.lineCount() + c.extraSteps) * step, 0.05);
        const double plainBaseline = h * 0.25 + fm.ascent();
        for (int offset = 0;; offset = l.lineEnd(offset) + 1) {
            // The caret covers the glyph box: the baseline is the line's top plus the ascent.
            const double baseline = l.caretRect(offset).top() + fm.ascent();
            const double off = std::fmod(baseline - plainBaseline + step * 0.5, step) - step * 0.5;
            EXPECT_NEAR(off, 0, 0.1) << "offset " << offset;
            if (l.lineEnd(offset) >= t.length()) break;
        }
    }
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

TEST(TextBlockLayoutTest, AnEditInALongBlockLaysOutOnlyItsLinesAndMatchesAWholeLayout) {
    // Random typing, deletions and line breaks in a long paragraph: the layout that kept
    // the untouched lines answers every caret, line and size query as a whole layout does.
    QString text;
    std::mt19937 random(11);
    const QStringList words{"a", "tide", "lantern", "north", "harbour", "salt", "incomprehensibilities", "x", "quiet"};
    while (text.size() < 6000) text += words[int(random() % unsigned(words.size()))] + QLatin1Char(' ');
    const double width = 300;
    auto layoutOf = [&](const QString& t) {
        auto l = std::make_unique<TextBlockLayout>(input(AttributedText(t)));
        return l;
    };
    auto current = layoutOf(text);
    current->layout(width);
    int partial = 0;
    for (int round = 0; round < 60; ++round) {
        const int at = int(random() % unsigned(text.size()));
        switch (round % 4) {
        case 0: text.insert(at, QStringLiteral("typed")); break;
        case 1: text.remove(at, std::min<qsizetype>(1 + random() % 40, text.size() - at)); break;
        case 2: text.insert(at, QLatin1Char('\n')); break;
        case 3: text.insert(at, QLatin1Char('y')); break;
        }
        auto next = layoutOf(text);
        next->reuseLinesOf(std::move(*current));
        next->layout(width);
        auto whole = layoutOf(text);
        whole->layout(width);
        ASSERT_EQ(next->lineCount(), whole->lineCount()) << round;
        ASSERT_EQ(next->size(), whole->size()) << round;
        for (int o = 0; o <= text.size(); o += 1) {
            ASSERT_EQ(next->caretRect(o), whole->caretRect(o)) << round << " offset " << o;
            ASSERT_EQ(next->lineStart(o), whole->lineStart(o)) << round << " offset " << o;
        }
        for (int o = 0; o < text.size(); o += 97) {
            EXPECT_EQ(next->nextWord(o), whole->nextWord(o)) << round << " offset " << o;
            EXPECT_EQ(next->previousCharacter(o), whole->previousCharacter(o)) << round << " offset " << o;
            const QRectF r = whole->caretRect(o);
            EXPECT_EQ(next->offsetAt(r.center()), whole->offsetAt(r.center())) << round << " offset " << o;
        }
        if (round % 10 == 9) {
            // What is drawn: the same pixels, whole and through a clip (as the view paints), with a
            // selection. Where two runs meet inside the selection, the row they share blends the
            // two backgrounds apart instead of in one pass: a faint seam, no more.
            auto render = [&](const TextBlockLayout& l, const QRectF& clip) {
                QImage image(QSize(int(width) + 20, int(l.size().height()) + 4), QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                if (clip.isValid()) painter.setClipRect(clip);
                l.draw(painter, QPointF(2, 2), std::make_pair(100, 900), QColor(0x99, 0xcc, 0xff), clip);
                return image;
            };
            const QRectF band(0, whole->size().height() / 3, width + 20, 200);
            for (const QRectF& clip : {QRectF(), band}) {
                const QImage a = render(*next, clip), b = render(*whole, clip);
                ASSERT_EQ(a.size(), b.size());
                int different = 0;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x) {
                        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                        const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                                std::abs(qBlue(p) - qBlue(q))});
                        if (d > 40) ++different;
                    }
                EXPECT_LE(different, 2 * a.width()) << round << (clip.isValid() ? " clipped" : "");
            }
        }
        if (next->linesLaidOut() * 4 < next->lineCount()) ++partial;
        current = std::move(next);
    }
    EXPECT_GE(partial, 50);  // nearly every edit laid out a few lines only

    // Right-to-left text is laid out whole.
    auto rtl = layoutOf(text + QString::fromUtf8("שלום"));
    rtl->layout(width);
    auto rtlNext = layoutOf(QStringLiteral("x") + text + QString::fromUtf8("שלום"));
    rtlNext->reuseLinesOf(std::move(*rtl));
    rtlNext->layout(width);
    EXPECT_EQ(rtlNext->linesLaidOut(), rtlNext->lineCount());
}
