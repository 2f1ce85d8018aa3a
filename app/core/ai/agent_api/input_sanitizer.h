#pragma once

// Cleaning of text that outside clients send: Markdown loses the elements and
// attributes that could run code when the text is ever shown as HTML, and
// titles, subtitles and tag names lose every HTML tag and their excess length.

#include "markdown/agent_dialect.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

struct SanitizedMarkdown {
    QString text;
    bool truncated = false;
    // The code of text, when the cleaning found it and changed nothing (so it still holds).
    std::optional<std::vector<markdown::TextRange>> code;
};

class InputSanitizer {
public:
    static constexpr qsizetype maxContentLength = 8'388'608;  // UTF-16 units of Markdown
    static constexpr qsizetype maxTitleLength = 500;
    static constexpr qsizetype maxSubtitleLength = 200;
    static constexpr qsizetype maxTagNameLength = 100;

    // Cuts the text to maxContentLength; outside code (code blocks and code spans, which stay
    // as written) removes script, iframe, object, embed, form and style elements with their
    // content (an unclosed one but style loses its opening tag), and every event-handler
    // attribute ("on..." with any value, quoted or not) of every tag. Linear in the length.
    static SanitizedMarkdown sanitizeMarkdown(const QString& text);

    // The first N characters, every "<...>" tag removed, trimmed. May give the empty text.
    static QString sanitizeTitle(const QString& text);
    static QString sanitizeSubtitle(const QString& text);
    static QString sanitizeTagName(const QString& text);

    // The first `limit` UTF-16 units, never ending inside a surrogate pair.
    static QString cut(const QString& text, qsizetype limit);
    // Removes every "<", one or more characters other than ">", and ">".
    static QString stripTags(const QString& text);
};

}  // namespace skerrow
