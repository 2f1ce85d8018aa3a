#pragma once

// The windows of the application: one process, window 0 is the main window and
// sub-windows get positive ids, never reused. A sub-window is created from one
// text argument (the JSON object a separate window process would have been
// started with); the upper layer installs the factory that turns the argument
// into a top-level window. Windows are arranged, shown, hidden and closed by id.
//
// Each window registers a handler for method calls from other windows; calls
// are queued and asynchronous, carry JSON values by copy, name the calling
// window and may have a time limit on the clock facility, so that messages
// between windows keep their names, arguments, answers and errors.

#include "utils/errors.h"
#include "utils/json.h"
#include "utils/owned_coroutine.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWindow;

namespace skerrow {

// A call to another window that got no answer within its time limit.
class WindowCallTimeout : public StateError {
public:
    explicit WindowCallTimeout(const QString& message) : StateError(ErrorCode::timeout, message) {}
};

class WindowHost {
public:
    using WindowId = qint64;
    static constexpr WindowId kMainWindow = 0;
    // Method name, arguments, calling window; the answer, or an error that the caller receives.
    using CallHandler = std::function<QCoro::Task<json::Value>(QString method, json::Value args, WindowId caller)>;

    // The native side of one sub-window, implemented by the user-interface layer over a
    // top-level widget. The host owns it from creation until the window is closed.
    class Window {
    public:
        virtual ~Window() = default;
        virtual void setFrame(const QRect& frame) = 0;
        virtual QRect frame() const = 0;
        virtual void setTitle(const QString& title) = 0;
        virtual void show() = 0;
        virtual void hide() = 0;
        // Takes the window off the screen for good; the host destroys the object afterwards.
        virtual void close() = 0;
        virtual QWindow* nativeWindow() const = 0;
    };
    // Builds the window for a new id from its argument text; nullptr refuses the argument.
    using WindowFactory = std::function<std::unique_ptr<Window>(WindowId id, const QString& argument)>;

    static WindowHost& instance();

    void setWindowFactory(WindowFactory factory);
    // A new sub-window with the next id (hidden until shown). ArgumentError when the
    // factory refuses the argument, StateError when no factory is installed.
    WindowId createWindow(const QString& argument);

    // Installs the window's call handler (a window without a native side, such as the main
    // window, exists from here on); replaces an earlier handler of the id.
    void registerWindow(WindowId id, CallHandler handler);
    // Installs window->handleCall(method, args, caller) as the id's handler; calls that
    // arrive after the window is gone answer null.
    template <typename W>
    void registerWindow(WindowId id, W* window) {
        QPointer<W> self(window);
        registerWindow(id, ownedCoroutine([self](QString method, json::Value args, WindowId caller) -> QCoro::Task<json::Value> {
            if (!self) co_return json::Value();
            json::Value answer = co_await self->handleCall(std::move(method), std::move(args), caller);
            co_return answer;
        }));
    }
    // Forgets the window (handler and native side) without closing anything.
    void unregisterWindow(WindowId id);
    bool hasWindow(WindowId id) const;
    QList<WindowId> windowIds() const;     // ascending, the main window first
    QList<WindowId> subWindowIds() const;  // every live window but the main window

    // Window controller operations; StateError "No window with id <id>" for an unknown id
    // or a window without a native side.
    void setFrame(WindowId id, const QRect& frame);
    std::optional<QRect> frame(WindowId id) const;
    void setTitle(WindowId id, const QString& title);
    void show(WindowId id);
    void hide(WindowId id);
    // Removes the window at once (later calls to it fail) and destroys its native side on the
    // next turn of the event loop, so a window may close itself from its own handler.
    void close(WindowId id);

    // Runs the target's handler from the event loop. StateError when the target does not
    // exist (then or when the call runs), WindowCallTimeout when no answer came within
    // timeoutMs (measured on the current clock); the handler's own error otherwise.
    QCoro::Task<json::Value> invokeMethod(WindowId target, QString method, json::Value args = {},
                                          WindowId caller = kMainWindow, std::optional<qint64> timeoutMs = std::nullopt);

    // Closes every sub-window and destroys it now (the process is ending).
    void closeAll();
    // closeAll, then forgets every window and the factory (tests).
    void resetForTesting();

private:
    WindowHost() = default;
    struct Entry {
        CallHandler handler;
        std::shared_ptr<Window> window;
    };
    Window& nativeOf(WindowId id) const;

    QMap<WindowId, Entry> windows_;
    WindowFactory factory_;
    WindowId nextId_ = 1;
};

}  // namespace skerrow
