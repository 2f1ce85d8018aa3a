#include "core/ai/agent/agent_orchestrator.h"

#include "core/ai/agent/system_prompt.h"
#include "core/ai/agent/tool_selection.h"
#include "core/ai/ai_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>

namespace skerrow {

namespace agent_detail {

// One turn's shared state: the one waiter (the request or the approval) and what wakes it.
struct TurnState {
    bool cancelled = false;
    bool awaitingApproval = false;
    std::optional<bool> approval;
    bool responded = false;
    std::optional<json::Object> response;
    std::exception_ptr error;
    // The request in flight's own abort.
    AiCallAbortPtr abort;
    std::coroutine_handle<> waiter;

    void wake() {
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

enum class WaitFor { response, approval };

// Suspends the turn until its state has what it waits for, or the turn is cancelled. Destroyed
// with a frame that never resumes, it leaves no handle behind.
struct TurnWait {
    TurnState& state;
    WaitFor what;
    bool ready() const {
        return state.cancelled || (what == WaitFor::response ? state.responded : state.approval.has_value());
    }
    bool await_ready() const { return ready(); }
    void await_suspend(std::coroutine_handle<> h) { state.waiter = h; }
    void await_resume() const {}
    ~TurnWait() { state.waiter = {}; }
};

}  // namespace agent_detail

using agent_detail::TurnState;
using agent_detail::TurnWait;
using agent_detail::WaitFor;

namespace {

const json::Array* arrayAt(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

QCoro::Task<void> fetchInto(std::shared_ptr<TurnState> state, AgentRequest request, json::Array messages,
                            QString systemPrompt, json::Array tools, AiCallAbortPtr abort) {
    try {
        json::Object response =
            co_await request(std::move(messages), std::move(systemPrompt), std::move(tools), std::move(abort));
        state->response = std::move(response);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->responded = true;
    // A cancelled turn stopped listening: the answer is dropped.
    if (!state->cancelled) state->wake();
}

QCoro::Task<json::Object> askAiService(json::Array messages, QString systemPrompt, json::Array tools,
                                       AiCallAbortPtr abort) {
    json::Object answer = co_await AiService::instance().completeWithTools(std::move(messages), std::move(systemPrompt),
                                                                           std::move(tools), std::move(abort));
    co_return answer;
}

// Wakes a turn from outside its own call stack (a destructor, a cancel from a handler).
void wakeLater(const std::shared_ptr<TurnState>& state) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [state] { state->wake(); }, Qt::QueuedConnection);
}

ActionResult declined() { return ActionResult::failure(QStringLiteral("User declined this action.")); }

}  // namespace

AgentOrchestrator::AgentOrchestrator(std::shared_ptr<ActionExecutor> executor,
                                     std::shared_ptr<const ToolCallingAdapter> adapter, AgentRequest request,
                                     ToolSelectionPolicy policy)
    : executor_(std::move(executor)),
      adapter_(std::move(adapter)),
      request_(std::move(request)),
      policy_(std::move(policy)) {
    if (!request_) request_ = &askAiService;
    if (!policy_) policy_ = &defaultToolSelectionPolicy;
}

AgentOrchestrator::~AgentOrchestrator() { cancel(); }

void AgentOrchestrator::cancel() {
    if (!turn_ || turn_->cancelled) return;
    turn_->cancelled = true;
    if (turn_->awaitingApproval) turn_->approval = false;
    // Kept: aborting may finish the request, and its frame, right here.
    const std::shared_ptr<TurnState> keep = turn_;
    if (AiCallAbortPtr abort = std::exchange(keep->abort, nullptr)) abort->abort();
    if (keep->waiter) wakeLater(keep);
}

void AgentOrchestrator::resolvePendingApproval(bool approved) {
    if (!turn_ || turn_->cancelled || !turn_->awaitingApproval || turn_->approval) return;
    turn_->approval = approved;
    const std::shared_ptr<TurnState> keep = turn_;
    keep->wake();
}

bool AgentOrchestrator::hasPendingApproval() const {
    return turn_ && !turn_->cancelled && turn_->awaitingApproval && !turn_->approval;
}

QString AgentOrchestrator::systemPromptFor(const WorkspaceContext& context) {
    QString prompt = getAgentSystemPrompt();
    const QString block = agentContextBlock(context);
    if (!block.isEmpty()) prompt += QLatin1Char('\n') + block;
    return prompt;
}

QString AgentOrchestrator::responseText(const json::Object& response) {
    if (const json::Value* text = response.if_contains("text"))
        return text->is_string() ? json::toQString(text->get_string()) : QString();
    if (const json::Array* content = arrayAt(response, "content")) {
        QString joined;
        for (const json::Value& block : *content)
            if (block.is_object()) {
                const json::Object& b = block.get_object();
                const json::Value* type = b.if_contains("type");
                const json::Value* text = b.if_contains("text");
                if (type && type->is_string() && type->get_string() == "text" && text && text->is_string())
                    joined += json::toQString(text->get_string());
            }
        if (!joined.isEmpty()) return joined;
    }
    if (const json::Array* choices = arrayAt(response, "choices"); choices && !choices->empty())
        if (choices->front().is_object())
            if (const json::Value* message = choices->front().get_object().if_contains("message");
                message && message->is_object())
                if (const json::Value* content = message->get_object().if_contains("content");
                    content && content->is_string())
                    return json::toQString(content->get_string());
    return QString();
}

QCoro::AsyncGenerator<AgentEvent> AgentOrchestrator::runTurn(QList<ActionDefPtr> actions, WorkspaceContext context,
                                                             json::Array history, int maxRounds, QString userMessage) {
    cancel();
    // The frame keeps its own references: the orchestrator may go while the turn waits.
    const std::shared_ptr<TurnState> state = std::make_shared<TurnState>();
    turn_ = state;
    const std::shared_ptr<ActionExecutor> executor = executor_;
    const std::shared_ptr<const ToolCallingAdapter> adapter = adapter_;
    const AgentRequest request = request_;

    const QList<ActionDefPtr> offered = policy_(actions, context, userMessage);
    const json::Array tools = adapter->formatTools(offered);
    const QString systemPrompt = systemPromptFor(context);
    json::Array messages = history;
    messages.push_back(json::Object{{"role", "user"}, {"content", json::str(userMessage)}});

    for (int round = 1; round <= maxRounds; ++round) {
        if (state->cancelled) co_return;
        AgentEvent thinking{AgentEventKind::thinking};
        co_yield thinking;
        if (state->cancelled) co_return;

        state->responded = false;
        state->response.reset();
        state->abort = std::make_shared<AiCallAbort>();
        fetchInto(state, request, messages, systemPrompt, tools, state->abort);
        TurnWait forResponse{*state, WaitFor::response};
        co_await forResponse;
        state->abort.reset();
        if (state->cancelled) co_return;
        if (state->error) std::rethrow_exception(std::exchange(state->error, nullptr));
        const json::Object response = std::move(*state->response);

        const QList<ParsedToolCall> calls = adapter->parseToolCalls(response);
        const QString text = responseText(response);
        if (calls.isEmpty()) {
            if (!text.isEmpty()) {
                AgentEvent event{AgentEventKind::text};
                event.text = text;
                co_yield event;
            }
            co_return;
        }
        if (calls.size() > 1) {
            AgentEvent event{AgentEventKind::planPreview};
            event.calls = calls;
            co_yield event;
        }
        const json::Object* rawMessage = nullptr;
        if (const json::Array* choices = arrayAt(response, "choices"); choices && !choices->empty())
            if (choices->front().is_object())
                if (const json::Value* m = choices->front().get_object().if_contains("message"); m && m->is_object())
                    rawMessage = &m->get_object();
        messages.push_back(adapter->formatAssistantToolCallMessage(calls, rawMessage));

        for (const ParsedToolCall& call : calls) {
            if (state->cancelled) co_return;
            AgentEvent callEvent{AgentEventKind::toolCall};
            callEvent.call = call;
            co_yield callEvent;
            if (state->cancelled) co_return;

            const ActionDefPtr def = executor->registry().get(call.name);
            if (!def) {
                AgentEvent event{AgentEventKind::toolError};
                event.call = call;
                event.result = ActionResult::failure(QStringLiteral("Unknown action: ") + call.name);
                messages.push_back(adapter->formatToolResultMessage(call.id, *event.result));
                co_yield event;
                continue;
            }
            const ActionSafety safety = executor->evaluateRisk(call.name, call.arguments, context);
            if (safety != ActionSafety::safe) {
                std::optional<ActionPreview> preview = co_await executor->dryRun(call.name, call.arguments, context);
                if (state->cancelled) co_return;
                state->awaitingApproval = true;
                state->approval.reset();
                AgentEvent event{AgentEventKind::approval};
                event.call = call;
                event.preview = preview;
                event.safety = safety;
                co_yield event;
                TurnWait forApproval{*state, WaitFor::approval};
                co_await forApproval;
                state->awaitingApproval = false;
                // Cancelled while waiting: answered no, and nothing runs after.
                if (state->cancelled) co_return;
                if (!state->approval.value_or(false)) {
                    messages.push_back(adapter->formatToolResultMessage(call.id, declined()));
                    AgentEvent skipped{AgentEventKind::toolSkipped};
                    skipped.call = call;
                    co_yield skipped;
                    continue;
                }
                if (safety == ActionSafety::dangerous) executor->approve(call.name, call.arguments);
            }
            ActionResult result = co_await executor->execute(call.name, call.arguments, context);
            messages.push_back(adapter->formatToolResultMessage(call.id, result));
            AgentEvent event{AgentEventKind::toolResult};
            event.call = call;
            event.result = std::move(result);
            co_yield event;
        }
        if (!text.isEmpty()) {
            AgentEvent event{AgentEventKind::text};
            event.text = text;
            co_yield event;
        }
    }
    if (state->cancelled) co_return;
    AgentEvent notice{AgentEventKind::text};
    notice.text = QString::fromLatin1(kMaxRoundsNotice);
    co_yield notice;
}

}  // namespace skerrow
