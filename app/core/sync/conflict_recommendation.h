#pragma once

// What the conflict dialogs say about the two versions of a conflict: which one to keep and why,
// the age gap between them, and the file facts (sizes, dates). Pure: the texts come from the
// localisation the caller passes.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace skerrow {

class AppLocalizations;

enum class RecommendSide { local, cloud, none };

struct ConflictRecommendation {
    RecommendSide side = RecommendSide::none;
    QString reason;
    bool operator==(const ConflictRecommendation&) const = default;
};

// "90m" style durations: seconds, minutes, hours with the minutes beyond, days with the hours beyond.
SKERROW_APP_API QString humanDuration(qint64 ms, const AppLocalizations& texts);
// Below 1024 "<n> B", below 1048576 "<k.k> KB", else "<m.m> MB".
SKERROW_APP_API QString conflictSizeText(qint64 bytes);
// Local time as "yyyy-MM-dd HH:mm".
SKERROW_APP_API QString conflictTimeText(const QDateTime& time);

// The note id of a conflict's file: the base name without its last extension and then without
// a trailing ".json" ("notes/<id>.json.enc" and "<id>.json" both give the id).
SKERROW_APP_API QString conflictNoteId(const QString& originalPath);
// The text of the first root block's "content"."text"; none when any step is missing.
SKERROW_APP_API std::optional<QString> conflictDocumentTitle(const json::Object& document);
// "meta"."updated_at" when a number (ms), else none.
SKERROW_APP_API std::optional<qint64> conflictUpdatedMs(const json::Object& document);
// The length of "doc"."root" when a list, else 0.
SKERROW_APP_API int conflictBlockCount(const json::Object& document);

// The advice for two versions; documents exist only when decrypted, changedLines is the line
// diff's added plus removed lines of the texts compared. Two documents with the same blocks less
// than a minute apart get no advice and no reason: either side keeps the same note.
SKERROW_APP_API ConflictRecommendation recommendConflictSide(const std::optional<json::Object>& local,
                                                             const std::optional<json::Object>& cloud, int changedLines,
                                                             const AppLocalizations& texts);
// Time alone, for versions whose content may not be read: the newer side when the times are more
// than a minute apart, else no advice and no reason.
SKERROW_APP_API ConflictRecommendation recommendConflictSideByTime(std::optional<qint64> localMs,
                                                                   std::optional<qint64> cloudMs,
                                                                   const AppLocalizations& texts);

}  // namespace skerrow
