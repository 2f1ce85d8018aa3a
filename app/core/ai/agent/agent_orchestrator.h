#pragma once

// Runs one user turn of the tool-calling agent: offers the selected tools, sends the
// conversation, carries out the calls the AI asks for (waiting for the user's answer to anything
// not safe), feeds the results back, round after round up to the limit. Everything that happens
// is an AgentEvent of the turn's generator, on the UI thread.
//
// A pending approval waits without a time limit for resolvePendingApproval. cancel() (the chat's
// Stop, or the owner going) aborts the request in flight (its connection closed, its answer dropped),
// answers a pending approval no, and starts no further request or call. The turn's frame holds
// what it uses (executor, adapter, its state), so an orchestrator destroyed mid-turn leaves
// nothing dangling: the turn is cancelled and ends at its next step.

#include "core/actions/action_executor.h"
#include "core/ai/agent/tool_calling_adapter.h"
#include "core/ai/agent/agent_events.h"
#include "core/ai/providers/ai_provider.h"

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

namespace skerrow {

namespace agent_detail {
struct TurnState;
}

// abort ends the request in flight when the turn is cancelled.
using AgentRequest = std::function<QCoro::Task<json::Object>(json::Array messages, QString systemPrompt, json::Array tools,
                                                             AiCallAbortPtr abort)>;
using ToolSelectionPolicy = std::function<QList<ActionDefPtr>(
    const QList<ActionDefPtr>& actions, const WorkspaceContext& context, const QString& userText)>;

class AgentOrchestrator {
public:
    // request: AiService::completeWithTools unless given; policy: defaultToolSelectionPolicy.
    AgentOrchestrator(std::shared_ptr<ActionExecutor> executor, std::shared_ptr<const ToolCallingAdapter> adapter,
                      AgentRequest request = {}, ToolSelectionPolicy policy = {});
    ~AgentOrchestrator();
    AgentOrchestrator(const AgentOrchestrator&) = delete;
    AgentOrchestrator& operator=(const AgentOrchestrator&) = delete;

    static constexpr const char* kMaxRoundsNotice = "[Max tool rounds reached]";

    // One turn; a new turn cancels one still running. history: earlier {"role", "content"}
    // messages without the new one. Errors of the request or the adapter end the stream with
    // that error.
    QCoro::AsyncGenerator<AgentEvent> runTurn(QList<ActionDefPtr> actions, WorkspaceContext context,
                                              json::Array history, int maxRounds, QString userMessage);

    // The user's answer to the approval the turn waits for (or is about to wait for).
    void resolvePendingApproval(bool approved);
    bool hasPendingApproval() const;
    void cancel();

    ActionExecutor& executor() { return *executor_; }
    const ToolCallingAdapter& adapter() const { return *adapter_; }

    // The system prompt of a turn with this context.
    static QString systemPromptFor(const WorkspaceContext& context);
    // The AI's text of a raw response, in any of the three shapes.
    static QString responseText(const json::Object& response);

private:
    std::shared_ptr<ActionExecutor> executor_;
    std::shared_ptr<const ToolCallingAdapter> adapter_;
    AgentRequest request_;
    ToolSelectionPolicy policy_;
    std::shared_ptr<agent_detail::TurnState> turn_;
};

}  // namespace skerrow
