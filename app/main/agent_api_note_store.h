#pragma once

// The open vault as the Agent API's routes take it: the AI side's door over the session (reads
// through the store's index, writes through the note catalogue, tags through the tag service),
// and what the window adds.

#include "services/agent_api/routes/event_stream.h"
#include "services/agent_api/routes/note_routes.h"
#include "utils/app_api.h"

#include <functional>
#include <memory>

namespace skerrow {

class VaultSession;

// The open vault's reminders through the door; each change also rebuilds the process's
// notification schedule.
SKERROW_APP_API AgentApiReminderStore agentApiReminderStore(std::shared_ptr<AiVault> vault);

// The tag service's tag-list changes of the open vault.
SKERROW_APP_API AgentApiTagWatch agentApiTagWatch(std::weak_ptr<VaultSession> session);

// reload: the open editor of the note reads its stored document again; rescan: the window's
// note list is read again.
// handOverTyping makes every editor hand what was typed to the note's save queue now, so a
// flush of an open note before an outside write carries the typing of the editor's pause too.
SKERROW_APP_API AgentApiNoteStore agentApiNoteStore(std::weak_ptr<VaultSession> session,
                                                    std::function<void(QString id)> reload,
                                                    std::function<QCoro::Task<void>()> rescan = {},
                                                    std::function<void()> handOverTyping = {});

}  // namespace skerrow
