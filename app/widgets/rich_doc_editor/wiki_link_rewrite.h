#pragma once

// Wiki links of an open document after a note's rename, and a suggested text made a
// link. The rename rewrites every link to the old title (any case, with or without a
// "#section"): links that showed the title show the new one, with every other span
// kept on its characters; links under another text only change their target.

#include "core/editor/model/attributed_text.h"
#include "utils/app_api.h"

#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow::rich {

class RichDocEditor;

// The text with its links to oldTitle rewritten; nothing when no link matched.
SKERROW_APP_API std::optional<kit::AttributedText> rewriteWikiLinkTargets(const kit::AttributedText& text,
                                                                          const QString& oldTitle,
                                                                          const QString& newTitle);
// Rewrites the editor's document and emits the draft (also when nothing matched); true when
// a link changed.
SKERROW_APP_API bool updateWikiLinkTargets(RichDocEditor& editor, const QString& oldTitle, const QString& newTitle);
// Links the occurrence-th free occurrence of text (any case; hits do not overlap, hits
// touching a link neither count nor change) to target; true when one was linked.
SKERROW_APP_API bool addWikiLinkToText(RichDocEditor& editor, const QString& text, int occurrence,
                                       const QString& target);

// The text blocks of the document in order, joined by line breaks, and the ranges [start, end)
// of that text that are wiki links already: what unlinked mentions are looked for in.
struct MentionText {
    QString text;
    std::vector<std::pair<qsizetype, qsizetype>> links;
    QSet<QString> targets;  // the links' targets, trimmed and lower-cased
};
SKERROW_APP_API MentionText mentionTextOf(RichDocEditor& editor);
// Links [start, end) of mentionTextOf's text to target when it still reads expected (case
// ignored) and is no link yet; false, changing nothing, otherwise.
SKERROW_APP_API bool linkTextRange(RichDocEditor& editor, qsizetype start, qsizetype end, const QString& expected,
                                   const QString& target);

}  // namespace skerrow::rich
