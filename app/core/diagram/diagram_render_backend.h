#pragma once

// One way of turning diagram source into a picture. The render service tries its backends in
// order; a backend answers failures as a result without image and with a diagnostic saying
// why. An exception that escapes render() quarantines the backend for a while.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/diagram/diagram_render_result.h"
#include "utils/json.h"

namespace skerrow::diagram {

class DiagramRenderBackend {
public:
    virtual ~DiagramRenderBackend() = default;

    // A fixed short text naming the backend in logs and diagnostics ("webview", "mmdr", ...).
    virtual QString name() const = 0;
    // True when the backend can render on this machine; may be remembered after the first ask.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // code: the source as the service got it; options: the render options map, or none.
    virtual QCoro::Task<DiagramRenderResult> render(QString code, std::optional<json::Object> options) = 0;
};

}  // namespace skerrow::diagram
