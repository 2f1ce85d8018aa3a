#pragma once

// The grip on the right or bottom edge of a resizable block. A pointer going down
// anywhere in its area hands the event to the owner, which runs the drag; the
// handle itself changes no size. While the owner hovers or drags (active) the
// grip grows by 2 pixels and turns more opaque.

#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace skerrow {

class SKERROW_APP_API EdgeResizeHandle : public QWidget {
    Q_OBJECT
public:
    enum class Axis { vertical, horizontal };  // vertical: an upright grip for a right edge
    struct Inputs {
        std::function<void(QMouseEvent*)> onPointerDown;
        QColor accent;
        std::optional<QColor> fill;
        bool active = false;
        Axis axis = Axis::vertical;
        double length = 48;  // the grip is always 48 long, whatever the owner gives
        double hitThickness = 16;
        double gripThickness = 4;
    };

    static constexpr int kLength = 48;
    static constexpr int kAnimationMs = 100;

    explicit EdgeResizeHandle(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);

    // The grip's thickness (the input plus 2 while active) and corner radius (t / 2 + 1).
    double gripThickness() const;
    double cornerRadius() const;
    // The fill: the input, else 0xFF1B1B1B when the accent's luminance is above 0.5, else white.
    QColor effectiveFill() const;
    // The grip's rectangle at rest (after any animation), centred in the pointer area.
    QRectF gripRect() const;
    QSize pointerArea() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF gripRectFor(double thickness) const;

    Inputs inputs_;
    double shownThickness_;
    QVariantAnimation* resize_;
};

}  // namespace skerrow
