#include "ui/windows/guide_window.h"

#include "config/settings_service.h"
#include "platform/system_color_scheme.h"
#include "platform/window_native.h"
#include "theme/theme_config.h"
#include "ui/user_guide_page/user_guide_content.h"
#include "ui/windows/widget_window.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("GuideWindow");
constexpr QRgb kSeed = 0xFF5B7553;
}  // namespace

GuideWindow::GuideWindow(WindowHost::WindowId windowId, std::optional<QString> locale, QWidget* parent)
    : QWidget(parent), windowId_(windowId), locale_(std::move(locale)) {
    setObjectName(QStringLiteral("guideWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    applyTheme();
    content_ = new UserGuideContent(locale_, true, this);
    // In the guide's own language, as its pages are.
    setWindowTitle(content_->guideLanguage() == QLatin1String("zh") ? QStringLiteral("用户指南")
                                                                    : QStringLiteral("User Guide"));
    layout->addWidget(content_);
}

GuideWindow::~GuideWindow() {
    *alive_ = false;
    liveness_.stop();
}

void GuideWindow::applyTheme() {
    // The program's theme as the main window applied it (the mode the user chose, the system's
    // when that is "system"): the guide followed the system alone, and in a dark program on a
    // light system its page showed white cards over the program's dark scroll area.
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    const AppTheme theme = dark ? QVTheme::getDarkTheme(QColor::fromRgba(kSeed)) : QVTheme::getLightTheme(QColor::fromRgba(kSeed));
    // The sheet first: a sheet set after the palette brings back the palette it found.
    setStyleSheet(theme.styleSheet());
    setPalette(theme.palette());
    if (content_) content_->refreshTheme();
}

void GuideWindow::start() {
    connect(&SystemColorScheme::instance(), &SystemColorScheme::changed, this, [this] { applyTheme(); });
    WindowHost::instance().registerWindow(windowId_, this);
    auto settings = loadSettings();
    Q_UNUSED(settings);
    callWindowNative(windowHandle(), false, QStringLiteral("setTitleBarTheme"));
    liveness_.startPeriodic(kLivenessPeriodMs, [this] {
        auto check = checkLiveness();
        Q_UNUSED(check);
    });
}

QCoro::Task<void> GuideWindow::loadSettings() {
    std::weak_ptr<bool> alive = alive_;
    try {
        AppSettings loaded = co_await SettingsService::instance().loadApp();
        if (alive.expired()) co_return;
        settings_ = std::move(loaded);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to load settings: ") + errorText(e));
    }
}

QCoro::Task<json::Value> GuideWindow::handleCall(QString method, json::Value, WindowHost::WindowId) {
    if (method == QLatin1String("close")) {
        liveness_.stop();
        WindowHost& host = WindowHost::instance();
        if (host.hasWindow(windowId_)) host.close(windowId_);
    }
    co_return json::Value();
}

QCoro::Task<void> GuideWindow::checkLiveness() {
    std::weak_ptr<bool> alive = alive_;
    const WindowHost::WindowId id = windowId_;
    WindowHost& host = WindowHost::instance();
    bool answered = true;
    try {
        co_await host.invokeMethod(WindowHost::kMainWindow, QStringLiteral("ping"), json::Value(), id, kLivenessTimeoutMs);
    } catch (const std::exception&) {
        answered = false;
    }
    if (answered || alive.expired() || !liveness_.isActive()) co_return;
    log::info(kTag, QStringLiteral("Main window not responding, closing window %1...").arg(id));
    liveness_.stop();
    if (!host.hasWindow(id)) {
        setProperty(WidgetWindow::kClosingProperty, true);
        close();
        co_return;
    }
    try {
        co_await host.invokeMethod(id, QStringLiteral("close"), json::Value(), id);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("closing itself"), e);
    }
}

bool GuideWindow::event(QEvent* event) {
    // The program's theme switched while the guide is open (the event reaches every widget,
    // but not its change handler).
    if (event->type() == QEvent::ApplicationPaletteChange) applyTheme();
    return QWidget::event(event);
}

void GuideWindow::changeEvent(QEvent* event) {
    // Once minimised, a later loss of the main window no longer closes the guide.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) liveness_.stop();
    QWidget::changeEvent(event);
}

void GuideWindow::hideEvent(QHideEvent* event) {
    if (!property(WidgetWindow::kClosingProperty).toBool()) liveness_.stop();
    QWidget::hideEvent(event);
}

}  // namespace skerrow
