#pragma once

// What a sync activity entry says to the user. A round reports technical lines (file paths with
// note ids, the names of sync's own files, bracketed tags); those stay in ".sync/activity.json"
// and the log file, and the vault centre shows each as what happened to which note, by its
// title, in the interface language. Lines of either language are read, so a log written under
// one language reads in the other.

#include "core/sync/sync_activity_log.h"
#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

// The title of the vault's note with this id; none when the vault holds no such note.
using NoteTitleLookup = std::function<std::optional<QString>(const QString& noteId)>;

// The note id a vault path names ("notes/<id>.json.enc", a conflict copy
// "conflicts/notes_<id>.json.<ms>.enc", ...); none for any other file.
SKERROW_APP_API std::optional<QString> noteIdOfSyncPath(const QString& path);

// The entry's line as the user reads it; a line of no known form keeps its words, without its
// bracketed tag and with each note path given as the note's title.
SKERROW_APP_API QString presentSyncActivity(const SyncActivityEntry& entry, const NoteTitleLookup& titleOf);

}  // namespace skerrow
