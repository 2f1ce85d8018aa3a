// The partial eraser through the surface's own pointer input, sampled as the program samples:
// a quick swipe whose samples lie 40 px apart cuts the lines it crosses just as a slow one does.

#include "core/ink_canvas/ink_erasers.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <gtest/gtest.h>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace skerrow {
namespace {

struct NoStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

// Two upright lines at x = 100 and x = 200, each a point every `pointStep` px from y = 40 to y = 260.
struct Board {
    explicit Board(double pointStep = 2) {
        InkCanvasAttrs a;
        a.width = 400;
        a.height = 300;
        state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage);
        state->startLoad();
        surface = std::make_unique<InkCanvasSurface>(state);
        surface->resize(400, 300);
        surface->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
        state->setEditing(true);
        for (const double x : {100.0, 200.0}) {
            InkStroke line;
            line.id = state->allocateId();
            line.width = 2;
            std::vector<InkPoint> pts;
            for (double y = 40; y <= 260; y += pointStep) pts.push_back(InkPoint{x, y});
            line.points = InkPointList(std::move(pts));
            state->onStrokeComplete(line);
        }
        state->setTool(InkTool::eraserPixel);
    }
    // Press, the moves, release, each as the pointer reports it.
    void swipe(int fromX, int toX, int step, int y) {
        QTest::mousePress(surface.get(), Qt::LeftButton, {}, QPoint(fromX, y));
        for (int x = fromX + step; x < toX; x += step) QTest::mouseMove(surface.get(), QPoint(x, y));
        QTest::mouseRelease(surface.get(), Qt::LeftButton, {}, QPoint(toX, y));
    }
    // Each piece left, as the ends of its points (ids are fresh for every cut).
    std::vector<std::pair<QPointF, QPointF>> pieces() const {
        std::vector<std::pair<QPointF, QPointF>> out;
        for (const InkStroke& s : state->strokes())
            out.emplace_back(QPointF(s.points.front().x, s.points.front().y),
                             QPointF(s.points.back().x, s.points.back().y));
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.x(), a.first.y()) < std::pair(b.first.x(), b.first.y());
        });
        return out;
    }
    NoStorage storage;
    std::shared_ptr<InkCanvasState> state;
    std::unique_ptr<InkCanvasSurface> surface;
};

}  // namespace

TEST(InkSurfaceEraser, AQuickSwipeCutsTheLinesItCrossesAsASlowOneDoes) {
    Board quick;
    quick.swipe(40, 280, 40, 150);
    const auto cut = quick.pieces();
    // Each line in two, the gap about the swipe's row.
    ASSERT_EQ(cut.size(), 4u);
    for (const auto& [top, bottom] : cut) {
        const bool above = bottom.y() < 150;
        EXPECT_TRUE(above ? bottom.y() <= 150 - kInkEraserRadius : top.y() >= 150 + kInkEraserRadius)
            << top.x() << "," << top.y() << " to " << bottom.x() << "," << bottom.y();
    }

    Board slow;
    slow.swipe(40, 280, 2, 150);
    EXPECT_EQ(slow.pieces(), cut);
}

// Lines drawn fast (or straightened) have samples far apart: the swipe crosses them between two.
TEST(InkSurfaceEraser, AQuickSwipeCutsLinesWhosePointsLieFarApart) {
    for (const double pointStep : {55.0, 220.0}) {
        Board board(pointStep);
        board.swipe(40, 280, 40, 150);
        const auto cut = board.pieces();
        ASSERT_EQ(cut.size(), 4u) << pointStep;
        for (const auto& [top, bottom] : cut) {
            const bool above = bottom.y() < 150;
            const double gapEdge = above ? 150 - bottom.y() : top.y() - 150;
            // Cut where the swipe passed: out of its reach, and within a quarter reach of it.
            EXPECT_GE(gapEdge, 13 - 1e-9) << pointStep;
            EXPECT_LE(gapEdge, 13 + 13 / 4.0 + 1e-9) << pointStep;
        }
    }
}

TEST(InkSurfaceEraser, TheSweptPathFillsGapsWiderThanTheRadius) {
    InkStroke eraser;
    eraser.tool = InkTool::eraserPixel;
    eraser.points = InkPointList({InkPoint{0, 0}, InkPoint{40, 0}, InkPoint{40, 5}, InkPoint{40, 5}});
    const InkStroke swept = sweptEraserStroke(eraser);
    ASSERT_GE(swept.points.size(), 6u);
    EXPECT_EQ(swept.points.front().x, 0);
    EXPECT_EQ(swept.points.back().y, 5);
    for (std::size_t i = 1; i < swept.points.size(); ++i)
        EXPECT_LE(std::hypot(swept.points[i].x - swept.points[i - 1].x, swept.points[i].y - swept.points[i - 1].y),
                  kInkEraserRadius);
    // The samples themselves stay, in order.
    std::vector<std::pair<double, double>> kept;
    for (std::size_t i = 0; i < swept.points.size(); ++i)
        if (std::fmod(swept.points[i].x, 40) == 0 && (swept.points[i].y == 0 || swept.points[i].y == 5))
            kept.emplace_back(swept.points[i].x, swept.points[i].y);
    EXPECT_EQ(kept, (std::vector<std::pair<double, double>>{{0, 0}, {40, 0}, {40, 5}, {40, 5}}));
}

}  // namespace skerrow
