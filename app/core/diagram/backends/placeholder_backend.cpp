#include "core/diagram/backends/placeholder_backend.h"

namespace skerrow::diagram {

QCoro::Task<bool> PlaceholderBackend::isAvailable() { co_return true; }

QCoro::Task<DiagramRenderResult> PlaceholderBackend::render(QString, std::optional<json::Object>) {
    co_return DiagramRenderResult::failure(
        name(), {DiagramDiagnostic::info(QStringLiteral("No diagram renderer available. Showing source code preview."))});
}

}  // namespace skerrow::diagram
