#pragma once

// Whiteboards as pictures before any writer runs: each canvas block with a board of at least
// one node gets a PNG resource "canvas_<note>_<block>" and "resourceId", "mime", "align".

#include <qcoro/qcorotask.h>
#include <QList>
#include <functional>
#include <optional>

#include "export/converters/draft_to_export_converter.h"
#include "export/export_context.h"
#include "export/models/export_document.h"

namespace skerrow::exporting {

// The paper and font of the run's boards: the editor's under "as editor" colours, else white.
BoardPaint boardPaintFor(const ExportOptions& options);

// A board's picture; nothing for no nodes or a failure. The board's resources are read
// through resolve before it is painted.
using RenderBoardFn = decltype(ConverterHooks::renderBoard);

// Every canvas block of the documents in order, one board at a time; a board that fails is
// left as it was.
QCoro::Task<void> preRenderCanvases(QList<ExportDocument>* docs, ExportContext ctx, RenderBoardFn render);

}  // namespace skerrow::exporting
