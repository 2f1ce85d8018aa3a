#pragma once

// The agent dialect of the Markdown reader (markdown_reader.h), which readMarkdown reads
// with Dialect::agent. Its blocks are also to be had as objects, for the Agent API, which
// keeps them so: packing them and unpacking them again would cost it a fifth of its time.

#include "markdown/markdown_reader.h"

#include <QStringList>
#include <vector>

namespace skerrow::markdown {

struct AgentDialectBlocks {
    QStringList root;     // block ids in document order
    json::Object blocks;  // block id -> block, exactly the ids of root
    bool truncated = false;
    double keptFraction = 1.0;
};

// A part of a text: [start, end) in UTF-16 units.
struct TextRange {
    qsizetype start = 0, end = 0;
    bool operator==(const TextRange&) const = default;
};

// The code of Markdown text as the parser reads it: code blocks (their whole lines, fences
// included) and code spans (their backtick runs included). Sorted and disjoint; linear.
std::vector<TextRange> markdownCodeRanges(const QString& text);

// Whether a link address may be kept as one: http, https, mailto, att and qv addresses
// (letter case and leading blanks aside). Any other address keeps its text without the link.
bool isAllowedLinkAddress(const QString& url);

// As readMarkdown with Dialect::agent, the blocks as objects.
AgentDialectBlocks readAgentDialectBlocks(const QString& text, const ReadOptions& options);
// The same, given markdownCodeRanges(text) already found.
AgentDialectBlocks readAgentDialectBlocks(const QString& text, const ReadOptions& options,
                                          const std::vector<TextRange>& code);
// The same blocks packed.
MarkdownRead readAgentDialect(const QString& text, const ReadOptions& options);

}  // namespace skerrow::markdown
