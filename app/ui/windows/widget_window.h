#pragma once

// A sub-window of the window host over a top-level widget. Closing through the
// host really closes and destroys the widget; a close the user asks for goes to
// the widget's own close handling first.

#include "utils/app_api.h"
#include "platform/window_host.h"

#include <QPointer>
#include <QWidget>

namespace skerrow {

class SKERROW_APP_API WidgetWindow : public WindowHost::Window {
public:
    // Takes ownership of the widget.
    explicit WidgetWindow(QWidget* widget);
    ~WidgetWindow() override;

    void setFrame(const QRect& frame) override;
    QRect frame() const override;
    void setTitle(const QString& title) override;
    void show() override;
    void hide() override;
    void close() override;
    QWindow* nativeWindow() const override;

    QWidget* widget() const { return widget_; }

    // Set on a widget that the host is closing for good (its close handler lets it go).
    static constexpr const char* kClosingProperty = "skerrowHostClosing";

private:
    QPointer<QWidget> widget_;
};

}  // namespace skerrow
