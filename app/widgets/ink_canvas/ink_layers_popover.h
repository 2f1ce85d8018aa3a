#pragma once

// The drawing's layers in a popup under the tool row's Layers button: one row per layer, in
// paint order (the lowest first), with its eye, its lock, its name (edited in place, committed
// when the field is left) and its delete button; "Add layer" below. Every operation is applied
// to the drawing at once, so the canvas behind follows while the popup is open.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"

#include <QFrame>
#include <memory>

class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API InkLayersPopover : public QFrame {
    Q_OBJECT
public:
    InkLayersPopover(std::shared_ptr<InkCanvasState> state, QColor paper, QWidget* parent = nullptr);
    // Shows it with its top-left corner at a global point.
    void popupAt(QPoint globalPos);

private:
    void rebuild();

    std::shared_ptr<InkCanvasState> state_;
    QColor paper_;
    QColor ink_;
    QVBoxLayout* rows_ = nullptr;
    QList<InkLayer> shown_;
    int shownActive_ = -1;
};

}  // namespace skerrow
