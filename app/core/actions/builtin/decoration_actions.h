#pragma once

// The decoration family: "decoration.list", "decoration.add", "decoration.remove",
// "decoration.update", "decoration.move", "decoration.suggest", "decoration.generate"; built once and shared by every registry. Each reads and
// writes the note's stored decoration list through the vault port, so elements it cannot read
// are written back as they were.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"
#include "core/decoration/decoration_data.h"

#include <optional>
#include <utility>

namespace skerrow {

const QList<ActionDefPtr>& decorationActions();

namespace decoration_actions {

// The checks of the call's values, exposed for their own tests: the parsed value or the message.
std::pair<std::optional<DecorationAnchor>, QString> parseAnchor(const json::Value* value);
// Both empty when the value is absent or null.
std::pair<std::optional<DecorationTransform>, QString> parseTransform(const json::Value* value);
std::pair<std::optional<json::Object>, QString> validateExtras(const json::Value* value);
QString validateKind(const QString& kind);
QString validateResourceId(const QString& resourceId);
// The extras of a new decoration: the catalogue's defaults and pack, a sticky note's colours,
// then the caller's; nothing when that leaves none.
std::optional<json::Object> mergeStickerDefaults(const QString& resourceId, const std::optional<json::Object>& extras);

}  // namespace decoration_actions

}  // namespace skerrow
