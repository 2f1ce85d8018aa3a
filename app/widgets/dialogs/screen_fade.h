#pragma once

// The cross-fade between two full-window screens: a picture of the screen that goes, laid
// over the one that comes, fading out with an ease-in cubic curve while the new screen comes
// in with an ease-out cubic one, over 400 ms. The new screen is live from the first moment
// (clicks and keys pass through the fade), and the fade deletes itself at the end.

#include "utils/app_api.h"

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace skerrow {

class SKERROW_APP_API ScreenFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 400;

    // Captures outgoing now, over host's whole area; start() once the new screen is in place.
    // A fade still running over host ends at once.
    static ScreenFade* begin(QWidget* host, QWidget* outgoing);
    void start();
    // 0 at the start, 1 at the end.
    double progress() const { return progress_; }
    // The opacities at a progress (the old picture's; the new screen's).
    static double outgoingOpacity(double progress);
    static double incomingOpacity(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenFade(QWidget* host, QPixmap outgoing);
    QPixmap outgoing_;
    QVariantAnimation* animation_;
    double progress_ = 0.0;
};

}  // namespace skerrow
