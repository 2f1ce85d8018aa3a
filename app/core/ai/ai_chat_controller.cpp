#include "core/ai/ai_chat_controller.h"

#include "config/s.h"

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

void AiChatController::setRagTopK(int k) {
    ragTopK_ = std::clamp(k, 1, 50);
    if (hooks.onRagTopKChanged) hooks.onRagTopKChanged(ragTopK_);
    emit changed();
}

}  // namespace skerrow
