#pragma once

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>

#include <optional>

namespace skerrow {

// A frame whose style-sheet box (background and border) is painted in bands of a few rows. The
// toolkit hands an antialiased fill of more than some 96 spans to its thread pool and waits for
// the pool's threads, which costs a tall rounded card several times the fill itself (a 300 x 150
// card: about 200 us against 45 us on a busy machine); a band's fill is done in place. The pixels
// are those of one whole fill: the bands only clip it.
class SKERROW_APP_API BandedFrame : public QFrame {
    Q_OBJECT
public:
    explicit BandedFrame(QWidget* parent = nullptr);

    // Rows of one band: at most three spans a row stay under the pool's threshold.
    static constexpr int kBandRows = 24;

    // The box as its style sheet gives it: a background, a one-pixel border, corners of a
    // radius. The rows between the corners are then filled here (within one level of a channel
    // of the style's pixels, on the border's column), where the style draws the whole rounded box
    // again, clipped, for each band: a card's first paint was five such boxes.
    struct Box {
        QColor background;
        QColor border;
        int radius = 0;
    };
    void setBox(const Box& box) { box_ = box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Box> box_;
};

}  // namespace skerrow
