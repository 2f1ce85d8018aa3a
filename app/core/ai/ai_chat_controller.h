#pragma once

// One chat conversation about the note in a pane: its messages, its context chips and its
// hooks into the note, the editor, the settings and the host. Every hook may be absent; an
// absent hook is a feature not offered. The pane that owns the controller installs them.

#include "core/actions/action_executor.h"
#include "core/ai/agent/agent_orchestrator.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class ContextChipType { currentNote, selection, note, tag };
enum class ChatMessageRole { user, assistant, system };

struct ContextChip {
    ContextChipType type = ContextChipType::currentNote;
    QString label;
    QString content;
};

struct ChatMessage {
    QString content;
    QString id;
    ChatMessageRole role = ChatMessageRole::user;
};

// The hooks the pane gives (names as the chat panel and the agent's actions use them).
struct AiChatHooks {
    std::function<QString()> getNoteContent;
    std::function<QString()> getSelectedText;
    std::function<QString()> getNoteTitle;
    std::function<QString()> getNoteId;
    std::function<bool()> getHasSelection;
    std::function<void(const QString& markdown)> onInsertText;
    std::function<void(const QString& markdown)> onReplaceSelection;
    std::function<void(const QStringList& tagIds)> onSetTags;
    std::function<void(const QString& title)> onSetTitle;
    std::function<void(const QString& title)> onApplyTitle;
    std::function<QStringList()> getNoteTags;
    std::function<void(const QString& tagId)> onAddTag;
    std::function<void(const QString& tagId)> onRejectTag;
    std::function<void(const QString& markdown, const QString& previous)> onApplyTemplate;
    std::function<void(const QString& text)> onCreateNoteWithContent;
    std::function<void(const QString& text)> onAppendToNote;
    std::function<void(const QString& noteId)> onOpenNote;
    std::function<void()> onSaveNote;
    std::function<QCoro::Task<QStringList>()> getImageDataUrls;
    std::function<QStringList()> getCanvasLabels;
    // A graph the AI made ("nodes", "edges", "noteRefs") placed in the note's whiteboard;
    // false when nothing was placed.
    std::function<bool(const json::Object& data)> onAddCanvasData;
    std::function<QString()> getTranslateTargetLang;
    std::function<void(const QString& code)> onTranslateTargetLangChanged;
    std::function<void(int topK)> onRagTopKChanged;
    std::function<bool()> isGhostTextEnabled;
    std::function<bool()> isRagWritingEnabled;
    std::function<bool()> isTagAssistantEnabled;
    std::function<void()> onToggleGhostText;
    std::function<void()> onToggleRagWriting;
    std::function<void()> onToggleTagAssistant;
};

class SKERROW_APP_API AiChatController : public QObject {
    Q_OBJECT

public:
    explicit AiChatController(QObject* parent = nullptr) : QObject(parent) {}
    // A turn still running ends with its pending approval answered no.
    ~AiChatController() override;

    AiChatHooks hooks;

    const QList<ChatMessage>& messages() const { return messages_; }
    void addMessage(ChatMessage message) {
        messages_.append(std::move(message));
        emit changed();
    }
    // Moves this controller's messages out (the overlay hands a conversation on).
    QList<ChatMessage> takeMessages() {
        QList<ChatMessage> out = std::move(messages_);
        messages_.clear();
        emit changed();
        return out;
    }
    void setMessages(QList<ChatMessage> messages) {
        messages_ = std::move(messages);
        emit changed();
    }

    const QList<ContextChip>& chips() const { return chips_; }
    // Removes the chip of that type when present, else adds it (built from the hooks).
    void toggleChip(ContextChipType type);
    // The current-note chip describes the note as the hooks give it now.
    void refreshCurrentNoteChip();

    bool toolCallingEnabled() const { return toolCalling_; }
    void setToolCallingEnabled(bool on) { toolCalling_ = on; }

    int ragTopK() const { return ragTopK_; }
    // Clamped to 1..50; tells onRagTopKChanged.
    void setRagTopK(int k);
    int maxToolRounds = 10;
    int contextCharLimit = 8000;

    // This pane's own registry, executor (audit log, undo stack) and agent; a second call
    // replaces them, cancelling a turn of the earlier ones. keySanitizer masks keys in audited
    // errors; vaultFolder is masked as a path.
    void initToolCalling(std::shared_ptr<const ToolCallingAdapter> adapter, std::shared_ptr<ActionRegistry> registry,
                         QString vaultFolder = {});
    // How actions reach the pane (its editor, the home page); filled by the pane.
    WorkspaceCallbacks workspace;
    // The open vault as the built-in actions read it (the pane's session).
    std::shared_ptr<const ActionVault> actionVault;
    // Whether a note is under its own password not entered this run.
    std::function<bool(const QString& noteId)> isNoteLocked;
    ActionExecutor* toolExecutor() const { return executor_.get(); }
    AgentOrchestrator* agent() const { return agent_.get(); }
    // The turn's context from the hooks and the chips: the current note, its text while its chip
    // is on, the selection (or the selection chip's text).
    WorkspaceContext workspaceContext() const;
    // One agent turn over this chat's history; nothing when tool calling is not set up.
    std::optional<QCoro::AsyncGenerator<AgentEvent>> runAgentTurn(const QString& userMessage);
    void resolvePendingApproval(bool approved);
    // The chat's Stop: the request dropped, a pending approval answered no.
    void cancelAgentTurn();
    QCoro::Task<bool> undoLastAction();
    bool canUndoAction() const { return executor_ && executor_->canUndo(); }

signals:
    void changed();

private:
    ContextChip currentNoteChip() const;

    std::shared_ptr<ActionRegistry> registry_;
    std::shared_ptr<ActionExecutor> executor_;
    std::unique_ptr<AgentOrchestrator> agent_;
    QList<ChatMessage> messages_;
    QList<ContextChip> chips_;
    bool toolCalling_ = false;
    int ragTopK_ = 10;
};

}  // namespace skerrow
