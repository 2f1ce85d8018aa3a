#include "ui/editor_pane/pane_ai_guard.h"

#include "core/ai/ai_service.h"

namespace skerrow {

bool paneNoteMayReachAi(const PaneState& state) {
    if (!state.note || !state.mounted) return false;
    // The stored flag and the pane's finding (masked() reads the list's mask for plain notes).
    return !state.note->meta.hasNp && !state.masked() && !state.locked;
}

bool paneAiAllowed(const PaneState& state) {
    return paneNoteMayReachAi(state) && AiService::instance().isConfigured();
}

}  // namespace skerrow
