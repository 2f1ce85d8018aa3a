#include "widgets/ink_canvas/ink_canvas_block.h"

#include "config/s.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <gtest/gtest.h>
#include <QTest>

#include <memory>

namespace skerrow {
namespace {

struct CountingStorage : InkCanvasStorage {
    int saves = 0;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        ++saves;
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

class InkCanvasBlockTest : public ::testing::Test {
protected:
    InkCanvasBlockTest() {
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.width = 600;
        a.height = 400;
        a.embedHeight = 300;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested,
                         [this](const InkCanvasAttrs& a) { requests_.append(a); });
        window_.resize(800, 700);
        block_ = new InkCanvasBlock(state_, &window_);
        block_->setHooks({.flush = [this] { ++flushes_; }, .openMenu = {}});
        block_->setGeometry(0, 0, 600, block_->sizeHint().height());
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    CountingStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QList<InkCanvasAttrs> requests_;
    int flushes_ = 0;
    QWidget window_;
    InkCanvasBlock* block_ = nullptr;
};

TEST_F(InkCanvasBlockTest, ToolRowOnlyWhileEditingAndEscapeLeaves) {
    const int previewHeight = block_->height();
    EXPECT_EQ(block_->findChild<QWidget*>(QStringLiteral("inkToolRow")), nullptr);
    QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(state_->editing());
    EXPECT_NE(block_->findChild<QWidget*>(QStringLiteral("inkToolRow")), nullptr);
    EXPECT_GT(block_->height(), previewHeight);
    QTest::keyClick(block_, Qt::Key_Escape);
    EXPECT_FALSE(state_->editing());
    EXPECT_EQ(block_->height(), previewHeight);
}

// The preview after edit mode is fitted to the inline view, not to the whole canvas.
TEST_F(InkCanvasBlockTest, PreviewAfterEditingFitsTheInlineView) {
    block_->setGeometry(0, 0, 300, block_->height());
    QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(state_->editing());
    QTest::keyClick(block_, Qt::Key_Escape);
    ASSERT_FALSE(state_->editing());
    const InkViewTransform want = state_->fitWidthTransform(QSizeF(block_->surface()->size()));
    EXPECT_NEAR(state_->view().scale, want.scale, 1e-9);
    EXPECT_LT(state_->view().scale, 0.6) << "a 600-wide canvas in a 300-wide view";
}

TEST_F(InkCanvasBlockTest, HeightDragIsOneStep) {
    auto* handle = block_->findChild<EdgeResizeHandle*>();
    ASSERT_NE(handle, nullptr);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(state_->resizing());
    const double startY = handle->mapToGlobal(QPointF(grip)).y();
    for (int y = 110; y <= 200; y += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(0, startY + (y - 100)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(block_, &move);
    }
    EXPECT_EQ(state_->embedHeight(), 400);
    EXPECT_TRUE(requests_.isEmpty());
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(0, startY + 100), Qt::LeftButton, Qt::NoButton,
                   {});
    QApplication::sendEvent(block_, &up);
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].embedHeight, 400.0);
}

TEST_F(InkCanvasBlockTest, FullscreenSharesTheStateAndFlushesOnClose) {
    state_->setEditing(true);
    block_->openFullscreen();
    ASSERT_TRUE(block_->fullscreenOpen());
    auto* overlay = window_.findChild<ModalOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const auto surfaces = overlay->findChildren<InkCanvasSurface*>();
    ASSERT_EQ(surfaces.size(), 1);
    EXPECT_EQ(&surfaces[0]->state(), state_.get());
    EXPECT_TRUE(state_->isFullscreen());
    state_->onStrokeComplete(InkStroke{.id = state_->allocateId(),
                                       .points = InkPointList({InkPoint{.x = 1, .y = 1}, InkPoint{.x = 9, .y = 9}})});
    EXPECT_EQ(block_->surface()->accessibleName(), surfaces[0]->accessibleName()) << "both views follow one drawing";
    block_->closeFullscreen();
    QTest::qWait(10);
    EXPECT_FALSE(block_->fullscreenOpen());
    EXPECT_FALSE(state_->isFullscreen());
    EXPECT_EQ(flushes_, 1);
}

TEST_F(InkCanvasBlockTest, APointerDrawsInFullscreen) {
    state_->setEditing(true);
    QTest::qWait(10);
    // Opened by its button, whose press and release the inline view no longer shows.
    QWidget* enter = nullptr;
    for (QWidget* w : block_->surface()->findChildren<QWidget*>())
        if (w->accessibleName() == QStringLiteral("Enter fullscreen")) enter = w;
    ASSERT_NE(enter, nullptr);
    ASSERT_TRUE(enter->isVisible());
    QTest::mouseClick(enter, Qt::LeftButton, {}, enter->rect().center());
    ASSERT_TRUE(block_->fullscreenOpen());
    auto* overlay = window_.findChild<ModalOverlay*>();
    ASSERT_NE(overlay, nullptr);
    InkCanvasSurface* big = overlay->findChildren<InkCanvasSurface*>().value(0);
    ASSERT_NE(big, nullptr);
    QTest::qWait(20);
    big->setRawSampling(true);
    const QPoint from(big->width() / 3, big->height() / 2);
    QTest::mousePress(big, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(big, from + QPoint(10 * i, 3 * i));
    QTest::mouseRelease(big, Qt::LeftButton, {}, from + QPoint(100, 30));
    EXPECT_TRUE(state_->editing()) << "the overlay taking the focus does not end edit mode";
    EXPECT_EQ(state_->strokes().size(), 1) << "a drag on the fullscreen view draws a stroke";
}

TEST_F(InkCanvasBlockTest, DisposalFlushes) {
    delete block_;
    block_ = nullptr;
    EXPECT_EQ(flushes_, 1);
}

}  // namespace
}  // namespace skerrow
