#include "core/ai/agent_api/markdown_to_blocks.h"

#include "core/ai/agent_api/input_sanitizer.h"

namespace skerrow {

MarkdownBlocksResult MarkdownToBlocks::convert(const QString& markdown, const WikiResolver& resolveWikiLink) {
    const SanitizedMarkdown clean = InputSanitizer::sanitizeMarkdown(markdown);
    // The share of the text the sanitiser kept.
    const double sanitizedShare =
        clean.truncated && !markdown.isEmpty() ? double(clean.text.size()) / double(markdown.size()) : 1.0;
    markdown::ReadOptions options;
    options.dialect = markdown::Dialect::agent;
    options.resolveWikiLink = resolveWikiLink;
    options.maxBlocks = maxBlocks;
    doc::NodeIdSource ids;
    const markdown::MarkdownRead read = markdown::readMarkdown(clean.text, ids, options);
    MarkdownBlocksResult result;
    for (const json::Object& block : read.blocks.objects()) {
        const QString id = json::getString(block, "id");
        result.root.push_back(id);
        result.blocks[json::str(id)] = block;
    }
    result.truncated = read.truncated || clean.truncated;
    result.keptFraction = read.keptFraction * sanitizedShare;
    return result;
}

}  // namespace skerrow
