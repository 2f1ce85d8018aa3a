#include "core/ai/chat/chat_types.h"

namespace skerrow {

QString chatMessageRoleName(ChatMessageRole role) {
    switch (role) {
    case ChatMessageRole::user: return QStringLiteral("user");
    case ChatMessageRole::assistant: return QStringLiteral("assistant");
    case ChatMessageRole::system: return QStringLiteral("system");
    }
    return {};
}

QString chatMessageTypeName(ChatMessageType type) {
    switch (type) {
    case ChatMessageType::normal: return QStringLiteral("normal");
    case ChatMessageType::toolCall: return QStringLiteral("toolCall");
    case ChatMessageType::toolResult: return QStringLiteral("toolResult");
    case ChatMessageType::actionApproval: return QStringLiteral("actionApproval");
    case ChatMessageType::titleSuggestion: return QStringLiteral("titleSuggestion");
    case ChatMessageType::tagSuggestion: return QStringLiteral("tagSuggestion");
    case ChatMessageType::relatedNotes: return QStringLiteral("relatedNotes");
    case ChatMessageType::templatePicker: return QStringLiteral("templatePicker");
    }
    return {};
}

QString contextChipTypeName(ContextChipType type) {
    switch (type) {
    case ContextChipType::currentNote: return QStringLiteral("currentNote");
    case ContextChipType::selection: return QStringLiteral("selection");
    case ContextChipType::allNotes: return QStringLiteral("allNotes");
    case ContextChipType::tag: return QStringLiteral("tag");
    case ContextChipType::specificNote: return QStringLiteral("specificNote");
    }
    return {};
}

json::Object ChatMessage::toJson() const {
    json::Object o{{"id", json::str(id)},
                   {"role", json::str(chatMessageRoleName(role))},
                   {"type", json::str(chatMessageTypeName(messageType))},
                   {"content", json::str(content)}};
    if (isStreaming) o["streaming"] = true;
    if (hasError) o["error"] = json::str(errorMessage.value_or(QStringLiteral("Error")));
    if (actionType) o["actionType"] = json::str(*actionType);
    if (!contextChips.isEmpty()) {
        json::Array chips;
        for (const ContextChip& c : contextChips)
            chips.push_back(json::Object{{"type", json::str(contextChipTypeName(c.type))}, {"label", json::str(c.label)},
                                         {"length", c.content.size()}});
        o["chips"] = std::move(chips);
    }
    if (actionResult) o["result"] = actionResult->toJson();
    if (undoState != ChatUndoState::none) o["undo"] = undoState == ChatUndoState::undone ? "undone" : "failed";
    if (toolCalls) {
        json::Array calls;
        for (const ParsedToolCall& c : *toolCalls) calls.push_back(json::Object{{"id", json::str(c.id)}, {"name", json::str(c.name)}});
        o["toolCalls"] = std::move(calls);
    }
    if (relatedNotes) {
        json::Array rows;
        for (const RelatedNoteView& r : *relatedNotes)
            rows.push_back(json::Object{{"noteId", json::str(r.noteId)}, {"title", json::str(r.title)}, {"score", r.score}});
        o["relatedNotes"] = std::move(rows);
    }
    return o;
}

}  // namespace skerrow
