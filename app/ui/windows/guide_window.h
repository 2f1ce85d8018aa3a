#pragma once

// The user guide in a window of its own. It has no vault and no registry entry
// and does not listen to the message bus; it pings the main window every 500 ms
// (2 s limit) and closes itself when the main window stops answering, unless it
// has been hidden or minimised once (then it stays).

#include "config/app_settings.h"
#include "utils/app_api.h"
#include "platform/window_host.h"
#include "utils/clock.h"

#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class UserGuideContent;

class SKERROW_APP_API GuideWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLivenessPeriodMs = 500;
    static constexpr qint64 kLivenessTimeoutMs = 2000;

    GuideWindow(WindowHost::WindowId windowId, std::optional<QString> locale, QWidget* parent = nullptr);
    ~GuideWindow() override;

    void start();
    // A call from another window, as the host delivers it.
    QCoro::Task<json::Value> handleCall(QString method, json::Value args, WindowHost::WindowId caller);
    WindowHost::WindowId windowId() const { return windowId_; }
    const std::optional<QString>& locale() const { return locale_; }
    UserGuideContent* content() const { return content_; }
    bool isLivenessActive() const { return liveness_.isActive(); }
    const AppSettings& settings() const { return settings_; }

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> checkLiveness();
    void applyTheme();

    WindowHost::WindowId windowId_;
    std::optional<QString> locale_;
    AppSettings settings_;
    Timer liveness_;
    UserGuideContent* content_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
