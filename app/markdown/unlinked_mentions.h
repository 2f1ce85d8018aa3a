#pragma once

// Unlinked mentions: places where a note's text names another note's title without linking
// it. All titles are matched in one pass over the text (a trie of the folded titles); longer
// titles win over the shorter ones they overlap, and a title only counts between non-word
// characters (ASCII letters, digits, "_" and CJK ideographs are word characters), so
// "alphabet" holds no mention of "alpha" and neither does "我的项目计划" of "项目".

#include "utils/app_api.h"

#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow::markdown {

struct MentionCandidate {
    QString noteId;
    QString title;
};

struct Mention {
    QString matchedText;  // as the text writes it
    QString targetTitle;
    QString targetId;
    int occurrence = 0;  // earlier mentions with the same matched text (case ignored)
    qsizetype start = 0, end = 0;
    friend bool operator==(const Mention&, const Mention&) = default;
};

struct MentionQuery {
    QString text;
    std::vector<MentionCandidate> notes;
    QString currentTitle;         // left out, with every note of exactly this title
    QSet<QString> linkedTargets;  // lower-cased ids or titles the note links already
    // Ranges [start, end) that are links already: no mention overlaps them.
    std::vector<std::pair<qsizetype, qsizetype>> taken;
};

SKERROW_APP_API bool isMentionWordChar(QChar c);

// Ordered by title (longest first, then by title), then by place in the text.
SKERROW_APP_API std::vector<Mention> findUnlinkedMentions(const MentionQuery& query);

// "<matched text lower-cased>:<occurrence>:<target title>".
SKERROW_APP_API QString mentionKey(const Mention& mention);

// The mention as it stands in the current text, found by the same rule: its matched text (case
// ignored), occurrence and target. Nothing when the text no longer holds it there.
SKERROW_APP_API std::optional<Mention> confirmMention(const MentionQuery& current, const Mention& wanted);

}  // namespace skerrow::markdown
