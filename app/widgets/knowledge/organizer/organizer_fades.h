#pragma once

// The organizer's fades, on the clock facility so that tests advance them by hand: a new screen
// fades in over 200 ms, a new scan tip over 400 ms. A fade that ends takes its effect off the
// widget, so a still screen paints as it would without one.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPointer>

class QGraphicsOpacityEffect;
class QLabel;
class QWidget;

namespace skerrow {

class SKERROW_APP_API ClockFadeIn {
public:
    static constexpr qint64 kStepMs = 16;

    explicit ClockFadeIn(qint64 durationMs) : durationMs_(durationMs) {}
    ~ClockFadeIn();
    ClockFadeIn(const ClockFadeIn&) = delete;
    ClockFadeIn& operator=(const ClockFadeIn&) = delete;

    // From transparent to opaque from now on; a hidden widget is shown opaque at once.
    void start(QWidget* target);
    bool running() const { return timer_.isActive(); }
    // The target's opacity now (1 once the fade is over).
    double opacity() const;
    QWidget* target() const { return target_; }

private:
    void scheduleStep();
    void step();
    void finish();

    qint64 durationMs_;
    qint64 startMs_ = 0;
    QPointer<QWidget> target_;
    QPointer<QGraphicsOpacityEffect> effect_;
    Timer timer_;
};

class SKERROW_APP_API OrganizerFades {
public:
    static constexpr qint64 kScreenMs = 200;
    static constexpr qint64 kTipMs = 400;

    // The screen now shown, with a key that tells screens apart: a new key fades it in.
    void showScreen(QWidget* screen, int key);
    // A tip other than the one shown fades in.
    void showTip(QLabel* tip, const QString& text);
    const ClockFadeIn& screen() const { return screen_; }
    const ClockFadeIn& tip() const { return tip_; }

private:
    ClockFadeIn screen_{kScreenMs};
    ClockFadeIn tip_{kTipMs};
    int screenKey_ = -1;
};

}  // namespace skerrow
