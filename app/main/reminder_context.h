#pragma once

// The home page's one owner of "the day changed": once a minute on the clock facility it looks
// whether the local date differs from the stored welcome date while the page shows, and then
// stores the new date and shows the welcome panel for the new day. HomeNavigation holds it.
// (The AI chat's reminder text is buildReminderContextForAi in services/reminders.)

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <functional>
#include <memory>

namespace skerrow {

class SKERROW_APP_API CrossDayCheck {
public:
    struct Host {
        std::function<bool()> shown;                       // the home page is on screen
        std::function<QString()> lastWelcomeDate;          // "YYYY-MM-DD", the navigation preferences'
        std::function<void(const QString&)> saveWelcomeDate;  // stores it with the preferences
        std::function<void()> showWelcome;                 // expands the panel, redraws, restarts its collapse
    };
    explicit CrossDayCheck(Host host);
    ~CrossDayCheck();
    CrossDayCheck(const CrossDayCheck&) = delete;
    CrossDayCheck& operator=(const CrossDayCheck&) = delete;

    // Starts (or restarts) the 60-second check; stop() cancels it.
    void start();
    void stop();
    bool running() const { return timer_ != 0; }
    // One look now, as a tick does.
    void tick();

private:
    void schedule();

    Host host_;
    Clock::TimerId timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
