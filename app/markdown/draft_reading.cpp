#include "markdown/draft_reading.h"

#include "markdown/markdown_reader.h"

namespace skerrow::markdown {

std::optional<std::vector<json::Object>> readDraft(const json::Object& draft, doc::NodeIdSource& ids) {
    return doc::readDraftBlocks(draft, ids, [&ids](const QString& md) { return readMarkdown(md, ids).objects(); });
}

}  // namespace skerrow::markdown
