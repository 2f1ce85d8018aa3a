#pragma once

// What a row of the note list says, as pure functions: the shown title, the short
// time, the snippet around a match and the Markdown-free fallback snippet, the
// highlighted ranges, the shown tags, the score chip, the card date and preview
// text, and the topics bar's top tags. The delegates paint what these return.

#include "services/explorer/filter_pipeline.h"

#include "utils/app_api.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow::sidebar {

// The title trimmed; "(Untitled)" / "(无标题)" when that is empty.
SKERROW_APP_API QString shownTitle(const QString& title);
// 07:05 today, 3/7 this year, 24/3/7 before (local time).
SKERROW_APP_API QString absoluteTime(const QDateTime& time, const QDateTime& now);
// The body from 60 characters before the first match to 60 after, with "…" where cut;
// none when the query is empty or absent. query is used as given (lower-case).
SKERROW_APP_API std::optional<QString> firstSnippet(const QString& body, const QString& query);
// The body without heading, emphasis, code, bullet, number, quote and link marks, on one line.
SKERROW_APP_API QString reduceMarkdown(const QString& body);
// Non-overlapping [start, length) ranges of the lower-cased raw search text in text;
// none when the text is blank after trimming.
SKERROW_APP_API std::vector<std::pair<int, int>> highlightRanges(const QString& text, const QString& rawSearch);

struct ShownTags {
    QStringList shown;  // at most three
    int hidden = 0;
};
// The tag names without hideTag and the date filter's labels.
SKERROW_APP_API ShownTags shownTags(const QStringList& tags, const QString& hideTag = {});

// "88%" for 0.876 (halves away from zero).
SKERROW_APP_API QString scoreText(double score);

// The snippet of a note row: around the match while searching (the loaded body, else the
// derived index's hit), else the index's plain text or the reduced body, 80 characters.
struct SnippetSources {
    const explorer::SearchHits* hits = nullptr;
    // The derived index's plain text of a note id, none when it has no entry.
    std::function<std::optional<QString>(const QString&)> plainText;
};
SKERROW_APP_API std::optional<QString> noteRowSnippet(const NoteEntry& note, bool showSnippet, const QString& query,
                                      const SnippetSources& sources);

// The card's date: the time of day under a day old, "N days ago" / "N天前" up to six days, else yyyy-MM-dd.
SKERROW_APP_API QString cardDate(const QDateTime& time, const QDateTime& now);
// Up to eight blocks' text of the paragraph-like types, joined by two blanks, cut at 220 with "…".
// Raises a TypeError when a value has an unexpected type.
SKERROW_APP_API QString extractPreview(const json::Object& primary);
// "#RRGGBB", "RRGGBB" or "AARRGGBB"; the fallback (the default paper) when it does not parse.
SKERROW_APP_API QColor parseCardHex(const QString& text, QRgb fallback = 0xFFEFF3E8);

// Up to eight tag names of the notes, most frequent first, ties by code units.
SKERROW_APP_API QStringList topTagsForTopics(const explorer::EntryList& notes, const TagNames& tagNames);

// "2024-03-07": the day key of the creation time, else the updated time (local).
SKERROW_APP_API QString dayKeyOf(const NoteEntry& note);

}  // namespace skerrow::sidebar
