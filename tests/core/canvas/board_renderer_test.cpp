#include "core/canvas/board_renderer.h"

#include "config/s.h"
#include "test_support.h"
#include "utils/json.h"
#include "image_compare.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString fixture(const QString& name) { return QStringLiteral(SKERROW_TEST_SOURCE_DIR "/core/canvas/fixtures/") + name; }

CanvasData fixtureBoard() {
    return CanvasData::fromJson(json::parseObject(QString::fromUtf8(test::readFile(fixture("board.json")))));
}

BoardImageOptions options() {
    BoardImageOptions o;
    o.context.fontFamily = QStringLiteral("DejaVu Sans");
    o.context.selectedIds = {"b"};
    return o;
}

using skerrow::test::differingShare;

}  // namespace

TEST(BoardRendererTest, FixtureBoardMatchesReviewedImage) {
    ScopedLocalization en("en_US");
    const QImage image = renderBoardImage(fixtureBoard(), options());
    if (qEnvironmentVariableIsSet("SKERROW_UPDATE_REFERENCE")) {
        ASSERT_TRUE(image.save(fixture("board.png")));
        GTEST_SKIP() << "reference written";
    }
    QImage reference(fixture("board.png"));
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(image.size(), reference.size());
    // Small differences in anti-aliasing are allowed; moved or missing shapes are not.
    EXPECT_LT(differingShare(image, reference, 40), 0.002);
}

TEST(BoardRendererTest, HostileBoardsStayBounded) {
    CanvasData far;
    CanvasNode a;
    a.id = "a";
    CanvasNode b;
    b.id = "b";
    b.x = 1e7;
    b.y = -1e7;
    far.nodes = {a, b};
    const QImage image = renderBoardImage(far, options());
    EXPECT_LE(std::max(image.width(), image.height()), 8192);

    CanvasData empty;
    EXPECT_FALSE(renderBoardImage(empty, options()).isNull());

    // Found by fuzzing: a shrunken scale rounded one side a pixel past the cap.
    const CanvasData spread = CanvasData::fromJson(json::parseObject(QStringLiteral(
        R"({"nodes":[{"id":"a","width":0,"height":0},{"width":0,"height":5},{"id":"","x":1e300,"y":-1e300},)"
        R"({"id":"big","width":1e308,"height":1e308}]})")));
    // Made in code, not read: a box whose far side overflows is left out of the picture.
    CanvasData overflowing;
    overflowing.nodes = {a, b};
    overflowing.nodes[1].x = overflowing.nodes[1].width = 1e308;
    for (const CanvasData& board : {spread, overflowing})
        for (int cap : {160, 97, 1}) {
            BoardImageOptions small = options();
            small.maxSide = cap;
            const QImage image = renderBoardImage(board, small);
            EXPECT_FALSE(image.isNull());
            EXPECT_LE(std::max(image.width(), image.height()), cap);
        }
}


TEST(BoardRendererTest, FitToView) {
    CanvasData d;
    EXPECT_FALSE(fitBoardToView(d, QSizeF(800, 600)));
    CanvasNode a;
    a.id = "a";
    a.width = 400;
    a.height = 200;
    CanvasNode b = a;
    b.id = "b";
    b.x = 600;
    d.nodes = {a, b};  // box 1000 x 200
    const auto fit = fitBoardToView(d, QSizeF(800, 600));
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->zoom, 0.68);  // (800 - 120) / 1000
    EXPECT_EQ(fit->pan, QPointF(400 - 500 * 0.68, 300 - 100 * 0.68));
    const auto close = fitBoardToView(d, QSizeF(8000, 6000), 9);
    EXPECT_DOUBLE_EQ(close->zoom, 5);
    CanvasData flat;
    CanvasNode line = a;
    line.height = 0;
    flat.nodes = {line};
    EXPECT_FALSE(fitBoardToView(flat, QSizeF(800, 600)));
}
