#include "config/s.h"
#include "utils/clock.h"
#include "widgets/toolbox/editor_edge_handle.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class EdgeHandleTest : public ::testing::Test {
protected:
    EditorEdgeHandle* make(bool ai = false) {
        EditorEdgeHandle::Inputs in;
        in.controller = &controller;
        in.paperColorHex = QStringLiteral("#FFFFFF");
        in.introDone = [this] { ++saved; };
        in.showAi = ai;
        in.aiAccent = ai;
        in.aiTap = [this](const QRect& r) { aiRects.push_back(r); };
        auto* h = new EditorEdgeHandle(std::move(in), &window);
        h->move(400, 100);
        return h;
    }
    void showActive() {
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock;
    ToolboxController controller;
    QWidget window;
    int saved = 0;
    std::vector<QRect> aiRects;
};

}  // namespace

TEST_F(EdgeHandleTest, PulsesThreeTimesWhileSeenThenRecordsTheIntroductionOnce) {
    EditorEdgeHandle* h = make();
    EXPECT_FALSE(h->pulsing());  // not seen yet
    showActive();
    ASSERT_TRUE(h->pulsing());
    EXPECT_NEAR(h->drawnOpacity(), 0.3, 1e-9);
    clock->advance(750);
    EXPECT_NEAR(h->drawnOpacity(), 0.9, 0.02);
    clock->advance(750 + 16);
    EXPECT_EQ(h->pulsesDone(), 1);
    clock->advance(2 * EditorEdgeHandle::kPulseMs);
    EXPECT_EQ(h->pulsesDone(), 3);
    EXPECT_FALSE(h->pulsing());
    EXPECT_TRUE(controller.introShown());
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(h->drawnOpacity(), 1.0);
    clock->advance(10 * EditorEdgeHandle::kPulseMs);
    EXPECT_EQ(h->pulsesDone(), 3);  // no fourth
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(EdgeHandleTest, NoPulseWhenTheIntroductionWasShownAndACutPulseRecordsNothing) {
    controller.initFromSettings(true, 0);
    EditorEdgeHandle* shown = make();
    showActive();
    EXPECT_FALSE(shown->pulsing());
    EXPECT_EQ(shown->drawnOpacity(), 1.0);
    delete shown;

    ToolboxController fresh;
    EditorEdgeHandle::Inputs in;
    in.controller = &fresh;
    in.introDone = [this] { ++saved; };
    auto* h = new EditorEdgeHandle(std::move(in), &window);
    h->show();
    ASSERT_TRUE(h->pulsing());
    clock->advance(2 * EditorEdgeHandle::kPulseMs + 700);  // in the third pulse
    h->hide();
    EXPECT_FALSE(h->pulsing());
    clock->advance(5 * EditorEdgeHandle::kPulseMs);
    EXPECT_FALSE(fresh.introShown());
    EXPECT_EQ(saved, 0);
    // Gone in the middle of a pulse: nothing recorded either.
    h->show();
    ASSERT_TRUE(h->pulsing());
    delete h;
    clock->advance(5 * EditorEdgeHandle::kPulseMs);
    EXPECT_FALSE(fresh.introShown());
    EXPECT_EQ(saved, 0);
}

TEST(EdgeHandleColors, DarkBelowHalfLuminanceAndLightAtExactlyHalf) {
    // Grey whose relative luminance is 0.5 to the nearest step: #BCBCBC is 0.5029.
    const EdgeHandleColors half = EdgeHandleColors::forPaper(QColor(0xBC, 0xBC, 0xBC));
    EXPECT_FALSE(half.dark);
    EXPECT_EQ(half.stripIdle, QColor::fromRgbF(0, 0, 0, 0.08f));
    EXPECT_EQ(half.aiAccent, QColor(0xFF, 0xA7, 0x26));
    const EdgeHandleColors dark = EdgeHandleColors::forPaper(QColor(0x1E, 0x1E, 0x1E));
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(dark.stripOpen.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(dark.stripOpen.alphaF(), 0.28, 0.005);
    EXPECT_EQ(dark.aiAccent, QColor(0xFF, 0xD5, 0x4F));
}

TEST_F(EdgeHandleTest, FollowsTheControllerAndTheAiZone) {
    controller.initFromSettings(true, 0);
    EditorEdgeHandle* h = make(false);
    showActive();
    EXPECT_FALSE(h->aiZone()->isVisible());
    EXPECT_EQ(h->sizeHint(), QSize(12, 48));
    // Opened elsewhere: wider and darker without any pointer.
    controller.open();
    EXPECT_EQ(h->width(), 14);
    EXPECT_EQ(h->stripColor(), h->colors().stripOpen);
    QTest::mouseClick(h->toolboxZone(), Qt::LeftButton);
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(h->width(), 12);
    EXPECT_EQ(h->stripColor(), h->colors().stripIdle);

    h->setAi(true, true);
    EXPECT_TRUE(h->aiZone()->isVisible());
    EXPECT_EQ(h->height(), 48 + 1 + 36);
    QTest::mouseClick(h->aiZone(), Qt::LeftButton);
    ASSERT_EQ(aiRects.size(), 1u);
    EXPECT_EQ(aiRects[0], QRect(h->aiZone()->mapToGlobal(QPoint(0, 0)), h->aiZone()->size()));
    EXPECT_FALSE(controller.isOpen());  // the AI zone leaves the toolbox alone
}

TEST_F(EdgeHandleTest, ZonesAreNamedInBothLanguages) {
    EditorEdgeHandle* h = make(true);
    h->show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(h->toolboxZone())->text(QAccessible::Name), QStringLiteral("Toolbox"));
    EXPECT_EQ(h->aiZone()->accessibleName(), QStringLiteral("AI Assistant"));
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(h, &change);
        EXPECT_EQ(h->toolboxZone()->accessibleName(), QStringLiteral("工具箱"));
        EXPECT_EQ(h->aiZone()->accessibleName(), QStringLiteral("AI 助手"));
    }
}
