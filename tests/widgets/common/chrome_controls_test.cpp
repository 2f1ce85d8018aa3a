#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/common/mini_header_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Taps {
    int top = 0, unpin = 0, unlock = 0;
};

MiniHeaderBar::Inputs barInputs(Taps& taps, const QString& title, bool pinned, bool locked, QColor background) {
    return {.title = title,
            .pinned = pinned,
            .hasNotePassword = locked,
            .onScrollToTop = [&taps] { ++taps.top; },
            .onUnpin = [&taps] { ++taps.unpin; },
            .onUnlock = [&taps] { ++taps.unlock; },
            .ink = QColor(Qt::black),
            .background = background};
}

}  // namespace

TEST(MiniHeaderBar, EmptyTitleAndAccessibilityLabelInBothLanguages) {
    Taps taps;
    {
        ScopedLocalization en(QStringLiteral("en"));
        MiniHeaderBar bar(barInputs(taps, QString(), false, false, Qt::white));
        EXPECT_EQ(bar.shownTitle(), "Untitled Note");
        EXPECT_EQ(bar.accessibilityLabel(), "Click to scroll to top: Untitled Note");
        EXPECT_EQ(bar.accessibleName(), bar.accessibilityLabel());
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&bar);
        ASSERT_NE(a11y, nullptr);
        EXPECT_EQ(a11y->role(), QAccessible::Button);
        EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(bar.height(), MiniHeaderBar::kHeight);
        EXPECT_LE(bar.sizeHint().width(), MiniHeaderBar::kMaxWidth);
    }
    ScopedLocalization zh(QStringLiteral("zh"));
    MiniHeaderBar bar(barInputs(taps, QString(), true, true, Qt::white));
    EXPECT_EQ(bar.shownTitle(), "未命名笔记");
    EXPECT_EQ(bar.accessibilityLabel(), "点击回到顶部: 未命名笔记");
    EXPECT_EQ(bar.findChild<QWidget*>("miniHeaderLock")->toolTip(), "解锁笔记");
    EXPECT_EQ(bar.findChild<QWidget*>("miniHeaderPin")->toolTip(), "取消置顶");
}

TEST(MiniHeaderBar, MarkersFollowTheNoteAndLuminanceHalfIsLight) {
    ScopedLocalization en(QStringLiteral("en"));
    Taps taps;
    struct Case {
        bool pinned, locked;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        MiniHeaderBar bar(barInputs(taps, QStringLiteral("T"), c.pinned, c.locked, Qt::white));
        bar.show();
        EXPECT_EQ(bar.findChild<QWidget*>("miniHeaderLock")->isVisibleTo(&bar), c.locked);
        EXPECT_EQ(bar.findChild<QWidget*>("miniHeaderPin")->isVisibleTo(&bar), c.pinned);
    }
    // A grey of relative luminance just above and just below 0.5.
    MiniHeaderBar light(barInputs(taps, QStringLiteral("T"), false, false, QColor(188, 188, 188)));
    EXPECT_FALSE(light.isDark());
    MiniHeaderBar dark(barInputs(taps, QStringLiteral("T"), false, false, QColor(187, 187, 187)));
    EXPECT_TRUE(dark.isDark());
}

TEST(MiniHeaderBar, HoverShowsThePillAndClicksReachTheRightAction) {
    ScopedLocalization en(QStringLiteral("en"));
    Taps taps;
    MiniHeaderBar bar(barInputs(taps, QStringLiteral("A rather long note title"), true, true, Qt::white));
    bar.resize(bar.sizeHint());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QEvent away(QEvent::Leave);  // wherever the platform put the pointer
    QApplication::sendEvent(&bar, &away);
    EXPECT_FALSE(bar.isHovered());
    EXPECT_DOUBLE_EQ(bar.hintOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(bar.pillOpacity(), 0.0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bar.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&bar, &enter);
    EXPECT_TRUE(bar.isHovered());
    EXPECT_DOUBLE_EQ(bar.hintOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(bar.pillOpacity(), 1.0);
    EXPECT_EQ(bar.hoverLift(), 3);  // 7 % of 36, rounded

    QWidget* lock = bar.findChild<QWidget*>("miniHeaderLock");
    QWidget* pin = bar.findChild<QWidget*>("miniHeaderPin");
    QTest::mousePress(lock, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(lock, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps.unlock, 1);
    EXPECT_EQ(taps.top, 0);
    QTest::mousePress(pin, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(pin, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps.unpin, 1);
    EXPECT_EQ(taps.top, 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(2, 2));  // a transparent corner
    EXPECT_EQ(taps.top, 1);
    QTest::mouseClick(bar.findChild<QWidget*>("miniHeaderTitle"), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(taps.top, 2);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(bar.isHovered());
    EXPECT_EQ(bar.hoverLift(), 0);
}

TEST(EdgeResizeHandle, GripSizesFillAndPointerArea) {
    int downs = 0;
    EdgeResizeHandle::Inputs in{.onPointerDown = [&](QMouseEvent*) { ++downs; },
                                .accent = QColor(Qt::white),
                                .fill = std::nullopt,
                                .active = true,
                                .axis = EdgeResizeHandle::Axis::vertical,
                                .length = 48,
                                .hitThickness = 16,
                                .gripThickness = 4};
    EdgeResizeHandle handle(in);
    EXPECT_DOUBLE_EQ(handle.gripThickness(), 6);
    EXPECT_DOUBLE_EQ(handle.cornerRadius(), 4);
    EXPECT_EQ(handle.effectiveFill(), QColor::fromRgba(0xFF1B1B1B));
    EXPECT_EQ(handle.pointerArea(), QSize(16, 48));
    EXPECT_EQ(handle.cursor().shape(), Qt::SizeHorCursor);

    // Luminance exactly 0.5 is not above it: white fill. (#BBBBBB is just below, #BCBCBC just above.)
    in.accent = QColor(0xBB, 0xBB, 0xBB);
    in.active = false;
    handle.setInputs(in);
    EXPECT_EQ(handle.effectiveFill(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(handle.gripThickness(), 4);
    in.fill = QColor(Qt::red);
    in.axis = EdgeResizeHandle::Axis::horizontal;
    in.hitThickness = 14;
    in.length = 80;  // ignored: always 48
    handle.setInputs(in);
    EXPECT_EQ(handle.effectiveFill(), QColor(Qt::red));
    EXPECT_EQ(handle.pointerArea(), QSize(48, 14));
    EXPECT_EQ(handle.cursor().shape(), Qt::SizeVerCursor);

    // The owner gives more room: the pointer area and the grip sit in its centre, and a press
    // anywhere in the area (also off the grip) reaches the owner.
    handle.resize(100, 40);
    EXPECT_EQ(handle.gripRect(), QRectF(26, 18, 48, 4));
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(27, 14));
    EXPECT_EQ(downs, 1);
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(5, 5));  // outside the area
    EXPECT_EQ(downs, 1);
}

TEST(FullscreenToggleButton, PlacesItselfAndNamesItsAction) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget owner;
    owner.resize(400, 300);
    int presses = 0;
    FullscreenToggleButton button({.enter = true, .onPressed = [&] { ++presses; }, .background = Qt::white, .foreground = Qt::black},
                                  &owner);
    owner.show();
    EXPECT_EQ(button.geometry(), QRect(400 - 12 - 40, 12, 40, 40));
    EXPECT_EQ(button.toolTip(), "Enter fullscreen");
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(presses, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // outside the circle
    EXPECT_EQ(presses, 1);
    owner.resize(600, 300);
    EXPECT_EQ(button.geometry().topLeft(), QPoint(600 - 12 - 40, 12));
    button.setInputs({.enter = false, .onPressed = [&] { ++presses; }, .background = Qt::white, .foreground = Qt::black});
    EXPECT_EQ(button.toolTip(), "Exit fullscreen");
    ScopedLocalization zh(QStringLiteral("zh"));
    button.setInputs({.enter = true, .onPressed = {}, .background = Qt::white, .foreground = Qt::black});
    EXPECT_EQ(button.toolTip(), "进入全屏");
}
