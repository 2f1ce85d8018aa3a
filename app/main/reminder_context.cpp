#include "main/reminder_context.h"

#include <QDateTime>

namespace skerrow {

namespace {
constexpr qint64 kPeriodMs = 60'000;
}

CrossDayCheck::CrossDayCheck(Host host) : host_(std::move(host)) {}

CrossDayCheck::~CrossDayCheck() { stop(); }

void CrossDayCheck::start() {
    stop();
    schedule();
}

void CrossDayCheck::stop() {
    if (timer_) Clock::current().cancel(std::exchange(timer_, 0));
}

void CrossDayCheck::schedule() {
    timer_ = Clock::current().schedule(kPeriodMs, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        timer_ = 0;
        schedule();  // periodic: the next tick is due whatever this one does
        tick();
    });
}

void CrossDayCheck::tick() {
    if (host_.shown && !host_.shown()) return;
    const QString today = Clock::current().now().toString(Qt::ISODate).left(10);
    if (host_.lastWelcomeDate && host_.lastWelcomeDate() == today) return;
    if (host_.saveWelcomeDate) host_.saveWelcomeDate(today);
    if (host_.showWelcome) host_.showWelcome();
}

}  // namespace skerrow
