#include "platform/window_native.h"

#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

using namespace skerrow;
using Reply = NativeWindowReply;

TEST(WindowNative, TheMainWindowAnswersOnlyThemeAndFocus) {
    QWindow main;
    main.show();
    EXPECT_EQ(callWindowNative(&main, true, QStringLiteral("setTitleBarTheme")), Reply::done);
    EXPECT_EQ(callWindowNative(&main, true, QStringLiteral("focusWindow")), Reply::done);
    for (const char* method : {"minimize", "maximize", "unmaximize", "close", "startDragging", "setAsFrameless"})
        EXPECT_EQ(callWindowNative(&main, true, QString::fromLatin1(method)), Reply::notImplemented) << method;
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.windowStates(), Qt::WindowNoState);
}

TEST(WindowNative, SubWindowsMapTheirMethodsToTheWindow) {
    QWindow sub;
    sub.show();
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("maximize")), Reply::done);
    EXPECT_TRUE(sub.windowStates() & Qt::WindowMaximized);
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("minimize")), Reply::done);
    EXPECT_TRUE(sub.windowStates() & Qt::WindowMinimized);
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("unmaximize")), Reply::done);
    EXPECT_EQ(sub.windowStates(), Qt::WindowNoState);
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("setAsFrameless")), Reply::done);
    // Names are compared whole and by case.
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("Minimize")), Reply::notImplemented);
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("fullscreen")), Reply::notImplemented);
    EXPECT_EQ(callWindowNative(nullptr, false, QStringLiteral("close")), Reply::notImplemented);
    EXPECT_EQ(callWindowNative(&sub, false, QStringLiteral("close")), Reply::done);
    EXPECT_FALSE(sub.isVisible());
}
