#pragma once

// An AI answer as a note draft the editor's draft reader takes: an announcing first line
// ("Here is the rewritten text:", "以下是翻译后的内容：") dropped, then Markdown as one raw
// Markdown block, other text as one paragraph per run between blank lines, nothing left as one
// empty paragraph. Never fails.

#include <QString>
#include <functional>

namespace skerrow {

class AiWriteBackService {
public:
    using IdSource = std::function<QString()>;

    // The compact draft JSON ("qvnote.draft", "blocks_v1_sub", "updated_at" now in ms); block ids
    // from nextId, except the empty draft's "ai_<µs>_<n>".
    static QString textToDraftJson(const QString& answer, const IdSource& nextId);
    // The answer trimmed, without an announcing line that stands on its own line.
    static QString stripPreamble(const QString& answer);
    // Headings, list items, quotes, fences, $$ math, bold, links or rules anywhere in the text.
    static bool containsMarkdown(const QString& text);
};

}  // namespace skerrow
