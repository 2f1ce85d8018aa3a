#include "core/diagram/diagram_render_result.h"

#include <algorithm>

namespace skerrow::diagram {

QString diagramDiagnosticLevelText(DiagramDiagnosticLevel level) {
    return level == DiagramDiagnosticLevel::error ? QStringLiteral("DiagramDiagnosticLevel.error")
                                                  : QStringLiteral("DiagramDiagnosticLevel.info");
}

QString DiagramDiagnostic::toString() const {
    return QStringLiteral("[") + diagramDiagnosticLevelText(level) + QStringLiteral("] ") + message;
}

bool DiagramRenderResult::hasErrors() const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const DiagramDiagnostic& d) { return d.level == DiagramDiagnosticLevel::error; });
}

DiagramRenderResult DiagramRenderResult::asCached() const {
    DiagramRenderResult copy = *this;
    copy.cached = true;
    return copy;
}

DiagramRenderResult DiagramRenderResult::failure(QString backend, QList<DiagramDiagnostic> diagnostics) {
    DiagramRenderResult result;
    result.backend = std::move(backend);
    result.diagnostics = std::move(diagnostics);
    return result;
}

}  // namespace skerrow::diagram
