#pragma once

// The chip row over the chat input: direct chat, the three context toggles (current note,
// selected text, all notes), the retrieval depth while all notes are the context, the vision
// switch, re-embedding all notes and clearing the chat. Each acts on the controller; a tool
// whose hook is unset is not shown.

#include "core/ai/chat/ai_chat_controller.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace skerrow {

class ChatGlyphButton;

class SKERROW_APP_API InputChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopKSteps[] = {3, 5, 10, 15, 20};

    InputChips(AiChatController* controller, const ChatPalette& palette, QWidget* parent = nullptr);
    void setController(AiChatController* controller);
    // Reads the controller again (chips, depth, messages).
    void refresh();
    // The tips again in the current language.
    void retranslate();
    ChatGlyphButton* chip(const QString& name) const;
    // The depth after a step from k (-1 left, +1 right); k itself when that arrow is off.
    static int stepTopK(int k, int delta);
    static bool canStepTopK(int k, int delta);

signals:
    void chipsChanged();
    // A short line for the panel to show ("Rebuilding vector index…").
    void transientRequested(const QString& text, int ms);

private:
    ChatGlyphButton* addChip(const QString& name, const QString& glyph);
    QPointer<AiChatController> controller_;
    ChatPalette palette_;
    QList<ChatGlyphButton*> chips_;
    QWidget* topK_ = nullptr;
    QLabel* topKText_ = nullptr;
    ChatGlyphButton* topKLeft_ = nullptr;
    ChatGlyphButton* topKRight_ = nullptr;
};

}  // namespace skerrow
