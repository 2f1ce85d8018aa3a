#pragma once

// Where a page style edit is stored: the global settings, the note kind's theme or the
// note's own style. The order is used as an index.

namespace skerrow {

enum class StyleScope { global, kind, note };

}  // namespace skerrow
