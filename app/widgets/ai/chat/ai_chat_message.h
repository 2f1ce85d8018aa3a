#pragma once

// The bubbles of the chat's message list: the user's line with its context badges, the
// answer with its avatar, content (text, title or tag proposals, related notes) and action
// row, and the small card of a tool call or result. Each is an accessible item named by its
// role and text; they hold no chat data and are rebuilt when the message changes.

#include "core/ai/chat/chat_types.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>
#include <functional>
#include <optional>

namespace skerrow {

class ChatTextView;

struct TagRecommendationView {
    QString tagId;
    QString name;
    double confidence = 0;
    std::optional<QString> reason;
    bool isNew = false;
    QString source;
};

// What an answer's buttons do; an unset handler hides its button (Insert, Copy and Word are
// always shown and inert without one).
struct AnswerHandlers {
    std::function<void()> onInsert, onReplace, onCopy, onNewNote, onAppend, onExportWord, onApplyTemplate,
        onCreateReminder;
    bool hasSelection = false;
    std::optional<QStringList> titleSuggestions;
    std::function<void(const QString&)> onApplyTitle;
    std::optional<QList<TagRecommendationView>> tagSuggestions;
    std::function<void(const QString&)> onConfirmTag, onRejectTag;
    std::optional<QList<RelatedNoteView>> relatedNotes;
    std::function<void(const QString&)> onOpenNote;
    // The AI service has a chat provider (the avatar's green), and "providerType: model".
    bool connected = false;
    QString avatarTip;
};

// The answer's buttons in order by id ("applyTemplate", "insert", "replace", "copy", "newNote",
// "append", "word", "reminder"); none while streaming, on an error or for an empty answer.
SKERROW_APP_API QStringList answerActionIds(const ChatMessage& message, const AnswerHandlers& h);
// The label of a quick action's user line ("rewrite" -> "Rewrite"; unknown ids unchanged).
SKERROW_APP_API QString chatActionLabel(const QString& actionType);
// The reason given for title in a title-suggestion answer ("1. **T** — reason").
SKERROW_APP_API std::optional<QString> titleReason(const QString& content, const QString& title);

class SKERROW_APP_API UserMessageBubble : public QFrame {
    Q_OBJECT
public:
    UserMessageBubble(const ChatMessage& message, const ChatPalette& palette, QWidget* parent = nullptr);
};

class SKERROW_APP_API AssistantMessageBubble : public QFrame {
    Q_OBJECT
public:
    AssistantMessageBubble(const ChatMessage& message, const ChatPalette& palette, AnswerHandlers handlers,
                           QWidget* parent = nullptr);
    // The text view of a text answer; none in the other modes.
    ChatTextView* textView() const { return text_; }

private:
    QWidget* buildContent(const ChatMessage& m, const ChatPalette& p);
    QWidget* buildActions(const ChatMessage& m, const ChatPalette& p);
    AnswerHandlers h_;
    ChatTextView* text_ = nullptr;
};

class SKERROW_APP_API ToolMessageBubble : public QFrame {
    Q_OBJECT
public:
    ToolMessageBubble(const ChatMessage& message, const ChatPalette& palette, std::function<void()> onUndo,
                      QWidget* parent = nullptr);
};

// A system notice: one italic line; empty content takes no space.
class SKERROW_APP_API SystemNoticeLine : public QFrame {
    Q_OBJECT
public:
    SystemNoticeLine(const ChatMessage& message, const ChatPalette& palette, QWidget* parent = nullptr);
};

}  // namespace skerrow
