#include "main/agent_api_note_store.h"

#include "core/tags/tag_events.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/vault_session.h"

namespace skerrow {

AgentApiTagWatch agentApiTagWatch(std::weak_ptr<VaultSession> weak) {
    return [weak](std::function<void(const AgentApiTagChange&)> listener) -> std::unique_ptr<QObject> {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return nullptr;
        auto context = std::make_unique<QObject>();
        QObject::connect(&session->tags().events(), &TagEvents::tagsChanged, context.get(),
                         [listener](const TagsChangedEvent& e) {
                             listener(AgentApiTagChange{e.noteId, e.oldHash, e.newHash, e.timestamp});
                         });
        return context;
    };
}

AgentApiReminderStore agentApiReminderStore(std::shared_ptr<AiVault> vault) {
    // The door's reminder writes re-arm the vault's own timer and reschedule its notifications.
    AgentApiReminderStore r;
    r.vault = std::move(vault);
    r.changed = nullptr;  // the store's own writes reschedule the vault's notifications
    return r;
}

AgentApiNoteStore agentApiNoteStore(std::weak_ptr<VaultSession> weak, std::function<void(QString id)> reload,
                                    std::function<QCoro::Task<void>()> rescan, std::function<void()> handOverTyping) {
    AgentApiNoteStore s;
    s.vault = std::make_shared<SessionKnowledgeVault>(weak.lock());
    s.reload = std::move(reload);
    s.refresh = std::move(rescan);
    s.handOverTyping = std::move(handOverTyping);
    s.reminders = agentApiReminderStore(s.vault);
    return s;
}

}  // namespace skerrow
