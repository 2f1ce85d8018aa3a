#include "widgets/ink_canvas/ink_tap_overlay.h"

#include "config/s.h"
#include "core/ink_canvas/ink_selection_rules.h"

#include <gtest/gtest.h>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

#include <memory>

namespace skerrow {
namespace {

struct NullStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_tap"));
    }
};

// A closed square outline from (100,100) to (300,300), drawn as one stroke.
InkStroke square(qint64 id, int layerId, quint32 color = 0xFFE53935u) {
    std::vector<InkPoint> pts;
    const QPointF corners[] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}, {100, 100}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 20; ++i) {
            const QPointF p = corners[c] + (corners[c + 1] - corners[c]) * (i / 20.0);
            pts.push_back({.x = p.x(), .y = p.y(), .pressure = 0.5});
        }
    pts.push_back({.x = 100, .y = 100, .pressure = 0.5});
    return InkStroke{.id = id, .layerId = layerId, .tool = InkTool::pen, .color = color, .width = 6,
                     .points = InkPointList(std::move(pts))};
}

class InkTapOverlayTest : public ::testing::Test {
protected:
    InkTapOverlayTest() {
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.width = 600;
        a.height = 400;
        a.embedHeight = 300;
        a.strokeBlobId = QStringLiteral("res_ink_tap");
        a.strokeCount = 1;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        state_->finishLoaded({square(1, state_->effectiveActiveLayerId())}, {});
        state_->setEditing(true);
        surface_.resize(600, 400);
        overlay_ = new InkTapOverlay(state_, &surface_);
        overlay_->setHint([this](QString t) { hints_ << t; });
        surface_.show();
    }

    void tap(QPointF canvas) { overlay_->tapAt(state_->view().toViewport(canvas)); }
    // A fill tap and its end (the detection may come back before the tap returns).
    bool fillAt(QPointF canvas) {
        QSignalSpy settled(overlay_, &InkTapOverlay::fillSettled);
        tap(canvas);
        return !settled.isEmpty() || settled.wait(5000);
    }
    int fills() const {
        int n = 0;
        for (const InkEntity& e : state_->entities()) n += e.as<ShapeFillEntity>() != nullptr;
        return n;
    }

    NullStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QWidget surface_;
    InkTapOverlay* overlay_ = nullptr;
    QStringList hints_;
};

TEST_F(InkTapOverlayTest, ATapInsideAClosedShapeAddsOneFillOnTheActiveLayer) {
    state_->setTool(InkTool::fill);
    EXPECT_TRUE(overlay_->isVisible());
    ASSERT_TRUE(fillAt({200, 200}));
    ASSERT_EQ(fills(), 1);
    const ShapeFillEntity* fill = state_->entities().back().as<ShapeFillEntity>();
    EXPECT_EQ(fill->color, kInkDefaultFillArgb);
    EXPECT_EQ(fill->layerId, state_->effectiveActiveLayerId());
    const QRectF bounds = inkPolygonBounds(fill->polygon);
    EXPECT_GT(bounds.width(), 150);
    EXPECT_LT(bounds.width(), 200);
    EXPECT_TRUE(hints_.isEmpty());
    state_->undo();
    EXPECT_EQ(fills(), 0);
}

TEST_F(InkTapOverlayTest, RefusedTapsSayWhy) {
    state_->setTool(InkTool::fill);
    struct Case {
        QPointF at;
        const char* hint;
    };
    const Case cases[] = {
        {{200, 100}, "Tap an empty area, not a stroke"},
        {{500, 350}, "Tap inside a closed shape to fill"},
    };
    for (const Case& c : cases) {
        hints_.clear();
        ASSERT_TRUE(fillAt(c.at));
        EXPECT_EQ(hints_, QStringList{QString::fromUtf8(c.hint)});
    }
    EXPECT_EQ(fills(), 0);
    // A drawing whose strokes span more than the detector's cells: said, not silent.
    state_->onStrokeComplete(InkStroke{.id = 50, .layerId = state_->effectiveActiveLayerId(), .tool = InkTool::pen, .width = 4,
                                       .points = InkPointList(std::vector<InkPoint>{{.x = 0, .y = 0}, {.x = 3000, .y = 3000}})});
    hints_.clear();
    ASSERT_TRUE(fillAt({500, 50}));
    EXPECT_EQ(hints_, QStringList{QStringLiteral("This area is too large to fill")});
    EXPECT_EQ(fills(), 0);
    state_->toggleLayerLocked(state_->effectiveActiveLayerId());
    hints_.clear();
    tap({200, 200});  // refused before any detection
    EXPECT_EQ(hints_, QStringList{inkLockedLayerHint()});
    EXPECT_FALSE(overlay_->fillRunning());
    EXPECT_EQ(fills(), 0);
}

TEST_F(InkTapOverlayTest, AFillIsDroppedWhenTheToolChangedDuringDetection) {
    state_->setTool(InkTool::fill);
    // The workers are held busy, so the detection surely comes back after the tool changed.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });
    QSignalSpy settled(overlay_, &InkTapOverlay::fillSettled);
    tap({200, 200});
    EXPECT_TRUE(overlay_->fillRunning());
    state_->setTool(InkTool::pen);
    EXPECT_FALSE(overlay_->isVisible());
    hold.release();
    ASSERT_TRUE(settled.wait(5000));
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(fills(), 0);
}

TEST_F(InkTapOverlayTest, TheEyedropperTakesWhatIsShownOpaqueAndEnds) {
    // A translucent fill over the square: the sample is the blend the user sees.
    state_->setTool(InkTool::fill);
    ASSERT_TRUE(fillAt({200, 200}));
    ASSERT_EQ(fills(), 1);
    state_->setTool(InkTool::pen);
    ASSERT_TRUE(state_->activateEyedropper());
    EXPECT_TRUE(overlay_->isVisible());
    EXPECT_EQ(overlay_->accessibleName(), InkTapOverlay::eyedropperHint());
    QSignalSpy sampled(overlay_, &InkTapOverlay::sampleSettled);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });
    tap({200, 200});
    EXPECT_TRUE(state_->eyedropper().busy());
    tap({200, 200});  // a second tap while sampling does nothing
    hold.release();
    ASSERT_TRUE(sampled.wait(5000));
    pool->setMaxThreadCount(threads);
    EXPECT_FALSE(state_->eyedropper().active());
    const QColor picked = QColor::fromRgba(state_->prefsFor(InkTool::pen).color);
    EXPECT_EQ(picked.alpha(), 255);
    // Amber at half opacity over white paper: about (255, 230, 128).
    EXPECT_NEAR(picked.red(), 255, 3);
    EXPECT_NEAR(picked.green(), 230, 4);
    EXPECT_NEAR(picked.blue(), 128, 4);
    EXPECT_EQ(sampled.size(), 1);
}

TEST_F(InkTapOverlayTest, EscapeOrAToolWithoutColourLeavesTheColour) {
    const quint32 before = state_->prefsFor(InkTool::pen).color;
    ASSERT_TRUE(state_->activateEyedropper());
    QTest::keyClick(&surface_, Qt::Key_Escape);
    EXPECT_FALSE(state_->eyedropper().active());
    state_->setTool(InkTool::select);
    ASSERT_TRUE(state_->activateEyedropper());
    QSignalSpy sampled(overlay_, &InkTapOverlay::sampleSettled);
    tap({200, 100});  // on the red stroke
    ASSERT_TRUE(!sampled.isEmpty() || sampled.wait(5000));
    EXPECT_FALSE(state_->eyedropper().active());
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, before);
    state_->setEditing(false);
    EXPECT_FALSE(state_->activateEyedropper());  // only while editing
}

}  // namespace
}  // namespace skerrow
