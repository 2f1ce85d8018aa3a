#pragma once

// The main window's remembered place: restored once at launch (before the window shows)
// and saved one second after the last move, resize, maximise or unmaximise, when the
// settings' "windowLayout"."remember" allows it.

#include "config/app_settings.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

class QWidget;

namespace skerrow {

struct WindowLayoutPlan {
    std::optional<QRectF> bounds;  // none: the start-up size stays
    bool maximize = false;
};

// What the stored layout gives on a screen of the given logical size: a size below
// 300 x 300 is never applied; the size is kept within 95 % of the screen; a window mostly out
// of reach is centred; its bottom keeps 40 px free, never moving it above 0.
SKERROW_APP_API WindowLayoutPlan planWindowLayout(const AppSettings& settings, QSizeF screen);

// Applies the plan to a top-level widget (at launch).
SKERROW_APP_API void restoreWindowLayout(QWidget& window, const AppSettings& settings);

// Watches the window and saves its layout, debounced by 1 s. The current settings come
// from read and go back through save (a copy with the layout members).
class SKERROW_APP_API WindowLayoutSaver : public QObject {
    Q_OBJECT
public:
    WindowLayoutSaver(QWidget& window, std::function<AppSettings()> read, std::function<void(AppSettings)> save);
    // Starts or restarts the 1 s save timer (nothing when the layout is not remembered).
    void debounceSave();
    // The layout copied into settings from the window as it is now.
    static AppSettings withLayoutOf(const QWidget& window, const AppSettings& settings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<AppSettings()> read_;
    std::function<void(AppSettings)> save_;
    Timer timer_;
};

}  // namespace skerrow
