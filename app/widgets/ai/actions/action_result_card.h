#pragma once

// An executed agent action: its result as the renderer draws it and, for a success, Undo
// (while undo is possible) and Open (a created note with its id); once undone, a line saying so
// in place of Undo.

#include "core/actions/action_result.h"
#include "core/ai/chat/chat_types.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>
#include <functional>

namespace skerrow {

class ActionResultRendererRegistry;

class SKERROW_APP_API ActionResultCard : public QFrame {
    Q_OBJECT
public:
    // Drawn by renderers (none: the default one line).
    ActionResultCard(const ActionResult& result, const ChatPalette& palette, const ActionResultRendererRegistry* renderers,
                     std::function<void()> onUndo,
                     std::function<void(const QString& noteId)> onOpenNote, ChatUndoState undo = ChatUndoState::none,
                     QWidget* parent = nullptr);
    static QString undoStateText(ChatUndoState undo);
};

}  // namespace skerrow
