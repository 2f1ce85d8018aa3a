#pragma once

// The frame handles of a selected decoration over the widget that shows it: four corner
// handles that scale it and a handle above its top edge that turns it. The overlay only
// reports: the scale (kept within 0.1..10) and the rotation a drag asks for, and the drag's
// end; whoever placed it stores them. Presses beside the handles reach the host.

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

// The frame's distance outside the box on screen: wider around a small box, so its handles
// leave the picture in sight.
SKERROW_APP_API double decorationFrameGap(QSizeF screenBox);

class SKERROW_APP_API DecorationHandleOverlay : public QObject {
    Q_OBJECT
public:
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
    // The four corners (top left, top right, bottom right, bottom left), then the rotate handle.
    QList<QWidget*> handles() const;
    QWidget* rotateHandle() const;
    bool dragging() const;

private:
    friend class DecorationHandle;
    void place();

    QPointer<QWidget> host_;
    Inputs inputs_;
    QList<QPointer<QWidget>> handles_;
};

}  // namespace skerrow
