#pragma once

// The engine's small JSON list files in ".sync" ("conflicts.json", "activity.json"): read as a
// whole, changed one edit at a time per file (through the atomic writer's queue for that path),
// so a dialog settling a conflict while a round records another loses neither. A file that is
// there but does not read is never written over: it is renamed beside first.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::syncstate {

// Throws when an element of the list does not read; the file then counts as unreadable.
using ArrayCheck = std::function<void(const json::Array& items)>;

// The list in the file: empty when there is no file, none when it is not readable, not a JSON
// array, or check refused it.
SKERROW_APP_API std::optional<json::Array> readArrayFile(const QString& path, const ArrayCheck& check);

// Renames the file beside itself as "<file>.unreadable-<ms>" (a number added when that is
// taken) and gives the new path; IoError when it cannot.
SKERROW_APP_API QString setAside(const QString& path, qint64 nowMs);

struct ArrayEdit {
    ArrayCheck check;
    // The new list from the current one (empty for a missing or set-aside file); none writes nothing.
    std::function<std::optional<json::Array>(json::Array current)> change;
    // Told the new name of an unreadable file that was set aside before the write.
    std::function<void(QString setAsidePath)> onSetAside;
};

// One read-modify-write of the file in its turn; its folder is made when it writes. Failures of
// reading, setting aside and writing reach the caller (the file then keeps what it held).
SKERROW_APP_API QCoro::Task<void> editArrayFile(QString path, ArrayEdit edit);

}  // namespace skerrow::syncstate
