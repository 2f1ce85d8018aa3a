#pragma once

// An AI answer as a note draft the editor's draft reader takes: Markdown-looking text as
// one raw Markdown block, other text as one paragraph per run between blank lines, an
// empty answer as one empty paragraph. A leading "Here is the rewritten text:" is dropped.

#include <QString>
#include <functional>

namespace skerrow {

class AiWriteBackService {
public:
    using IdSource = std::function<QString()>;

    // The draft JSON text ("qvnote.draft", "blocks_v1_sub", "updated_at" now in ms).
    static QString textToDraftJson(const QString& answer, const IdSource& nextId);
    // The answer trimmed and without its opener.
    static QString stripPreamble(const QString& answer);
    static bool looksLikeMarkdown(const QString& text);
};

}  // namespace skerrow
