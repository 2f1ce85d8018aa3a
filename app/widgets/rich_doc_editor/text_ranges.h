#pragma once

// Range helpers of the formatting tools (the format painter, link insertion).

#include "utils/app_api.h"
#include "core/editor/model/document.h"

#include <optional>
#include <vector>

namespace skerrow::rich {

// The ids of the nodes the selection spans, in document order.
SKERROW_APP_API std::vector<kit::NodePtr> nodesInSelection(const kit::Document& document, const kit::DocumentSelection& selection);

// A replacement of span lists over an edit: spans ending before start keep their offsets,
// spans starting at or after endExclusive move by delta, spans meeting [start, endExclusive)
// are dropped. Used where links replace a range of formatted text.
SKERROW_APP_API kit::AttributedText replaceRangeDroppingOverlaps(const kit::AttributedText& old, int start, int endExclusive,
                                                 const QString& inserted);

}  // namespace skerrow::rich
