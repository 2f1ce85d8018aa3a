#pragma once

// An export document back as the editor kit's nodes, for writers that lay out pages through the
// editor's own node renderer. Pure and stateless: no image is decoded here (image nodes name
// their picture by a "qv://asset/<id>" URL) and each block yields exactly one node.

#include <optional>
#include <vector>

#include "core/editor/model/attributed_text.h"
#include "core/editor/model/nodes.h"
#include "export/models/export_document.h"

namespace skerrow::exporting {

// The id of the title paragraph put before the blocks.
inline const QString kExportTitleNodeId = QStringLiteral("__export_title__");

class DocumentConverter {
public:
    // The title (when set) as a first-level heading, then one node per block; never empty:
    // a document with neither gets one empty paragraph.
    std::vector<kit::NodePtr> convert(const ExportDocument& document) const;

    static kit::NodePtr convertBlock(const ExportBlock& block);
    // Spans reaching past the text are cut to it; spans wholly outside it, or reversed, are dropped.
    static kit::AttributedText buildAttributedText(const ExportTextRun& run);
    // Nothing for a span whose value is missing (a link without a URL, ...).
    static std::optional<kit::Attribution> spanTypeToAttribution(const ExportSpan& span);
};

}  // namespace skerrow::exporting
