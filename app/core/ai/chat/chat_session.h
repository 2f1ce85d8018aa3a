#pragma once

// The conversation's own state: its messages in display order, the context chips (at most one
// per type, in the order added), the message counter and the busy flag. Chip labels and
// contents come from the hooks at the moment they are made; a snapshot is what a sent message
// carries and what the prompts read.

#include "core/ai/providers/ai_config.h"
#include "core/ai/chat/chat_types.h"
#include "utils/app_api.h"

#include <vector>

namespace skerrow {

class SKERROW_APP_API ChatSession {
public:
    explicit ChatSession(const AiChatHooks& hooks) : hooks_(hooks) {}

    QList<ChatMessage> messages;
    QList<ContextChip> chips;
    bool isStreaming = false;

    // "chat_" and the counter, which only grows (also across clearHistory).
    QString nextId();
    // Messages handed over from another chat keep their ids: the next ids start past them, so no
    // two messages share one (the panel keys its bubbles by id).
    void takeOver(QList<ChatMessage> handed);
    // The message with that id, or null (it may have been cleared away).
    ChatMessage* find(const QString& id);
    // Appends a message with a fresh id and returns that id.
    QString append(ChatMessage message);

    // Each returns whether the chips changed.
    bool toggleChip(ContextChipType type);
    bool addChip(ContextChip chip);
    bool removeChip(ContextChipType type);
    bool refreshCurrentNoteChip();
    bool refreshSelectionChip();
    bool hasChip(ContextChipType type) const;
    std::optional<ContextChip> chip(ContextChipType type) const;
    // The chip a toggle would add; none for tag and specificNote.
    std::optional<ContextChip> createChip(ContextChipType type) const;
    QList<ContextChip> snapshotChips() const;

    // The last 20 messages without system notices and without the newest message.
    std::vector<AiMessage> aiHistory() const;
    // The same for the agent, also without tool-call, tool-result and approval messages.
    json::Array agentHistory() const;

    // Live values of the hooks (empty when unset).
    QString noteTitle() const { return hooks_.getNoteTitle ? hooks_.getNoteTitle() : QString(); }
    QString noteContent() const { return hooks_.getNoteContent ? hooks_.getNoteContent() : QString(); }
    QString selectedText() const { return hooks_.getSelectedText ? hooks_.getSelectedText() : QString(); }
    QString noteId() const { return hooks_.getNoteId ? hooks_.getNoteId() : QString(); }

    static QString currentNoteFallbackLabel();
    static QString selectionLabel();
    static QString allNotesLabel();

private:
    ContextChip currentNoteChip(bool prefixEmptyBody) const;

    const AiChatHooks& hooks_;
    quint64 idCounter_ = 0;
};

}  // namespace skerrow
