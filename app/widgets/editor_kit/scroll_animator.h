#pragma once

// Smooth scrolling on the clock facility: a scroll position eased towards a
// target over a short time. The target is asked again on every frame, because
// heights settle while the blocks passed over are laid out. Far targets are
// jumped close to first, so that a trip to the end of a long document lays out
// one screen, not every block on the way. A scroll made by someone else (the
// scroll bar, the wheel) ends the animation.

#include <functional>
#include <optional>

#include "utils/clock.h"

namespace skerrow::kit {

class ScrollAnimator {
public:
    static constexpr qint64 durationMs = 180;
    static constexpr qint64 frameMs = 16;
    // Targets further than this many viewport heights are jumped to within one first.
    static constexpr double jumpViewports = 3.0;

    ScrollAnimator(std::function<int()> value, std::function<void(int)> setValue);

    // Starts (or re-aims) an animation towards target(); viewport is the page height.
    // A target answering NaN (its block is gone) ends the animation where it is.
    void animateTo(std::function<double()> target, double viewport, qint64 duration = durationMs);
    void stop();
    bool isActive() const { return timer_.isActive(); }
    // Where the running animation is heading (asked now), or nullopt.
    std::optional<double> target() const;

private:
    void frame();

    std::function<int()> value_;
    std::function<void(int)> setValue_;
    std::function<double()> target_;
    Timer timer_;
    qint64 startMs_ = 0;
    qint64 duration_ = durationMs;
    double from_ = 0;
    int lastSet_ = 0;
};

// Ease-out cubic: fast start, gentle landing; t and the result run from 0 to 1.
double easeOutCubic(double t);

}  // namespace skerrow::kit
