#pragma once

// The handles of a selected decoration over the widget that shows it: eight scale handles on the
// corners and edge midpoints of its upright box and a round rotate handle above the top edge,
// tied to the box by a thin line. The overlay only reports: the scale (kept within 0.1..10) and
// the rotation a drag asks for, and the drag's end; whoever placed it stores them. Presses
// beside the handles reach the host.

#include "core/ink_canvas/ink_selection_transforms.h"
#include "utils/app_api.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QWidget;

namespace skerrow {

// The scale a corner drag asks for: the pointer's distance from the box's centre against the
// press's, times the scale at the press; kept within 0.1..10.
SKERROW_APP_API double decorationScaleForDrag(QPointF centre, QPointF press, QPointF now, double startScale);
// The rotation (radians, clockwise, 0 with the handle straight above the centre) for a pointer;
// with snap, the nearest multiple of 15 degrees.
SKERROW_APP_API double decorationRotationForPointer(QPointF centre, QPointF pointer, bool snap);

// A box handle's drag: the two factors about the handle's pivot (Shift locks the aspect) turn
// into their mean, since a decoration keeps one scale; kept within 0.1..10.
SKERROW_APP_API double decorationScaleForHandle(SelectionHandle handle, const QRectF& startRect, QPointF pointer,
                                                double startScale, bool shift);
// The rotate handle's drag: the start rotation plus the pointer's turn about the box's centre
// since the press, not wrapped; with Shift, the nearest 15 degrees.
SKERROW_APP_API double decorationRotationForHandle(const QRectF& startRect, QPointF startHandle, QPointF pointer,
                                                   double startRotation, bool shift);

// The frame's distance outside the box on screen, for hosts that draw a frame around the
// handles: none, since the handles sit on the box itself.
SKERROW_APP_API double decorationFrameGap(QSizeF screenBox);

class SKERROW_APP_API DecorationHandleOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandleHitSide = 24;

    struct Inputs {
        QRectF box;  // the unturned box in the host's coordinates
        double scale = 1;
        double rotation = 0;  // radians, about the box's centre
        QColor paper = Qt::white;
        std::function<void(double scale)> onScale;
        std::function<void(double rotation)> onRotate;
        std::function<void()> onEnd;
    };

    DecorationHandleOverlay(QWidget* host, Inputs inputs);
    ~DecorationHandleOverlay() override;

    // Moves the handles; a drag under way goes on from where it was pressed.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    // The four corners (top left, top right, bottom right, bottom left), the four edges (top,
    // right, bottom, left), then the rotate handle.
    QList<QWidget*> handles() const;
    QWidget* handle(SelectionHandle which) const;
    QWidget* rotateHandle() const;
    // The line from the top edge's middle to the rotate handle.
    QWidget* tether() const;
    bool dragging() const;
    SelectionHandle activeHandle() const { return active_; }
    SelectionHandle hoveredHandle() const { return hovered_; }

private:
    friend class DecorationHandle;
    void place();
    void setActive(SelectionHandle h);
    void setHovered(SelectionHandle h, bool on);

    QPointer<QWidget> host_;
    Inputs inputs_;
    QList<QPointer<QWidget>> handles_;
    QPointer<QWidget> tether_;
    SelectionHandle active_ = SelectionHandle::none;
    SelectionHandle hovered_ = SelectionHandle::none;
};

}  // namespace skerrow
