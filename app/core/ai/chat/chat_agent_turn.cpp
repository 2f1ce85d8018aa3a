#include "core/ai/chat/chat_agent_turn.h"

#include "config/s.h"
#include "core/actions/action_executor.h"

#include <QHash>

namespace skerrow {

QString ChatAgentTurn::stoppedNotice() {
    return localized(QStringLiteral("⏹ Stopped: the agent did nothing further."), QStringLiteral("⏹ 已停止：智能体不再执行后续操作。"));
}

QString ChatAgentTurn::toolLabel(const QString& name) {
    // The calls as the Chinese panel names them; English keeps the names the model calls.
    static const QHash<QString, QString> zh{
        {QStringLiteral("search_notes"), QStringLiteral("搜索笔记")},
        {QStringLiteral("get_note_info"), QStringLiteral("查看笔记信息")},
        {QStringLiteral("get_current_note"), QStringLiteral("读取当前笔记")},
        {QStringLiteral("list_tags"), QStringLiteral("列出标签")},
        {QStringLiteral("get_sync_status"), QStringLiteral("查看同步状态")},
        {QStringLiteral("create_note"), QStringLiteral("新建笔记")},
        {QStringLiteral("insert_at_cursor"), QStringLiteral("在光标处插入")},
        {QStringLiteral("set_note_title"), QStringLiteral("设置笔记标题")},
        {QStringLiteral("rewrite_selection"), QStringLiteral("改写选中文本")},
        {QStringLiteral("add_tag_to_note"), QStringLiteral("添加标签")},
        {QStringLiteral("remove_tag_from_note"), QStringLiteral("移除标签")},
        {QStringLiteral("audit_tag_system"), QStringLiteral("检查标签体系")},
        {QStringLiteral("navigate_to_note"), QStringLiteral("打开笔记")},
        {QStringLiteral("summarize_note"), QStringLiteral("总结笔记")},
        {QStringLiteral("translate_selection"), QStringLiteral("翻译选中文本")},
        {QStringLiteral("explain_selection"), QStringLiteral("解释选中文本")},
        {QStringLiteral("find_related_notes"), QStringLiteral("查找相关笔记")},
        {QStringLiteral("export_note"), QStringLiteral("导出笔记")},
        {QStringLiteral("import_notes"), QStringLiteral("导入笔记")},
        {QStringLiteral("set_tag_style"), QStringLiteral("设置标签样式")},
        {QStringLiteral("generate_canvas"), QStringLiteral("生成白板")},
        {QStringLiteral("decoration.list"), QStringLiteral("列出装饰")},
        {QStringLiteral("decoration.add"), QStringLiteral("添加装饰")},
        {QStringLiteral("decoration.remove"), QStringLiteral("移除装饰")},
        {QStringLiteral("decoration.update"), QStringLiteral("修改装饰")},
        {QStringLiteral("decoration.move"), QStringLiteral("移动装饰")},
        {QStringLiteral("decoration.suggest"), QStringLiteral("推荐装饰")},
        {QStringLiteral("decoration.generate"), QStringLiteral("生成装饰")}};
    const QString english = name;
    const auto it = zh.constFind(name);
    return it == zh.constEnd() ? english : localized(english, *it);
}

std::optional<ChatMessage> ChatAgentTurn::messageFor(const AgentEvent& event) {
    ChatMessage m;
    const QString name = event.call ? event.call->name : QString();
    switch (event.kind) {
    case AgentEventKind::thinking: return std::nullopt;
    case AgentEventKind::planPreview: {
        QStringList names;
        for (const ParsedToolCall& c : event.calls) {
            const QString label = toolLabel(c.name);
            names << (label == c.name ? QString(c.name).replace(QLatin1Char('_'), QLatin1Char(' ')) : label);
        }
        m.content = names.join(QStringLiteral(" → "));
        m.role = ChatMessageRole::system;
        m.messageType = ChatMessageType::toolCall;
        m.toolCalls = event.calls;
        return m;
    }
    case AgentEventKind::toolCall:
        m.content = QStringLiteral("🔧 ") + toolLabel(name);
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
        m.content = localized(QStringLiteral("⏭ Skipped: "), QStringLiteral("⏭ 已跳过：")) + toolLabel(name);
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
    if (event.kind == AgentEventKind::toolResult && event.result && event.result->success && event.result->undoPayload) {
        undoCards_ << id;
        if (undoCards_.size() > ActionExecutor::kMaxUndo) undoCards_.removeFirst();
    }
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
