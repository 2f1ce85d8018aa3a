#pragma once

// The windows of the application: one process, window 0 is the main window.
// Each window registers a handler for method calls from other windows; calls
// are queued and asynchronous, carry JSON values by copy and may have a time
// limit, so that messages between windows keep their names, arguments and
// errors. (Creating, showing and arranging windows grows here with the window
// layer.)

#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class WindowHost {
public:
    using WindowId = qint64;
    static constexpr WindowId kMainWindow = 0;
    // Method name, arguments, calling window; the answer, or an error that the caller receives.
    using CallHandler = std::function<QCoro::Task<json::Value>(QString method, json::Value args, WindowId caller)>;

    static WindowHost& instance();

    void registerWindow(WindowId id, CallHandler handler);
    void unregisterWindow(WindowId id);
    QList<WindowId> windowIds() const;     // ascending, the main window first
    QList<WindowId> subWindowIds() const;  // every window but the main window

    // Runs the target's handler from the event loop. StateError when the target does not
    // exist, or when no answer came within timeoutMs (measured on the current clock).
    QCoro::Task<json::Value> invokeMethod(WindowId target, QString method, json::Value args = {},
                                          WindowId caller = kMainWindow, std::optional<qint64> timeoutMs = std::nullopt);

private:
    WindowHost() = default;
    QMap<WindowId, CallHandler> handlers_;
};

}  // namespace skerrow
