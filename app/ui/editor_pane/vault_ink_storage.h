#pragma once

// The note's drawings kept in the open vault: loads, debounced saves and flushes
// through the session's ink stroke store. After the vault closes it loads
// nothing and saves nothing, and says so.

#include "core/ink_canvas/ink_canvas_state.h"

#include <memory>

namespace skerrow {

class VaultSession;

std::shared_ptr<InkCanvasStorage> vaultInkStorage(std::weak_ptr<VaultSession> session);

}  // namespace skerrow
