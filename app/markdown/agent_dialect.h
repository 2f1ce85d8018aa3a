#pragma once

// The agent dialect of the Markdown reader (markdown_reader.h), which readMarkdown reads
// with Dialect::agent. Its blocks are also to be had as objects, for the Agent API, which
// keeps them so: packing them and unpacking them again would cost it a fifth of its time.

#include "markdown/markdown_reader.h"

#include <QStringList>

namespace skerrow::markdown {

struct AgentDialectBlocks {
    QStringList root;     // block ids in document order
    json::Object blocks;  // block id -> block, exactly the ids of root
    bool truncated = false;
    double keptFraction = 1.0;
};

// As readMarkdown with Dialect::agent, the blocks as objects.
AgentDialectBlocks readAgentDialectBlocks(const QString& text, const ReadOptions& options);
// The same blocks packed.
MarkdownRead readAgentDialect(const QString& text, const ReadOptions& options);

}  // namespace skerrow::markdown
