#include "main/window_layout.h"

#include "utils/clock.h"

#include <QMainWindow>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

AppSettings layout(std::optional<double> x, std::optional<double> y, std::optional<double> w, std::optional<double> h,
                   std::optional<bool> maximized = std::nullopt, bool remember = true) {
    AppSettings s = AppSettings::fromJson({});
    s.rememberWindowLayout = remember;
    s.mainWindowX = x;
    s.mainWindowY = y;
    s.mainWindowWidth = w;
    s.mainWindowHeight = h;
    s.mainWindowMaximized = maximized;
    return s;
}

}  // namespace

TEST(WindowLayout, RestorePlanTable) {
    const QSizeF screen(1600, 1000);
    struct Case {
        const char* what;
        AppSettings settings;
        std::optional<QRectF> bounds;
        bool maximize;
    };
    const std::vector<Case> cases = {
        {"not remembered", layout(10, 10, 800, 600, true, false), std::nullopt, false},
        {"no size stored", layout(10, 10, std::nullopt, 600), std::nullopt, false},
        {"as stored", layout(100, 80, 800, 600), QRectF(100, 80, 800, 600), false},
        {"absent position is 0", layout(std::nullopt, std::nullopt, 800, 600), QRectF(0, 0, 800, 600), false},
        {"width 299: start-up size, still maximised", layout(10, 10, 299, 600, true), std::nullopt, true},
        {"larger than the screen: 95 %", layout(0, 0, 3000, 2000), QRectF(0, 0, 1520, 950), false},
        {"right edge at 50: centred", layout(-350, 100, 400, 400), QRectF(600, 300, 400, 400), false},
        {"y exactly -20 stays, then raised to 0", layout(100, -20, 400, 400), QRectF(100, 0, 400, 400), false},
        {"y below -20: centred", layout(100, -21, 400, 400), QRectF(600, 300, 400, 400), false},
        {"left beyond the screen: centred", layout(1501, 100, 400, 400), QRectF(600, 300, 400, 400), false},
        {"bottom within 40 px: moved up", layout(100, 600, 400, 380), QRectF(100, 580, 400, 380), false},
        {"too tall to move up: never above 0", layout(100, 50, 400, 950), QRectF(100, 10, 400, 950), false},
    };
    for (const Case& c : cases) {
        const WindowLayoutPlan plan = planWindowLayout(c.settings, screen);
        EXPECT_EQ(plan.bounds, c.bounds) << c.what;
        EXPECT_EQ(plan.maximize, c.maximize) << c.what;
    }
    // No screen size: the stored values as they are.
    EXPECT_EQ(planWindowLayout(layout(-500, -500, 5000, 400), QSizeF()).bounds, QRectF(-500, -500, 5000, 400));
}

TEST(WindowLayout, SavingWhileMaximisedKeepsTheNormalBounds) {
    QMainWindow window;
    window.setGeometry(120, 130, 700, 500);
    const AppSettings stored = layout(1, 2, 640, 480, false);
    const AppSettings normal = WindowLayoutSaver::withLayoutOf(window, stored);
    EXPECT_EQ(normal.mainWindowWidth, 700);
    EXPECT_EQ(normal.mainWindowHeight, 500);
    EXPECT_EQ(normal.mainWindowMaximized, false);
    window.showMaximized();
    const AppSettings maximised = WindowLayoutSaver::withLayoutOf(window, stored);
    if (window.isMaximized()) {
        EXPECT_EQ(maximised.mainWindowMaximized, true);
        EXPECT_EQ(maximised.mainWindowX, 1);
        EXPECT_EQ(maximised.mainWindowWidth, 640);
    }
}

TEST(WindowLayout, MovesWithinASecondSaveOnce) {
    ScopedManualClock clock;
    QMainWindow window;
    window.setGeometry(100, 100, 700, 500);
    window.show();
    AppSettings current = layout(1, 2, 640, 480, false);
    int saves = 0;
    WindowLayoutSaver saver(window, [&] { return current; }, [&](AppSettings s) {
        ++saves;
        current = s;
    });
    for (int i = 0; i < 3; ++i) {
        saver.debounceSave();
        clock->advance(400);
    }
    EXPECT_EQ(saves, 0);
    clock->advance(600);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(current.mainWindowWidth, 700);
    current.rememberWindowLayout = false;
    saver.debounceSave();
    clock->advance(2000);
    EXPECT_EQ(saves, 1);
}
