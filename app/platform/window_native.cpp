#include "platform/window_native.h"

#include "utils/log.h"

#include <QWindow>

#if defined(Q_OS_WIN)
#include <QSettings>
#include <dwmapi.h>
#include <windows.h>
#endif

namespace skerrow {

void applyTitleBarTheme(QWindow* window) {
#if defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (!window || !value.isValid()) return;
    const BOOL dark = value.toInt() == 0;
    ::DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), 20, &dark, sizeof(dark));
#else
    (void)window;  // the desktop draws the title bar in its own theme
#endif
}

NativeWindowReply callWindowNative(QWindow* window, bool isMainWindow, const QString& method) {
    if (!window) return NativeWindowReply::notImplemented;
    if (method == QLatin1String("setTitleBarTheme")) {
        applyTitleBarTheme(window);
        return NativeWindowReply::done;
    }
    if (method == QLatin1String("focusWindow")) {
        if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
        window->raise();
        window->requestActivate();
        return NativeWindowReply::done;
    }
    if (isMainWindow) return NativeWindowReply::notImplemented;
    if (method == QLatin1String("minimize")) {
        window->showMinimized();
    } else if (method == QLatin1String("maximize")) {
        window->showMaximized();
    } else if (method == QLatin1String("unmaximize")) {
        window->showNormal();
    } else if (method == QLatin1String("close")) {
        window->close();
    } else if (method == QLatin1String("startDragging")) {
        window->startSystemMove();
    } else if (method == QLatin1String("setAsFrameless")) {
        log::info(QStringLiteral("WindowNative"), QStringLiteral("setAsFrameless is deprecated; ignored"));
    } else {
        return NativeWindowReply::notImplemented;
    }
    return NativeWindowReply::done;
}

}  // namespace skerrow
