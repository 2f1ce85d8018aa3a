#include "main/window_layout.h"

#include "utils/log.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace skerrow {

WindowLayoutPlan planWindowLayout(const AppSettings& s, QSizeF screen) {
    WindowLayoutPlan plan;
    if (!s.rememberWindowLayout || !s.mainWindowWidth || !s.mainWindowHeight) return plan;
    plan.maximize = s.mainWindowMaximized.value_or(false);
    double x = s.mainWindowX.value_or(0), y = s.mainWindowY.value_or(0);
    double w = *s.mainWindowWidth, h = *s.mainWindowHeight;
    if (w < 300 || h < 300) return plan;
    const double W = screen.width(), H = screen.height();
    if (W > 0 && H > 0) {
        w = std::clamp(w, 300.0, std::max(300.0, 0.95 * W));
        h = std::clamp(h, 300.0, std::max(300.0, 0.95 * H));
        if (x + w < 100 || x > W - 100 || y < -20 || y > H - 100) {
            x = (W - w) / 2;
            y = (H - h) / 2;
        }
        if (y < 0) y = 0;
        if (y + h > H - 40) y = std::clamp(H - h - 40, 0.0, H);
    }
    plan.bounds = QRectF(x, y, w, h);
    return plan;
}

void restoreWindowLayout(QWidget& window, const AppSettings& settings) {
    try {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const WindowLayoutPlan plan = planWindowLayout(settings, screen ? QSizeF(screen->size()) : QSizeF());
        if (plan.bounds) window.setGeometry(plan.bounds->toRect());
        if (plan.maximize) window.setWindowState(window.windowState() | Qt::WindowMaximized);
    } catch (const std::exception& e) {
        log::info(QStringLiteral("WindowLayout"), QStringLiteral("Restore failed: ") + QString::fromUtf8(e.what()));
    }
}

WindowLayoutSaver::WindowLayoutSaver(QWidget& window, std::function<AppSettings()> read,
                                     std::function<void(AppSettings)> save)
    : QObject(&window), window_(window), read_(std::move(read)), save_(std::move(save)) {
    window_.installEventFilter(this);
}

bool WindowLayoutSaver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (window_.isVisible()) debounceSave();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowLayoutSaver::debounceSave() {
    if (!read_().rememberWindowLayout) return;
    timer_.start(1000, [this] {
        const AppSettings now = read_();
        if (!now.rememberWindowLayout) return;
        save_(withLayoutOf(window_, now));
    });
}

AppSettings WindowLayoutSaver::withLayoutOf(const QWidget& window, const AppSettings& s) {
    if (window.isMaximized()) return s.copyWith({.mainWindowMaximized = true});
    const QRect g = window.geometry();
    return s.copyWith({.mainWindowX = double(g.x()),
                       .mainWindowY = double(g.y()),
                       .mainWindowWidth = double(g.width()),
                       .mainWindowHeight = double(g.height()),
                       .mainWindowMaximized = false});
}

}  // namespace skerrow
