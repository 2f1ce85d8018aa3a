#pragma once

// What a diagram's card and its block share about the picture a render answers: its decoding
// under the allocation cap, the message that says best why nothing rendered, and the accessible
// names of the two forms (a rendered diagram of a kind and size, or the source with its error).

#include "utils/app_api.h"
#include "core/diagram/diagram_render_result.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace skerrow::rich {

// A picture's size in whole logical pixels ("640 × 480").
SKERROW_APP_API QString diagramSizeText(const QSizeF& size);
// The accessible names of the two forms, in the current language.
SKERROW_APP_API QString renderedDiagramName(const QString& kind, const QSizeF& size);
SKERROW_APP_API QString diagramSourceName(const QString& language, const QString& error);
// The message that says best why nothing rendered.
SKERROW_APP_API QString diagramFailureSummary(const diagram::DiagramRenderResult& result);
// A PNG decoded under the allocation cap; null when it cannot be.
SKERROW_APP_API QImage decodeDiagramPng(const QByteArray& png);

}  // namespace skerrow::rich
