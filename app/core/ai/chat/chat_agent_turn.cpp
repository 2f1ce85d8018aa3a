#include "core/ai/chat/chat_agent_turn.h"

#include "config/s.h"

namespace skerrow {

QString ChatAgentTurn::stoppedNotice() {
    return localized(QStringLiteral("⏹ Stopped: the agent did nothing further."), QStringLiteral("⏹ 已停止：智能体不再执行后续操作。"));
}

std::optional<ChatMessage> ChatAgentTurn::messageFor(const AgentEvent& event) {
    ChatMessage m;
    const QString name = event.call ? event.call->name : QString();
    switch (event.kind) {
    case AgentEventKind::thinking: return std::nullopt;
    case AgentEventKind::planPreview: {
        QStringList names;
        for (const ParsedToolCall& c : event.calls) names << QString(c.name).replace(QLatin1Char('_'), QLatin1Char(' '));
        m.content = names.join(QStringLiteral(" → "));
        m.role = ChatMessageRole::system;
        m.messageType = ChatMessageType::toolCall;
        m.toolCalls = event.calls;
        return m;
    }
    case AgentEventKind::toolCall:
        m.content = QStringLiteral("🔧 ") + name;
        m.role = ChatMessageRole::system;
        m.messageType = ChatMessageType::toolCall;
        return m;
    case AgentEventKind::approval:
        m.content = event.preview && !event.preview->description.isEmpty() ? event.preview->description : name;
        m.role = ChatMessageRole::system;
        m.messageType = ChatMessageType::actionApproval;
        if (event.call) m.toolCalls = QList<ParsedToolCall>{*event.call};
        m.actionType = name;
        return m;
    case AgentEventKind::toolSkipped:
        m.content = QStringLiteral("⏭ Skipped: ") + name;
        m.role = ChatMessageRole::system;
        return m;
    case AgentEventKind::toolError:
    case AgentEventKind::toolResult:
        m.content = event.result ? event.result->message : QString();
        m.role = ChatMessageRole::assistant;
        m.messageType = ChatMessageType::toolResult;
        m.hasError = event.kind == AgentEventKind::toolError;
        m.actionType = name;
        m.actionResult = event.result;
        return m;
    case AgentEventKind::text:
        m.content = event.text;
        m.role = ChatMessageRole::assistant;
        return m;
    }
    return std::nullopt;
}

quint64 ChatAgentTurn::begin(AgentOrchestrator* agent) {
    cancel(agent, true);
    running_ = true;
    return ++serial_;
}

void ChatAgentTurn::handle(quint64 turn, const AgentEvent& event) {
    if (!isCurrent(turn)) return;
    std::optional<ChatMessage> m = messageFor(event);
    // Any event after an approval means its answer was given.
    pendingCard_.clear();
    if (!m) return;
    const QString id = session_.append(std::move(*m));
    if (event.kind == AgentEventKind::approval) {
        pendingCard_ = id;
        pendingTurn_ = turn;
    }
    notify_();
}

bool ChatAgentTurn::end(quint64 turn) {
    if (ended_.removeAll(turn) > 0) {
        session_.append(ChatMessage(stoppedNotice(), {}, ChatMessageRole::system));
        notify_();
    }
    if (pendingTurn_ == turn) pendingCard_.clear();
    if (!isCurrent(turn)) return false;
    running_ = false;
    return true;
}

void ChatAgentTurn::cancel(AgentOrchestrator* agent, bool notice) {
    if (!running_) return;
    running_ = false;
    if (notice) ended_ << serial_;
    pendingCard_.clear();
    if (agent) agent->cancel();
}

bool ChatAgentTurn::resolve(AgentOrchestrator* agent, const QString& cardId, bool approved) {
    if (cardId.isEmpty() || cardId != pendingCard(agent)) return false;
    pendingCard_.clear();
    agent->resolvePendingApproval(approved);
    return true;
}

QString ChatAgentTurn::pendingCard(const AgentOrchestrator* agent) const {
    if (!running_ || pendingTurn_ != serial_ || !agent || !agent->hasPendingApproval()) return {};
    return pendingCard_;
}

}  // namespace skerrow
