#pragma once

// The records of one chat conversation (messages, context chips, related-note rows) and the
// hooks through which the chat reaches the note, the editor, the settings and the host.
// Every hook may be absent: an unset getter gives an empty value, an unset action does nothing.

#include "core/actions/action_result.h"
#include "core/ai/agent/tool_calling_adapter.h"
#include "core/ai/rag/rag_service.h"
#include "models/tag_recommendation.h"
#include "models/note_model.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class ChatMessageRole { user, assistant, system };
enum class ChatMessageType {
    normal,
    toolCall,
    toolResult,
    actionApproval,
    titleSuggestion,
    tagSuggestion,
    relatedNotes,
    templatePicker
};
enum class ContextChipType { currentNote, selection, allNotes, tag, specificNote };
// An action result's undo as its card tells it.
enum class ChatUndoState { none, undone, failed };

SKERROW_APP_API QString chatMessageRoleName(ChatMessageRole role);
SKERROW_APP_API QString chatMessageTypeName(ChatMessageType type);
SKERROW_APP_API QString contextChipTypeName(ContextChipType type);

// Replaced, never edited.
struct ContextChip {
    ContextChipType type = ContextChipType::currentNote;
    QString label;
    QString content;
    friend bool operator==(const ContextChip&, const ContextChip&) = default;
};

struct RelatedNoteView {
    QString noteId;
    QString title;  // the id when the note is not in the notes map
    double score = 0;
};

struct ChatMessage {
    ChatMessage() = default;
    ChatMessage(QString content, QString id, ChatMessageRole role)
        : content(std::move(content)), id(std::move(id)), role(role) {}

    QString content;  // Markdown
    QString id;
    ChatMessageRole role = ChatMessageRole::user;
    QList<ContextChip> contextChips;  // the chips as they were when a user message was sent
    bool isStreaming = false;
    bool hasError = false;
    std::optional<QString> errorMessage;
    std::optional<QString> actionType;  // a quick action's id, or an agent result's tool name
    ChatMessageType messageType = ChatMessageType::normal;
    std::optional<ActionResult> actionResult;
    std::optional<QList<ParsedToolCall>> toolCalls;
    std::optional<QList<RelatedNoteView>> relatedNotes;
    ChatUndoState undoState = ChatUndoState::none;

    // {"id", "role", "type", "content", then the fields that are set}.
    json::Object toJson() const;
};

// The home page's tools for the chat: the settings window, re-embedding every note of the vault
// in the background, the vision switch (flipped and saved) and the quick reminder dialog linked
// to the open note, its title field holding the title given (the note's title when empty).
// Unset in a note's own window.
struct AiChatTools {
    std::function<void()> onOpenSettings;
    std::function<void()> onRebuildIndex;
    std::function<void()> onToggleVision;
    std::function<bool()> isVisionEnabled;
    std::function<void(const QString& title)> onCreateReminderWithTitle;
};

// The hooks the pane gives into its editor, its settings and its host (names as the chat panel
// and the agent's actions use them). What the chat reads and writes of the vault goes through
// the controller's AiVault instead.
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

    // Whether the overlay shows this chat now (its messages then outlive dispose).
    std::function<bool()> isShownInOverlay;
    // The home page's tools, none in a note's own window.
    AiChatTools tools;
};

}  // namespace skerrow
