#include "widgets/ink_canvas/ink_input_surface.h"

namespace skerrow {

InkInputSurface::InkInputSurface(QWidget* parent)
    : QWidget(parent),
      router_(nullptr, nullptr, [this] {
          return QTransform(1.0 / view_.scale, 0, 0, 1.0 / view_.scale, -view_.translation.x() / view_.scale,
                            -view_.translation.y() / view_.scale);
      }) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    installEventFilter(&router_);
}

}  // namespace skerrow
