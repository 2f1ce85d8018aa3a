#pragma once

// The checks a call's values pass before any handler sees them, and the path rule of handlers
// that take a file path.

#include "core/actions/action_def.h"
#include "utils/json.h"

#include <QString>
#include <optional>

namespace skerrow {

// The first refusal among a call's values, as the message sent back to the AI, or nothing:
// a declared parameter of another JSON type (null stands for "not given"), a "noteId" that is not
// text, then each top-level value in map order (a path climbing out, a NUL character, a text over
// 10,000 characters, a list over 500 elements).
std::optional<QString> refuseParamValues(const ActionDef& def, const json::Object& params);

// The path inside allowedFolder that `path` names (relative paths are taken from that folder),
// resolved canonically through links; nothing when it lies outside or the folder does not exist.
// The file itself need not exist, its folder must.
std::optional<QString> resolvePathWithin(const QString& allowedFolder, const QString& path);

}  // namespace skerrow
