#pragma once

// The narrow layout's horizontal drags, apart from any widget: a drag that starts less than
// 40 px from the left edge pulls the list pane in (only rightward moves count, the furthest
// point is kept); released faster than 300 px/s or past 0.4 it opens, else it slides back. A
// leftward flick faster than 200 px/s that starts within 55 px of the right edge toggles the
// toolbox. Drags are heard only while the editor panel is shown.

#include "utils/app_api.h"

namespace skerrow {

class SKERROW_APP_API CompactPaneDrag {
public:
    static constexpr double kLeftEdge = 40;
    static constexpr double kRightEdge = 55;
    static constexpr double kOpenVelocity = 300;
    static constexpr double kOpenValue = 0.4;
    static constexpr double kToolboxVelocity = -200;

    enum class Release { none, openList, closeList, toggleToolbox };

    // value: the pane controller's value at the start (0 = editor shown, 1 = list shown).
    void start(double x, double width, double value);
    // A move by dx; the new value (unchanged outside a left-edge drag or for a leftward move).
    double update(double dx);
    // Released at velocity v (px/s, 0 when unknown); both zones are forgotten.
    Release end(double velocity);

    double value() const { return value_; }
    bool edgeSwipe() const { return edge_; }
    bool rightEdgeSwipe() const { return rightEdge_; }

private:
    double width_ = 1;
    double value_ = 0;
    bool edge_ = false;
    bool rightEdge_ = false;
};

// The slide's curve (ease-out cubic) and the scrim's opacity for a controller value.
SKERROW_APP_API double compactSlideCurve(double value);
SKERROW_APP_API double compactScrimOpacity(double value);

}  // namespace skerrow
