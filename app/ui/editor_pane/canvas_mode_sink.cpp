#include "ui/editor_pane/canvas_mode_sink.h"

#include <QWidget>

namespace skerrow {

CanvasModeSink* CanvasModeSink::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sink = w->findChild<CanvasModeSink*>(QString(), Qt::FindDirectChildrenOnly)) return sink;
    return nullptr;
}

}  // namespace skerrow
