#include "widgets/ink_canvas/ink_decoration_chrome.h"

#include "config/s.h"
#include "widgets/color_swatch.h"
#include "widgets/decorations/decoration_edit_panels.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QHash>
#include <numbers>

namespace skerrow {
namespace {

struct NoStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

Decoration deco(const QString& id, DecorationKind kind, const QString& resource, double dx, double dy,
                std::optional<json::Object> extras = std::nullopt) {
    Decoration d;
    d.id = id;
    d.kind = kind;
    d.resourceId = resource;
    d.anchor.dx = dx;
    d.anchor.dy = dy;
    d.extras = std::move(extras);
    return d;
}

QString extra(const Decoration& d, const char* key) {
    return d.extras ? json::optString(*d.extras, key).value_or(QString()) : QString();
}

// A 400 x 300 drawing shown 1:1 in a surface, editing, with a star at (100, 120).
class InkDecorationChromeTest : public ::testing::Test {
protected:
    InkDecorationChromeTest() : english_(QStringLiteral("en")) {
        InkCanvasAttrs a;
        a.width = 400;
        a.height = 300;
        a.decorations = {deco(QStringLiteral("star"), DecorationKind::sticker, QStringLiteral("sticker:star"), 100, 120)};
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested, [this](const InkCanvasAttrs& next) {
            stored_.append(next);
            state_->setAttrs(next);  // as the host does
        });
        surface_ = std::make_unique<InkCanvasSurface>(state_);
        surface_->resize(400, 300);
        surface_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(surface_.get()));
        state_->setEditing(true);
        state_->setView({.scale = 1, .translation = QPointF(0, 0)});
    }
    InkDecorationChrome& chrome() { return *surface_->decorationChrome(); }
    DecorationSelectionToolbar* toolbar() { return chrome().toolbar(); }
    Decoration current(const QString& id) { return *state_->findDecoration(id); }
    void setDecorations(QList<Decoration> list) {
        InkCanvasAttrs a = state_->attrs();
        a.decorations = std::move(list);
        state_->setAttrs(a);
    }
    static void dragWidget(QWidget* w, QPoint hostFrom, QPoint hostTo, int steps = 6) {
        QWidget* host = w->parentWidget();
        QTest::mousePress(w, Qt::LeftButton, {}, w->mapFrom(host, hostFrom));
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(w, w->mapFrom(host, hostFrom + (hostTo - hostFrom) * i / steps));
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFrom(host, hostTo));
    }

    ScopedLocalization english_;
    NoStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    std::unique_ptr<InkCanvasSurface> surface_;
    QList<InkCanvasAttrs> stored_;
};

TEST(DecorationHandleMath, ScaleAndRotation) {
    const QPointF c(100, 100);
    struct ScaleCase {
        QPointF press, now;
        double start, want;
    };
    const ScaleCase scales[] = {
        {{120, 100}, {140, 100}, 1, 2},      // twice as far
        {{120, 100}, {100, 110}, 2, 1},      // half as far, any direction
        {{120, 100}, {100, 100.01}, 1, 0.1}, // at the centre: the least scale
        {{101, 100}, {600, 100}, 1, 10},     // kept within 10
        {{100, 100}, {150, 100}, 1.5, 1.5},  // a press on the centre gives no ratio: unchanged
    };
    for (const ScaleCase& s : scales)
        EXPECT_NEAR(decorationScaleForDrag(c, s.press, s.now, s.start), s.want, 1e-3) << s.now.x() << "," << s.now.y();
    const double pi = std::numbers::pi;
    EXPECT_NEAR(decorationRotationForPointer(c, {100, 50}, false), 0, 1e-9);
    EXPECT_NEAR(decorationRotationForPointer(c, {150, 100}, false), pi / 2, 1e-9) << "right of the centre: a quarter turn clockwise";
    EXPECT_NEAR(decorationRotationForPointer(c, {50, 100}, false), -pi / 2, 1e-9);
    EXPECT_NEAR(std::abs(decorationRotationForPointer(c, {100, 150}, false)), pi, 1e-9);
    EXPECT_NEAR(decorationRotationForPointer(c, {151, 90}, true), 5 * pi / 12, 1e-9) << "snapped to 15 degrees";
}

// Dragging the bottom-right handle outward doubles the sticker in one stored change; the
// rotate handle turns it a quarter when pulled to the right of its centre.
TEST_F(InkDecorationChromeTest, HandlesScaleAndRotateInOneStepEach) {
    state_->selectDecoration(QStringLiteral("star"));
    DecorationHandleOverlay* o = chrome().handles(QStringLiteral("star"));
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->handles().size(), 9);
    // The star's box is (100, 120, 36, 36): the bottom-right handle sits on its corner (136, 156),
    // and twice as far from the top-left corner doubles it.
    QWidget* corner = o->handle(SelectionHandle::scaleBottomRight);
    EXPECT_NEAR(corner->geometry().center().x(), 136, 1);
    EXPECT_NEAR(corner->geometry().center().y(), 156, 1);
    const QPoint from = corner->geometry().center();
    const QPoint to = QPoint(100, 120) + (from - QPoint(100, 120)) * 2;
    dragWidget(corner, from, to);
    ASSERT_EQ(stored_.size(), 1) << "the whole drag is one change";
    EXPECT_NEAR(stored_[0].decorations[0].transform.scale(), 2, 0.05);
    EXPECT_TRUE(state_->strokes().isEmpty()) << "the handle's drag draws nothing";
    // Now 72 x 72 at (100, 120): its centre (136, 156). The rotate handle sits above the top edge.
    QWidget* rotate = o->rotateHandle();
    EXPECT_LT(rotate->geometry().center().y(), 120);
    ASSERT_NE(toolbar(), nullptr);
    EXPECT_FALSE(toolbar()->geometry().intersects(rotate->geometry())) << "the bar leaves the rotate handle free";
    dragWidget(rotate, QRectF(rotate->geometry()).center().toPoint(), QPoint(236, 156));
    ASSERT_EQ(stored_.size(), 2);
    EXPECT_NEAR(stored_[1].decorations[0].transform.rotation(), std::numbers::pi / 2, 0.01);
    EXPECT_NEAR(stored_[1].decorations[0].transform.scale(), 2, 0.05) << "turning keeps the scale";
    EXPECT_EQ(state_->selectedDecorationIds(), QStringList{QStringLiteral("star")});
}

TEST_F(InkDecorationChromeTest, ToolbarOffersWhatEachKindHas) {
    json::Object stampExtras;
    stampExtras["render"] = json::str(QStringLiteral("stamp"));
    setDecorations({deco(QStringLiteral("sticker"), DecorationKind::sticker, QStringLiteral("sticker:star"), 10, 150),
                    deco(QStringLiteral("note"), DecorationKind::stickyNote, QString(), 60, 150),
                    deco(QStringLiteral("stamp"), DecorationKind::sticker, QStringLiteral("stamp:ok"), 200, 150, stampExtras),
                    deco(QStringLiteral("photo"), DecorationKind::sticker, QStringLiteral("user-1"), 260, 150)});
    struct Case {
        const char* id;
        bool edit, color;
    };
    const Case cases[] = {{"sticker", false, true}, {"note", true, true}, {"stamp", true, true}, {"photo", true, false}};
    for (const Case& c : cases) {
        state_->selectDecoration(QString::fromLatin1(c.id));
        ASSERT_NE(toolbar(), nullptr) << c.id;
        EXPECT_EQ(toolbar()->editButton()->isVisibleTo(toolbar()), c.edit) << c.id;
        EXPECT_EQ(toolbar()->colorButton()->isVisibleTo(toolbar()), c.color) << c.id;
        EXPECT_FALSE(toolbar()->anchorButton()->isVisibleTo(toolbar())) << "a drawing has no text to anchor to";
        EXPECT_EQ(toolbar()->inputs().colorPurpose,
                  QString::fromLatin1(c.id) == QLatin1String("note") ? DecorationColorPurpose::stickyBg
                                                                    : DecorationColorPurpose::stickerTint);
    }
    // The sticky note's Edit opens it for typing.
    state_->selectDecoration(QStringLiteral("note"));
    QTest::mouseClick(toolbar()->editButton(), Qt::LeftButton);
    EXPECT_EQ(state_->editingStickyNoteId(), QStringLiteral("note"));
    EXPECT_EQ(toolbar(), nullptr) << "the open note has no toolbar";
}

TEST_F(InkDecorationChromeTest, ColourOpacityStackingAndDeleteFromTheToolbar) {
    setDecorations({deco(QStringLiteral("star"), DecorationKind::sticker, QStringLiteral("sticker:star"), 100, 120),
                    deco(QStringLiteral("low"), DecorationKind::sticker, QStringLiteral("sticker:heart"), 250, 120)});
    state_->selectDecoration(QStringLiteral("star"));
    ASSERT_NE(toolbar(), nullptr);
    EXPECT_LT(toolbar()->geometry().bottom(), 120) << "the bar stands above the box";
    // A colour from the panel, then the reset: the sticker ends with no extras at all.
    QPointer<QWidget> panel = toolbar()->openColorMenu();
    ASSERT_NE(panel, nullptr);
    QList<ColorSwatch*> swatches = toolbar()->colorPanel()->swatches();
    ASSERT_GE(swatches.size(), 2);
    QTest::mouseClick(swatches[1], Qt::LeftButton);  // the first colour, after the clear swatch
    ASSERT_EQ(stored_.size(), 1);
    EXPECT_EQ(extra(current(QStringLiteral("star")), "tint_color"), DecorationSelectionToolbar::palette(DecorationColorPurpose::stickerTint)[0]);
    QTest::qWait(1);
    EXPECT_TRUE(!panel || !panel->isVisible()) << "a choice closes the panel";
    panel = toolbar()->openColorMenu();
    ASSERT_NE(panel, nullptr);
    swatches = toolbar()->colorPanel()->swatches();
    EXPECT_TRUE(swatches[1]->isMarked()) << "the panel marks the current colour";
    QTest::mouseClick(swatches[0], Qt::LeftButton);  // "Default colour"
    ASSERT_EQ(stored_.size(), 2);
    EXPECT_FALSE(current(QStringLiteral("star")).extras.has_value());
    // The opacity slider: a key step is one change; a held drag is one change at its release.
    QSlider* slider = toolbar()->opacitySlider();
    EXPECT_EQ(slider->value(), 100);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_EQ(stored_.size(), 3);
    EXPECT_NEAR(current(QStringLiteral("star")).transform.opacity(), 0.95, 1e-9);
    slider->setSliderDown(true);
    slider->setValue(60);
    slider->setValue(40);
    EXPECT_EQ(stored_.size(), 3) << "nothing stored while held";
    EXPECT_NEAR(current(QStringLiteral("star")).transform.opacity(), 0.4, 1e-9) << "but shown";
    slider->setSliderDown(false);
    ASSERT_EQ(stored_.size(), 4);
    EXPECT_NEAR(stored_.last().decorations[0].transform.opacity(), 0.4, 1e-9);
    // Backward with Shift: to the back, under the other one.
    QTest::keyPress(toolbar(), Qt::Key_Shift);
    QTest::mouseClick(toolbar()->backwardButton(), Qt::LeftButton, Qt::ShiftModifier);
    QTest::keyRelease(toolbar(), Qt::Key_Shift);
    EXPECT_LT(current(QStringLiteral("star")).transform.zIndex(), current(QStringLiteral("low")).transform.zIndex());
    QTest::mouseClick(toolbar()->forwardButton(), Qt::LeftButton);
    EXPECT_GT(current(QStringLiteral("star")).transform.zIndex(), current(QStringLiteral("low")).transform.zIndex());
    // Delete takes it and its bar and handles.
    const int before = int(stored_.size());
    QTest::mouseClick(toolbar()->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(int(stored_.size()), before + 1);
    EXPECT_FALSE(state_->findDecoration(QStringLiteral("star")));
    EXPECT_TRUE(state_->selectedDecorationIds().isEmpty());
    QTest::qWait(1);
    EXPECT_EQ(toolbar(), nullptr);
    EXPECT_EQ(chrome().handles(QStringLiteral("star")), nullptr);
}

TEST_F(InkDecorationChromeTest, StampAndPolaroidEditorsStoreAsTheyChange) {
    json::Object stampExtras;
    stampExtras["render"] = json::str(QStringLiteral("stamp"));
    json::Object photoExtras;
    photoExtras["text"] = json::str(QStringLiteral("Beach"));
    photoExtras["render"] = json::str(QStringLiteral("polaroid"));
    setDecorations({deco(QStringLiteral("stamp"), DecorationKind::sticker, QStringLiteral("stamp:ok"), 40, 150, stampExtras),
                    deco(QStringLiteral("photo"), DecorationKind::sticker, QStringLiteral("user-1"), 220, 150, photoExtras)});
    state_->selectDecoration(QStringLiteral("stamp"));
    toolbar()->edit();
    StampEditPanel* stamp = toolbar()->stampPanel();
    ASSERT_NE(stamp, nullptr);
    QLineEdit* text = stamp->textField();
    EXPECT_TRUE(text->hasFocus());
    QTest::keyClicks(text, QStringLiteral("OK"));
    EXPECT_EQ(extra(current(QStringLiteral("stamp")), "text"), QString()) << "typing is tried, not stored";
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(extra(current(QStringLiteral("stamp")), "text"), QStringLiteral("OK")) << "Enter stores it";
    QTest::qWait(1);
    toolbar()->edit();
    stamp = toolbar()->stampPanel();
    ASSERT_NE(stamp, nullptr);
    QTest::mouseClick(stamp->shapeChip(QStringLiteral("oval")), Qt::LeftButton);
    EXPECT_EQ(extra(current(QStringLiteral("stamp")), "stamp_shape"), QStringLiteral("oval")) << "a chip stores at once";
    // Every value the panel offers is one the stored format accepts.
    EXPECT_EQ(StampEditPanel::shapes(), (QStringList{"circle", "oval", "rounded_rect", "hexagon", "shield", "starburst", "none"}));
    EXPECT_EQ(StampEditPanel::fonts(), (QStringList{"condensed", "serif", "mono"}));
    EXPECT_EQ(extra(current(QStringLiteral("stamp")), "render"), QStringLiteral("stamp"));
    // The photo: a filter alone leaves the caption and the frame.
    state_->selectDecoration(QStringLiteral("photo"));
    QTest::qWait(1);
    toolbar()->edit();
    PolaroidEditPanel* photo = toolbar()->polaroidPanel();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(PolaroidEditPanel::filters(), (QStringList{"none", "mono", "sepia", "fade", "cool", "warm", "vivid", "punch", "invert"}));
    QTest::mouseClick(photo->filterChip(QStringLiteral("sepia")), Qt::LeftButton);
    const Decoration p = current(QStringLiteral("photo"));
    EXPECT_EQ(extra(p, "photo_filter"), QStringLiteral("sepia"));
    EXPECT_EQ(extra(p, "polaroid_filter"), QStringLiteral("sepia"));
    EXPECT_EQ(extra(p, "text"), QStringLiteral("Beach"));
    EXPECT_EQ(extra(p, "render"), QStringLiteral("polaroid"));
    QTest::mouseClick(photo->frameChip(false), Qt::LeftButton);
    EXPECT_EQ(extra(current(QStringLiteral("photo")), "render"), QString()) << "the frame off drops the render extra";
}

TEST_F(InkDecorationChromeTest, NothingShowsOutsideEditing) {
    state_->selectDecoration(QStringLiteral("star"));
    ASSERT_NE(toolbar(), nullptr);
    ASSERT_NE(chrome().handles(QStringLiteral("star")), nullptr);
    state_->setEditing(false);
    QTest::qWait(1);
    EXPECT_EQ(toolbar(), nullptr);
    EXPECT_EQ(chrome().handles(QStringLiteral("star")), nullptr) << "a preview shows no handles";
}

}  // namespace
}  // namespace skerrow
