#include "core/ai/ai_chat_controller.h"

#include "config/s.h"
#include "core/ai/ai_service.h"

#include <QPointer>
#include <algorithm>

namespace skerrow {

ContextChip AiChatController::currentNoteChip() const {
    ContextChip chip;
    chip.type = ContextChipType::currentNote;
    const QString title = hooks.getNoteTitle ? hooks.getNoteTitle() : QString();
    const QString content = hooks.getNoteContent ? hooks.getNoteContent() : QString();
    chip.label = title.isEmpty() ? localized(QStringLiteral("Current Note"), QStringLiteral("当前笔记")) : title;
    if (!title.isEmpty() && !content.isEmpty()) chip.content = QStringLiteral("Title: ") + title + QStringLiteral("\n\n") + content;
    else chip.content = content;
    return chip;
}

void AiChatController::toggleChip(ContextChipType type) {
    for (int i = 0; i < chips_.size(); ++i)
        if (chips_[i].type == type) {
            chips_.removeAt(i);
            emit changed();
            return;
        }
    if (type == ContextChipType::currentNote) {
        chips_.append(currentNoteChip());
    } else {
        ContextChip chip;
        chip.type = type;
        if (type == ContextChipType::selection && hooks.getSelectedText) chip.content = hooks.getSelectedText();
        chips_.append(chip);
    }
    emit changed();
}

void AiChatController::refreshCurrentNoteChip() {
    for (ContextChip& c : chips_)
        if (c.type == ContextChipType::currentNote) c = currentNoteChip();
    emit changed();
}

AiChatController::~AiChatController() {
    agent_.reset();
    hooks = {};
}

void AiChatController::initToolCalling(std::shared_ptr<const ToolCallingAdapter> adapter,
                                       std::shared_ptr<ActionRegistry> registry, QString vaultFolder) {
    agent_.reset();
    registry_ = registry ? std::move(registry) : std::make_shared<ActionRegistry>();
    executor_ = std::make_shared<ActionExecutor>(
        std::make_shared<AuditLogger>(&AiService::sanitizeError, std::move(vaultFolder)), registry_);
    // Read at each call, so the pane may set or change it after.
    executor_->setNoteLockCheck([self = QPointer<AiChatController>(this)](const QString& id) {
        return self && self->isNoteLocked && self->isNoteLocked(id);
    });
    agent_ = std::make_unique<AgentOrchestrator>(executor_, adapter ? std::move(adapter) : toolCallingAdapterFor({}));
}

WorkspaceContext AiChatController::workspaceContext() const {
    WorkspaceContext context;
    const QString id = hooks.getNoteId ? hooks.getNoteId() : QString();
    if (!id.isEmpty()) context.currentNoteId = id;
    const QString title = hooks.getNoteTitle ? hooks.getNoteTitle() : QString();
    if (!title.isEmpty()) context.currentNoteTitle = title;
    QString selection = hooks.getSelectedText ? hooks.getSelectedText() : QString();
    for (const ContextChip& c : chips_) {
        if (c.type == ContextChipType::currentNote) context.currentNoteContent = currentNoteChip().content;
        if (c.type == ContextChipType::selection && selection.isEmpty()) selection = c.content;
    }
    if (!selection.isEmpty()) context.selectedText = selection;
    context.contextCharLimit = contextCharLimit;
    context.callbacks = workspace;
    context.vault = actionVault;
    return context;
}

std::optional<QCoro::AsyncGenerator<AgentEvent>> AiChatController::runAgentTurn(const QString& userMessage) {
    if (!agent_ || !registry_) return std::nullopt;
    json::Array history;
    for (const ChatMessage& m : messages_) {
        if (m.role == ChatMessageRole::system) continue;
        history.push_back(json::Object{{"role", m.role == ChatMessageRole::user ? "user" : "assistant"},
                                       {"content", json::str(m.content)}});
    }
    return agent_->runTurn(registry_->aiVisibleActions(), workspaceContext(), std::move(history), maxToolRounds,
                           userMessage);
}

void AiChatController::resolvePendingApproval(bool approved) {
    if (agent_) agent_->resolvePendingApproval(approved);
}

void AiChatController::cancelAgentTurn() {
    if (agent_) agent_->cancel();
}

QCoro::Task<bool> AiChatController::undoLastAction() {
    // The executor is held for the undo: a set-up replaced meanwhile leaves it alive.
    const std::shared_ptr<ActionExecutor> executor = executor_;
    if (!executor) co_return false;
    const bool undone = co_await executor->undoLastAction();
    co_return undone;
}

void AiChatController::setRagTopK(int k) {
    ragTopK_ = std::clamp(k, 1, 50);
    if (hooks.onRagTopKChanged) hooks.onRagTopKChanged(ragTopK_);
    emit changed();
}

}  // namespace skerrow
