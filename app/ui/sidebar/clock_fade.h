#pragma once

// An opacity that moves to a target over a fixed time on the clock facility, so that tests
// advance it by hand; it stops while its widget is hidden (the target is then taken at once).
// Its steps are never cancelled on the clock, only disowned: a clock a test dropped first is
// never reached from here.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPointer>
#include <memory>

class QGraphicsOpacityEffect;
class QWidget;

namespace skerrow::sidebar {

class SKERROW_APP_API ClockFade {
public:
    static constexpr qint64 kStepMs = 16;

    ClockFade(QWidget* target, qint64 durationMs, double opacity);
    // Starts towards the opacity from where it stands now.
    void fadeTo(double opacity);
    // Jumps there without motion.
    void setOpacity(double opacity);
    double opacity() const;
    double target() const { return to_; }
    bool running() const { return running_; }

private:
    void step();
    void scheduleStep();
    void stop();

    QPointer<QWidget> widget_;
    QPointer<QGraphicsOpacityEffect> effect_;
    qint64 durationMs_;
    double from_ = 1;
    double to_ = 1;
    qint64 startMs_ = 0;
    bool running_ = false;
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

}  // namespace skerrow::sidebar
