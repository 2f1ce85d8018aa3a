#pragma once

// A stored draft read into canonical blocks, its raw Markdown blocks read with the notes'
// Markdown reader. It sits above both: the draft reading takes the Markdown reader as a
// function, and the Markdown reader knows nothing of drafts.

#include "models/document/draft_document.h"
#include "utils/json.h"

#include <optional>
#include <vector>

namespace skerrow::markdown {

std::optional<std::vector<json::Object>> readDraft(const json::Object& draft, doc::NodeIdSource& ids);

}  // namespace skerrow::markdown
