#include "core/ink_canvas/ink_canvas_state.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

struct NoStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

Decoration sticker(const QString& id, double dx) {
    Decoration d;
    d.id = id;
    d.resourceId = QStringLiteral("sticker:star");
    d.anchor.dx = dx;
    return d;
}

class InkDecorationPreviewTest : public ::testing::Test {
protected:
    InkDecorationPreviewTest() {
        InkCanvasAttrs a;
        a.width = 400;
        a.height = 300;
        a.decorations = {sticker(QStringLiteral("a"), 10), sticker(QStringLiteral("b"), 100)};
        state_ = std::make_unique<InkCanvasState>(QStringLiteral("n"), QStringLiteral("blk"), a, &storage_);
        state_->startLoad();
        QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested,
                         [this](const InkCanvasAttrs& next) { stored_.append(next); });
    }
    static Decoration scaled(Decoration d, double scale, double rotation) {
        d.transform = DecorationTransform(scale, rotation, d.transform.zIndex(), d.transform.opacity());
        return d;
    }
    NoStorage storage_;
    std::unique_ptr<InkCanvasState> state_;
    QList<InkCanvasAttrs> stored_;
};

// A handle drag shows every step and is stored once, at its end, with the last step.
TEST_F(InkDecorationPreviewTest, AHandleDragIsOneStoredChange) {
    const Decoration a = *state_->findDecoration(QStringLiteral("a"));
    for (double s : {1.2, 1.6, 2.0}) state_->previewDecoration(scaled(a, s, 0.3));
    EXPECT_TRUE(stored_.isEmpty());
    EXPECT_DOUBLE_EQ(state_->findDecoration(QStringLiteral("a"))->transform.scale(), 2.0) << "the view shows the drag";
    EXPECT_DOUBLE_EQ(state_->attrs().decorations[0].transform.scale(), 1.0) << "nothing stored yet";
    state_->endDecorationDrag();
    ASSERT_EQ(stored_.size(), 1);
    EXPECT_DOUBLE_EQ(stored_[0].decorations[0].transform.scale(), 2.0);
    EXPECT_DOUBLE_EQ(stored_[0].decorations[0].transform.rotation(), 0.3);
    EXPECT_EQ(stored_[0].decorations[1], state_->attrs().decorations[1]) << "the other one is untouched";
    EXPECT_FALSE(state_->draggingDecorationId());
}

TEST_F(InkDecorationPreviewTest, PreviewOfAnotherDecorationStoresTheFirstAndAGoneOneNothing) {
    state_->previewDecoration(scaled(*state_->findDecoration(QStringLiteral("a")), 3, 0));
    state_->previewDecoration(scaled(*state_->findDecoration(QStringLiteral("b")), 4, 0));
    ASSERT_EQ(stored_.size(), 1) << "the first drag is stored when another begins";
    EXPECT_DOUBLE_EQ(stored_[0].decorations[0].transform.scale(), 3);
    state_->endDecorationDrag();
    ASSERT_EQ(stored_.size(), 2);
    EXPECT_DOUBLE_EQ(stored_[1].decorations[1].transform.scale(), 4);
    state_->previewDecoration(sticker(QStringLiteral("gone"), 0));
    state_->endDecorationDrag();
    EXPECT_EQ(stored_.size(), 2);
    EXPECT_FALSE(state_->draggingDecorationId());
}

// A drag that ends where it began stores nothing (no empty editor step).
TEST_F(InkDecorationPreviewTest, ADragEndedWithoutChangeStoresNothing) {
    const Decoration a = *state_->findDecoration(QStringLiteral("a"));
    state_->previewDecoration(a);
    state_->endDecorationDrag();
    EXPECT_TRUE(stored_.isEmpty());
}

}  // namespace
}  // namespace skerrow
