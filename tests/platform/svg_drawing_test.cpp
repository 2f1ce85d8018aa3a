#include "platform/svg_drawing.h"
#include "utils/log.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>


using namespace skerrow;

namespace {

// 40 x 20 px, a view box of 4 x 2 whose left half is red.
const QByteArray kHalfRed = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 4 2">
<rect x="0" y="0" width="2" height="2" fill="#ff0000"/></svg>)";

QImage drawn(SvgDrawing& drawing, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

void expectHalfRed(SvgDrawing& drawing) {
    const QImage image = drawn(drawing, QSize(40, 20));
    EXPECT_EQ(image.pixelColor(5, 10), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(35, 10).alpha(), 0);
}

struct SvgModuleAt {
    explicit SvgModuleAt(QStringList places) { setSvgModulePlaces(std::move(places)); }
    ~SvgModuleAt() { setSvgModulePlaces({}); }
};


}  // namespace

TEST(SvgDrawingTest, DrawsThePictureAtTheTargetsSize) {
    SvgDrawing drawing(kHalfRed);
    ASSERT_TRUE(drawing.isValid());
    EXPECT_TRUE(svgModuleLoaded());
    EXPECT_EQ(drawing.defaultSize(), QSizeF(40, 20));
    EXPECT_EQ(drawing.viewBox(), QRectF(0, 0, 4, 2));
    expectHalfRed(drawing);
    // Twice the size: the picture is scaled, not cut.
    const QImage big = drawn(drawing, QSize(80, 40));
    EXPECT_EQ(big.pixelColor(75, 35).alpha(), 0);
    EXPECT_EQ(big.pixelColor(35, 35), QColor(255, 0, 0));
    // Loading again replaces the picture; empty bytes leave none.
    EXPECT_FALSE(drawing.load(QByteArray()));
    EXPECT_FALSE(drawing.isValid());
    EXPECT_TRUE(drawing.defaultSize().isEmpty());
}

TEST(SvgDrawingTest, BytesThatAreNoDrawingAreInvalidAndDrawNothing) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a picture")},
        {"cut short", kHalfRed.left(60)},
        {"other XML", QByteArray("<html><body>x</body></html>")},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        SvgDrawing drawing(bytes);
        EXPECT_FALSE(drawing.isValid());
        const QImage image = drawn(drawing, QSize(10, 10));
        EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    }
}

// A module that is missing, not a library or another library leaves pictures undrawn, says why
// once in the log, and drawings made before keep drawing; once it is back, pictures draw again.
TEST(SvgDrawingTest, AMissingOrBrokenModuleLeavesPicturesUndrawnUntilItIsBack) {
    SvgDrawing kept(kHalfRed);
    ASSERT_TRUE(kept.isValid());
    test::TempDir empty;
    test::TempDir broken;
    const QString garbage = broken.file(QStringLiteral("libapp_svg.so"));
    test::writeFile(garbage, "not a library at all");
    ASSERT_FALSE(test::foreignLibraryPath().isEmpty());
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"an empty folder", {empty.file(QStringLiteral("app_svg"))}},
        {"not a library", {garbage}},
        {"another library", {test::foreignLibraryPath()}},
    };
    for (const auto& [what, places] : cases) {
        SCOPED_TRACE(what);
        const SvgModuleAt at(places);
        log::Capture log;
        for (int i = 0; i < 2; ++i) {
            SvgDrawing drawing(kHalfRed);
            EXPECT_FALSE(drawing.isValid());
            EXPECT_EQ(drawn(drawing, QSize(40, 20)).pixelColor(5, 10).alpha(), 0);
        }
        EXPECT_EQ(log.lines().filter(QStringLiteral("The SVG module did not load")).size(), 1)
            << log.lines().join(u'\n').toStdString();
        expectHalfRed(kept);
    }
    SvgDrawing back(kHalfRed);
    ASSERT_TRUE(back.isValid());
    expectHalfRed(back);
}
