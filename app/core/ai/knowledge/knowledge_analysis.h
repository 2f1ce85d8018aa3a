#pragma once

// The organizer's rules that need no AI and no vault: weak and incomplete titles, the kind of
// a title's problem, the text span a wiki link marks, a tag's archetype by its name, and the
// tolerant reading of the JSON arrays AI answers hold. Lengths count UTF-16 code units.

#include "core/ai/knowledge/knowledge_suggestion.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace skerrow::knowledge {

// Empty after trimming, or found by one of the nine weak-title patterns.
bool isWeakTitle(const QString& title);
// No tag, a weak title, a title of 3 units or fewer, or fewer than 2 tags.
bool isIncomplete(const QString& title, const QStringList& tagNames);
TitleIssueType classifyTitleIssue(const QString& title);
// The span of text a link to title marks: the title, its own-cased occurrence, the longest
// word of it found, else the title itself; none for an empty title.
std::optional<QString> findBestAnchor(const QString& text, const QString& title);
// "project", "topic", "reference", "urgent", "archive", "person" or "place"; none when no
// rule's word occurs in the lower-cased name.
std::optional<QString> guessArchetype(const QString& tagName);

struct StyledTag {
    QString id;
    QString name;
    bool hasColour = false;  // its effective style has a semantic colour or a colour hex
};
// One pending suggestion per tag without a colour whose name gives an archetype, in order.
std::vector<TagStyleSuggestion> analyzeTagStyles(const std::vector<StyledTag>& tags);

// The objects of the JSON array in an answer: the whole answer, a fenced block, or the text
// from the first "[" to the last "]". No array, or one that does not decode, gives none.
std::vector<json::Object> parseJsonArray(const QString& answer);
// The same, or nothing when the answer holds no JSON array at all (it could not be read).
std::optional<std::vector<json::Object>> readJsonArray(const QString& answer);
// The first value under keys that is a number (truncated) or a decimal integer text.
std::optional<qint64> extractInt(const json::Object& object, std::initializer_list<std::string_view> keys);
// The first value under keys that is a non-empty text.
std::optional<QString> extractText(const json::Object& object, std::initializer_list<std::string_view> keys);

// A title an AI proposed, as the note door takes titles: tags removed, white space runs as one
// blank, at most 500 units, trimmed (may be empty).
QString cleanProposedTitle(const QString& title);
// A tag name an AI proposed: markup removed, at most 100 units, trimmed (may be empty).
QString cleanProposedTagName(const QString& name);

// True when the CJK code units outnumber the ASCII letters (the requests' language).
bool isCjkDominant(const QString& text);

}  // namespace skerrow::knowledge
