#pragma once

// The last backend: always there, never a picture; the block then shows its source.

#include "core/diagram/diagram_render_backend.h"

namespace skerrow::diagram {

class PlaceholderBackend final : public DiagramRenderBackend {
public:
    QString name() const override { return QStringLiteral("placeholder"); }
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<DiagramRenderResult> render(QString code, std::optional<json::Object> options) override;
};

}  // namespace skerrow::diagram
