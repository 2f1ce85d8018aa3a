#include "core/ai/agent_api/markdown_to_blocks.h"

#include "core/ai/agent_api/input_sanitizer.h"
#include "markdown/agent_dialect.h"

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
    markdown::AgentDialectBlocks read = markdown::readAgentDialectBlocks(clean.text, options);
    MarkdownBlocksResult result;
    result.root = std::move(read.root);
    result.blocks = std::move(read.blocks);
    result.truncated = read.truncated || clean.truncated;
    result.keptFraction = read.keptFraction * sanitizedShare;
    return result;
}

}  // namespace skerrow
