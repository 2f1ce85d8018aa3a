#pragma once

// The agent dialect of the Markdown reader (markdown_reader.h): reached through
// readMarkdown with Dialect::agent.

#include "markdown/markdown_reader.h"

namespace skerrow::markdown {

MarkdownRead readAgentDialect(const QString& text, const ReadOptions& options);

}  // namespace skerrow::markdown
