#pragma once

// What the chat makes of a finished answer outside the chat: the Word-readable document of its
// ".doc" export (title, file name, HTML) and the title of a reminder made from it.

#include "utils/app_api.h"

#include <QString>

namespace skerrow::chat_export {

// The answer's first non-blank line: a heading's text, else the line cut to 60 characters;
// "AI Response" when there is none.
SKERROW_APP_API QString wordTitle(const QString& answer);
// The title made safe as a file name, cut to 80 characters on code-point boundaries, leading
// dots turned into underscores (no hidden file), with ".doc".
SKERROW_APP_API QString wordFileName(const QString& title);
// GitHub-flavoured Markdown as HTML with raw HTML and unsafe addresses left out.
SKERROW_APP_API QString safeHtml(const QString& markdown);
// The whole document, the title escaped as HTML text.
SKERROW_APP_API QString wordDocument(const QString& answer);
// A one-line reminder title from an answer (its first meaningful line or sentence).
SKERROW_APP_API QString reminderTitle(const QString& answer);
// The first n code points of text (a surrogate pair is never split).
SKERROW_APP_API QString leftCodePoints(const QString& text, int n);

}  // namespace skerrow::chat_export
