#pragma once

// What a diagram render answers: the picture (SVG text, PNG bytes or both) with its size, or
// the diagnostics that say why there is none, and the backend that made it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace skerrow::diagram {

enum class DiagramDiagnosticLevel { info, error };

// "DiagramDiagnosticLevel.info" / "DiagramDiagnosticLevel.error".
QString diagramDiagnosticLevelText(DiagramDiagnosticLevel level);

struct DiagramDiagnostic {
    DiagramDiagnosticLevel level = DiagramDiagnosticLevel::info;
    QString message;

    static DiagramDiagnostic info(QString message) { return {DiagramDiagnosticLevel::info, std::move(message)}; }
    static DiagramDiagnostic error(QString message) { return {DiagramDiagnosticLevel::error, std::move(message)}; }

    // "[DiagramDiagnosticLevel.info] Empty diagram code"
    QString toString() const;
    bool operator==(const DiagramDiagnostic&) const = default;
};

struct DiagramRenderResult {
    std::optional<QString> svg;
    std::optional<QByteArray> png;
    std::optional<double> width;   // logical pixels
    std::optional<double> height;  // logical pixels
    std::optional<double> scale;   // PNG pixels per logical pixel
    QList<DiagramDiagnostic> diagnostics;
    QString backend = QStringLiteral("none");
    bool cached = false;

    bool hasImage() const { return svg.has_value() || png.has_value(); }
    bool hasErrors() const;
    // A copy marked as handed out from a cache; the texts, bytes and list are shared.
    DiagramRenderResult asCached() const;

    // No image, the given diagnostics.
    static DiagramRenderResult failure(QString backend, QList<DiagramDiagnostic> diagnostics);
};

}  // namespace skerrow::diagram
