#pragma once

// The native window operations that the application asks of the host by name
// ("skerrow/window_native"): title-bar theme, focus, and for sub-windows
// minimise, maximise, restore, close and drag. Here they map to Qt's window calls.

#include <QString>

class QWindow;

namespace skerrow {

enum class NativeWindowReply { done, notImplemented };

// Runs one method on a window. The main window answers only "setTitleBarTheme"
// and "focusWindow"; names are compared whole and case-sensitively.
NativeWindowReply callWindowNative(QWindow* window, bool isMainWindow, const QString& method);

// The title bar follows the system's application theme (Windows: the dark
// title-bar attribute from "AppsUseLightTheme"; elsewhere the desktop draws it).
void applyTitleBarTheme(QWindow* window);

}  // namespace skerrow
