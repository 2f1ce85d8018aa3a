#pragma once

// The home page's check, once a minute on the clock facility, that the local date has changed
// while the program runs: the welcome panel then shows again for the new day. (The AI chat's
// reminder text is buildReminderContextForAi in services/reminders.)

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

private:
    void tick();
    void schedule();

    Host host_;
    Clock::TimerId timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
