#pragma once

// A Markdown text as the block map of a note document without parsing it: a leading YAML
// front matter goes, the rest becomes one raw Markdown block that the editor's reader of stored
// documents parses when the note opens. The HTML paste reads its Markdown itself; the note
// migration builds its stored document around this map.

#include <QString>

#include "utils/json.h"

namespace skerrow {

class MarkdownImporter {
public:
    // {"root": ["_raw_md"], "blocks": {"_raw_md": {"id", "type": "raw", "content": {"raw_kind":
    // "markdown", "raw": text}, "attrs": {}}}}; never fails.
    static json::Object markdownToBlocks(const QString& markdown);

    // The text without a leading front matter: the first line "---" (trimmed), closed by a later
    // line "---" or "..." (trimmed), and the blank lines after it. An unclosed block, or one not
    // on the first line, is no front matter and stays.
    static QString stripYamlFrontMatter(const QString& text);
};

}  // namespace skerrow
