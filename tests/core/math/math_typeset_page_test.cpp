// The render service over the real typesetting page: every formula of the symbol table
// typesets, errors come back as the parser's message, and the program's drawing of a picture
// matches the page's own drawing of it (nested viewports of tags and braces included).

#include "core/math/latex_symbol_database.h"
#include "core/math/math_render_service.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/headless_web_page.h"
#include "utils/clock.h"
#include "utils/wait_for.h"

namespace skerrow {
namespace {

class MathTypesetPageTest : public ::testing::Test {
protected:
    MathTypesetPtr typeset(const QString& latex, bool display) { return waitForTask(service.render(latex, display)); }

    // The page's canvas drawing of the picture at the size, in black.
    QImage pageDrawing(const MathTypeset& t, QSize size) {
        static int next = 0;
        const QString id = QString::number(++next);
        QString svg = QString::fromUtf8(t.svg());
        svg.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
        svg.replace(QLatin1String("\n"), QLatin1String(" "));
        waitForTask(raster.call(
            QStringLiteral("skerrowRaster('%1', '%2', %3, %4, '#000000')").arg(id, svg).arg(size.width()).arg(size.height()),
            60'000));
        for (int i = 0; i < 500; ++i) {
            const QVariant url = waitForTask(raster.call(QStringLiteral("skerrowRasters['%1']").arg(id), 60'000));
            if (url.isValid() && !url.isNull() && url.typeId() == QMetaType::QString) {
                const QByteArray data = url.toString().section(QLatin1Char(','), 1).toLatin1();
                return QImage::fromData(QByteArray::fromBase64(data), "PNG");
            }
            waitForTask(sleepFor(10));
        }
        return {};
    }

    MathRenderService service{&MathRenderService::makeWebPage};
    HeadlessWebPage raster{QUrl(QStringLiteral("qrc:/web/math.html")),
                           QStringLiteral("typeof skerrowReady === 'function' && skerrowReady()")};
};

TEST_F(MathTypesetPageTest, EveryEntryOfTheSymbolTableTypesets) {
    QStringList corpus;
    for (const auto& entry : math::LatexSymbolDatabase::all())
        if (!entry.latex.startsWith(QLatin1String("__"))) corpus << entry.latex;  // not __MATRIX__, the generator's
    corpus << QStringLiteral("€ + ₿");
    corpus << QStringLiteral("E = mc^2 \\tag{1}") << QStringLiteral("\\text{中文}")
           << QStringLiteral("\\overbrace{a+b}^{n}") << QStringLiteral("\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}");
    QStringList failed;
    for (const QString& latex : corpus)
        for (bool display : {true, false}) {
            const MathTypesetPtr t = typeset(latex, display);
            if (!t->ok() || t->widthEm() <= 0 || t->heightEm() <= 0) failed << latex + QStringLiteral(" → ") + t->error();
        }
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(corpus.size(), 396);
}

TEST_F(MathTypesetPageTest, ParserErrorsComeBackAsTheirMessage) {
    const struct {
        QString latex;
        QString message;
    } cases[] = {{QStringLiteral("\\frac{"), QStringLiteral("Missing close brace")},
                 {QStringLiteral("\\nosuchmacro"), QStringLiteral("Undefined control sequence \\nosuchmacro")},
                 {QStringLiteral("a}"), QStringLiteral("Extra close brace or missing open brace")}};
    for (const auto& c : cases) {
        const MathTypesetPtr t = typeset(c.latex, false);
        EXPECT_FALSE(t->ok()) << c.latex.toStdString();
        EXPECT_EQ(t->error(), c.message);
    }
    // A source that would break out of a script string stays a formula.
    const MathTypesetPtr quoted = typeset(QStringLiteral("\\text{'); window.x=1; ('\"\u2028}"), false);
    EXPECT_TRUE(quoted->ok()) << quoted->error().toStdString();
}

TEST_F(MathTypesetPageTest, InlineSizesFollowTheStyleAndTheBaseline) {
    const MathTypesetPtr frac = typeset(QStringLiteral("\\frac{a}{b}"), false);
    const MathTypesetPtr fracDisplay = typeset(QStringLiteral("\\frac{a}{b}"), true);
    const MathTypesetPtr x = typeset(QStringLiteral("x"), false);
    ASSERT_TRUE(frac->ok() && fracDisplay->ok() && x->ok());
    EXPECT_GT(fracDisplay->heightEm(), frac->heightEm());  // display style is the larger layout
    EXPECT_GT(frac->depthEm(), 0.2);                       // the denominator hangs below the baseline
    EXPECT_NEAR(x->depthEm(), 0.0, 0.05);
    EXPECT_NEAR(x->heightEm() - x->depthEm(), 0.45, 0.05);  // an x stands one x-height above it
}

// A tagged display formula is as wide as its least width, its label at the right end inside it.
TEST_F(MathTypesetPageTest, ATagStandsAtTheRightEndInsideThePicture) {
    const MathTypesetPtr t = typeset(QStringLiteral("\\frac{a}{b} \\tag{12}"), true);
    ASSERT_TRUE(t->ok());
    const QSizeF box = t->size(40);
    const int w = qCeil(box.width()), h = qCeil(box.height());
    QImage image(2 * w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        t->paint(p, QRectF(QPointF(), box), Qt::black);
    }
    auto inkBetween = [&](int from, int to) {
        int ink = 0;
        for (int y = 0; y < h; ++y)
            for (int x = from; x < to; ++x) ink += qAlpha(image.pixel(x, y)) > 64;
        return ink;
    };
    EXPECT_EQ(inkBetween(w + 1, 2 * w), 0);          // nothing beyond the picture
    EXPECT_GT(inkBetween(w - w / 8, w), 10);          // the label's closing parenthesis at its end
    EXPECT_GT(inkBetween(0, w / 2), 10);              // the formula in the middle reaches the left half
}

TEST_F(MathTypesetPageTest, TheProgramsDrawingMatchesThePagesOwn) {
    for (const QString& latex :
         {QStringLiteral("x^2 + y_1"), QStringLiteral("\\frac{a}{b}"), QStringLiteral("\\sqrt{x^2+1}"),
          QStringLiteral("E = mc^2 \\tag{1}"), QStringLiteral("\\overbrace{a+b+c}^{n}"),
          QStringLiteral("\\underbrace{x+y}_{k}"), QStringLiteral("\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}")}) {
        const MathTypesetPtr t = typeset(latex, true);
        ASSERT_TRUE(t->ok()) << latex.toStdString();
        const QSizeF sizeF = t->size(40);
        const QSize size(qCeil(sizeF.width()), qCeil(sizeF.height()));
        QImage ours(size, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::transparent);
        {
            QPainter p(&ours);
            p.setRenderHint(QPainter::Antialiasing);
            t->paint(p, QRectF(QPointF(), QSizeF(size)), Qt::black);
        }
        const QImage theirs = pageDrawing(*t, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(theirs.size(), size) << latex.toStdString();
        int ink = 0, differ = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(theirs.pixel(x, y));
                if (a > 64 || b > 64) ++ink;
                if (std::abs(a - b) > 128) ++differ;
            }
        EXPECT_GT(ink, 20) << latex.toStdString();
        EXPECT_LT(double(differ), 0.05 * ink) << latex.toStdString() << ": " << differ << " of " << ink;
    }
}

}  // namespace
}  // namespace skerrow
