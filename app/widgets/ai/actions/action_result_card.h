#pragma once

// An executed agent action: its result as the renderer draws it and, for a success, Undo
// (while undo is possible) and Open (a created note with its id).

#include "core/actions/action_result.h"
#include "widgets/ai/chat/chat_palette.h"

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
                     std::function<void(const QString& noteId)> onOpenNote, QWidget* parent = nullptr);
};

}  // namespace skerrow
