#pragma once

// One chat conversation about the note in a pane, a change notifier (changed) over the
// collaborators that hold its state: the session (messages, chips, ids), the sender (the one
// answer stream shown), the agent turn (events as messages, approvals by card) and the quick
// actions' pending proposals and template mode. UI thread only; every wait that comes back to
// the controller checks that it still lives and was not disposed.

#include "core/actions/action_executor.h"
#include "core/ai/agent/agent_orchestrator.h"
#include "core/ai/chat/chat_agent_turn.h"
#include "core/ai/chat/chat_sender.h"
#include "core/ai/chat/chat_session.h"
#include "core/ai/chat/chat_types.h"
#include "core/vault/ai_vault.h"
#include "core/ai/templates/ai_template_catalogue.h"
#include "utils/app_api.h"

#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

namespace skerrow {

class AiService;

class SKERROW_APP_API AiChatController : public QObject {
    Q_OBJECT

public:
    // The AI front end is the owner's: every request of the chat goes to it.
    explicit AiChatController(AiService& ai, QObject* parent = nullptr);
    // A turn still running ends with its pending approval answered no.
    ~AiChatController() override;

    AiChatHooks hooks;
    // The open vault's door (its notes, reminders, search by meaning, tag proposals); none: the
    // chat answers as over an empty vault.
    std::shared_ptr<AiVault> vault;

    // ---- conversation ----
    const QList<ChatMessage>& messages() const { return session_.messages; }
    // Appends as given (its id kept: the pane's switch notice has its own).
    void addMessage(ChatMessage message);
    // Moves this controller's messages out (the overlay hands a conversation on).
    QList<ChatMessage> takeMessages();
    void setMessages(QList<ChatMessage> messages);
    QString nextId() { return session_.nextId(); }
    bool isStreaming() const { return session_.isStreaming; }
    // Empties the list and leaves template mode; a running agent turn ends (its approval no).
    void clearHistory();
    // The pane closing or its vault locking: stream, job and agent turn end, a pending approval
    // is answered no, the hooks are dropped and no listener hears more. The messages stay when
    // the overlay shows this chat (they move on to the next one).
    void dispose();
    bool isDisposed() const { return disposed_; }

    // ---- chips ----
    const QList<ContextChip>& chips() const { return session_.chips; }
    void toggleChip(ContextChipType type);
    void addChip(ContextChip chip);
    void removeChip(ContextChipType type);
    // The current-note chip describes the note as the hooks give it now (told only on a change).
    void refreshCurrentNoteChip();
    void refreshSelectionChip();
    // The pane shows another note: the chips start again (a current-note chip stays on, for the
    // new note), and a template answer can no longer be applied.
    void noteSwitched();

    // ---- settings ----
    int ragTopK() const { return ragTopK_; }
    // Clamped to 1..50; tells onRagTopKChanged and the listeners, also when unchanged.
    void setRagTopK(int k);
    int maxToolRounds = 10;
    int contextCharLimit = 8000;

    // ---- sending and streaming ----
    QCoro::Task<void> sendMessage(QString text);
    QCoro::Task<void> sendWithRag(QString question);
    void stopStreaming();
    QString buildSystemPrompt(const QList<ContextChip>& snapshot) const;
    std::vector<AiMessage> toAiHistory() const { return session_.aiHistory(); }
    // The id of the assistant message the stream fills.
    QString attachStream(std::shared_ptr<AiTextStream> stream, QString placeholderId, QString jobId = {});

    // ---- agent mode ----
    bool toolCallingEnabled() const { return toolCalling_; }
    void setToolCallingEnabled(bool on) { toolCalling_ = on; }
    bool canUseToolCalling() const;
    // This pane's own registry, executor (audit log, undo stack) and agent; a second call
    // replaces them, cancelling a turn of the earlier ones. vaultFolder is masked as a path.
    void initToolCalling(std::shared_ptr<const ToolCallingAdapter> adapter, std::shared_ptr<ActionRegistry> registry,
                         QString vaultFolder = {});
    // How actions reach the pane (its editor, the home page); filled by the pane.
    WorkspaceCallbacks workspace;
    // What the built-in actions use beside the vault (the chat's vault door, which they take too):
    // the AI, the sticker library, the Downloads folder (the pane's).
    std::shared_ptr<const ActionServices> actionServices;
    // Whether a note is under its own password not entered this run.
    std::function<bool(const QString& noteId)> isNoteLocked;
    ActionExecutor* toolExecutor() const { return executor_.get(); }
    AgentOrchestrator* agent() const { return agent_.get(); }
    // The turn's context from the hooks and the chips.
    WorkspaceContext workspaceContext() const;
    // One bare agent turn over this chat's history, its events not turned into messages;
    // nothing when tool calling is not set up.
    std::optional<QCoro::AsyncGenerator<AgentEvent>> runAgentTurn(const QString& userMessage);
    // The answer of the confirm card with that message id: taken only while the call it shows
    // waits; any other card's press does nothing. Whether it was taken.
    bool resolveApproval(const QString& cardId, bool approved);
    // The card whose call waits now; empty when none.
    QString pendingApprovalCard() const { return agentTurn_.pendingCard(agent_.get()); }
    // Ends the running turn (Stop, the vault closing): a pending approval is answered no.
    void cancelAgentTurn();
    // The newest undoable call reversed; its result card then says it was undone (or that the
    // undo failed) and the card before it offers the next undo.
    QCoro::Task<bool> undoLastAction();
    bool canUndoAction() const { return executor_ && executor_->canUndo(); }
    // The result card whose call the next undo reverses; empty when none of this chat's.
    QString undoCard() const { return canUndoAction() ? agentTurn_.undoCard() : QString(); }

    // ---- quick actions and templates ----
    QCoro::Task<void> sendQuickAction(QString actionId, std::optional<QString> preSelectedText = std::nullopt,
                                      std::optional<QString> targetLanguage = std::nullopt);
    std::optional<QStringList> getPendingTitleSuggestions(const QString& messageId) const;
    std::optional<QList<TagRecommendation>> getPendingTagRecommendations(const QString& messageId) const;
    void applyTitleFromChat(const QString& title);
    void confirmTagFromChat(const QString& messageId, const QString& tagId);
    void rejectTagFromChat(const QString& messageId, const QString& tagId);
    void showTemplatePicker();
    void exitTemplateMode();
    void applyTemplate(const AiTemplate& t);
    bool isTemplateMode() const { return templateMode_; }
    QString templateOriginalContent() const { return templateOriginal_; }
    // "Apply to Note" is offered for this answer: a template answer of the note still shown.
    bool canApplyTemplateAnswer(const QString& messageId) const;
    // Replaces the note with the answer (the previous text kept folded below); false, and
    // nothing changed, when the note shown is no longer the one the template was applied to.
    bool applyTemplateAnswer(const QString& messageId);

    // The language tests of the quick actions (over the open note for the second).
    static bool isCjkDominant(const QString& text);
    bool isCjkLocale() const;

signals:
    void changed();

private:
    void notify();
    void addErrorMessage(const QString& text);
    void finishCurrentStream() { sender_.finishCurrent(); }
    QString appendPlaceholder(std::optional<QString> actionType = std::nullopt);
    void failPlaceholder(const QString& id, const QString& error, bool asContent);
    QCoro::Task<void> sendMessageWithTools(QString text);
    QCoro::Task<void> sendWithNotesSummary(QString question, QList<std::shared_ptr<NoteEntry>> notes);
    // A quick action's user line and its answer's placeholder, shown streaming; the placeholder's id.
    QString beginActionAnswer(const QString& label, const QString& actionType, const QString& waiting,
                              std::optional<ChatMessageType> answerType = std::nullopt);
    QCoro::Task<void> sendTitleSuggestionAction();
    QCoro::Task<void> sendTagSuggestionAction();
    QCoro::Task<void> sendRelatedNotesAction();
    void sendReminderAction(const QString& actionId);
    void startWritingAction(const QString& actionId, const QString& working, const QString& selection,
                            const QString& noteId, const QString& title, std::optional<QString> targetLanguage,
                            const QString& placeholderId);

    AiService& ai_;
    ChatSession session_;
    ChatSender sender_;
    ChatAgentTurn agentTurn_;
    std::shared_ptr<ActionRegistry> registry_;
    std::shared_ptr<ActionExecutor> executor_;
    std::unique_ptr<AgentOrchestrator> agent_;
    bool toolCalling_ = false;
    bool disposed_ = false;
    int ragTopK_ = 5;

    bool templateMode_ = false;
    QString templateOriginal_;
    QString templateNoteId_;
    QHash<QString, QStringList> pendingTitles_;
    QHash<QString, QList<TagRecommendation>> pendingTags_;
};

}  // namespace skerrow
