#pragma once

// The reminder routes of the Agent API: list, create, change and delete the open vault's
// standalone and note-linked reminders, only through the AI side's door to the vault's reminder
// store; every change asks for the notification schedule to be rebuilt, so a reminder made
// remotely still alerts.

#include "core/ai/agent_api/agent_api_server.h"
#include "core/vault/ai_vault.h"
#include "models/reminder_model.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;

// The open vault's reminders as the routes take them: through the AI side's door, whose writes
// re-arm the vault's reminder timer and rebuild its notification schedule.
struct AgentApiReminderStore {
    std::shared_ptr<AiVault> vault;
    // After every change: the process's notification schedule rebuilt.
    std::function<void()> changed;
};

class AgentApiReminderRoutes : public std::enable_shared_from_this<AgentApiReminderRoutes> {
public:
    AgentApiReminderRoutes(AgentApiGates& controller, AgentApiReminderStore store)
        : controller_(controller), store_(std::move(store)) {}

    void registerOn(AgentApiServer& server);

    QCoro::Task<json::Object> listReminders(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> createReminder(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> updateReminder(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> deleteReminder(std::shared_ptr<HttpResponder> request, AgentApiParams params);

    // Validates, stores and audits one reminder; no permission check (callers run it). Safe
    // after the controller went (the batch route calls it between waits).
    QCoro::Task<json::Object> createFromBody(json::Object body);

    static json::Object toJson(const StandaloneReminder& reminder);

private:
    AgentApiGates& controller_;  // used only before a request's first wait
    AgentApiReminderStore store_;
    AgentApiServer* server_ = nullptr;  // set by registerOn; the audit goes to it
};

// The reminder of a note set from a client's {"at", "recurring", "recurringDays",
// "recurringEnd"}: the first reminder linked to the note moved, else a new linked one. Nothing
// for null, an unparsable "at" or a store not ready. Reschedules when it changed anything.
QCoro::Task<void> agentApiApplyNoteReminder(AgentApiReminderStore store, QString noteId, QString noteTitle,
                                            json::Value reminder);
// Deletes every reminder linked to the note (store ready only); reschedules when any went.
QCoro::Task<void> agentApiClearNoteReminders(AgentApiReminderStore store, QString noteId);

}  // namespace skerrow
