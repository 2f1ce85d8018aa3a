// The pane's chat engine hooks (the overlay, the host's tools) and the chat's door to the pane's
// vault, which gives nothing once that vault closed.

#include "ui/editor_pane/pane_ai.h"

#include "services/session/knowledge_vault_session.h"
#include "services/session/vault_session.h"
#include "widgets/ai/ai_chat_overlay_manager.h"

namespace skerrow {

void PaneAi::bindChatEngineHooks() {
    AiChatHooks& h = chat_->hooks;
    PaneState* st = &state_;
    AiChatController* chat = chat_.get();
    QPointer<QWidget> owner = owner_;
    h.isShownInOverlay = [chat, owner] {
        const AiChatOverlayManager* overlay = AiChatOverlayManager::find(owner.data());
        return overlay && overlay->activeController() == chat;
    };
    // The host's tools; a note in its own window gets none, and the chat shows none.
    if (st->host && st->host->offersChatTools()) {
        h.tools.onOpenSettings = [st] {
            if (st->host) st->host->openSettings();
        };
        h.tools.onRebuildIndex = [st] {
            if (st->host) st->host->rebuildVectorIndex();
        };
        h.tools.onToggleVision = [st] {
            if (st->host) st->host->toggleVision();
        };
        h.tools.isVisionEnabled = [st] { return st->settings().aiVisionEnabled; };
        if (st->host->createsReminders())
            h.tools.onCreateReminderWithTitle = [st](const QString& title) {
                if (st->host) st->host->createReminder(title);
            };
    } else {
        h.tools = {};
    }
}

void PaneAi::bindChatVault() {
    VaultSession* session = state_.vault.session();
    if (session ? chat_->vault && chatVaultSession_.lock().get() == session : !chat_->vault) return;
    chat_->vault = session ? std::make_shared<SessionKnowledgeVault>(session->shared_from_this()) : nullptr;
    chatVaultSession_ = session ? session->weak_from_this() : std::weak_ptr<VaultSession>();
}

}  // namespace skerrow
