#pragma once

// The blocks of a note edited as Markdown source. Reading the text afresh would give every
// block a new id (breaking block references, decoration anchors and block history) and
// would drop what Markdown does not carry (an ink drawing, a canvas's layout). So the blocks
// the text was made from are kept: a block whose Markdown reads the same again is that
// block, whole; a changed block of the same kind in the changed stretch keeps its id.
// The note's Markdown writer is the block kinds' (core/editor/blocks, a layer above), so the
// caller hands it in.

#include "models/document/draft_document.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <vector>

namespace skerrow::markdown {

// The Markdown of blocks in order.
using MarkdownWriter = QString (*)(const std::vector<json::Object>& blocks);

// The blocks a text was shown from, with the Markdown each of them writes on its own, and
// the writer that wrote it (edited text is keyed by the same one).
struct SourceBase {
    std::vector<json::Object> blocks;
    std::vector<QString> keys;
    MarkdownWriter write = nullptr;
};

SKERROW_APP_API SourceBase sourceBaseOf(std::vector<json::Object> blocks, MarkdownWriter write);

// The blocks of an edited text over its base (see above); never empty.
SKERROW_APP_API std::vector<json::Object> blocksFromSource(const QString& markdown, const SourceBase& base, doc::NodeIdSource& ids);

}  // namespace skerrow::markdown
