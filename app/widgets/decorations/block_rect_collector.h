#pragma once

// Where a note's blocks lie once laid out as printed, so decorations anchored to them can be
// placed on exported and printed pages: rectangles by block id (the "block:" key's rest).

#include "export/print/print_document_renderer.h"
#include "utils/app_api.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace skerrow {

// The nodes laid out off screen in a column as wide as `size` (nothing painted), each block's
// rectangle relative to the column's top-left.
SKERROW_APP_API QHash<QString, QRectF> measureBlockRectsOffscreen(const std::vector<kit::NodePtr>& nodes, QSizeF size,
                                                                  const print::PrintInputs& inputs = {});
// The blocks of laid-out slices, relative to a box whose top-left is `origin` in the slices'
// coordinates; a later slice of the same block replaces an earlier one.
SKERROW_APP_API QHash<QString, QRectF> collectRelativeTo(const std::vector<print::PrintSlice>& slices, QPointF origin);

}  // namespace skerrow
