#pragma once

// What the built-in actions use beside the vault (which they reach through the context's
// AiVault): the AI, the readers of its answers, the sticker library and the export folder,
// filled by the side that holds the window's services (the pane, the agent tool). Every member
// may be absent: an action that needs a missing one answers as when the AI is not configured.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// One request for a text answer of the AI, as the AI actions ask it.
struct ActionAiRequest {
    QString systemPrompt;
    QString userPrompt;
    double temperature = 0.3;
    int maxTokens = 0;
    bool jsonMode = false;
    QString kind;  // a label for logs
};

// What one request for AI stickers gave: the images stored and asked for, and the error token.
struct ActionStickerBatch {
    int produced = 0;
    int requested = 0;
    std::optional<QString> error;
};

struct ActionServices {
    // The material icon names a chip can draw.
    std::function<QStringList()> materialIcons;
    // The only folder an export may write into (the user's Downloads).
    std::function<QString()> exportFolder;

    // The AI the actions ask (the window's AI service). aiConfigured: a chat provider is set.
    std::function<bool()> aiConfigured;
    // The answer's text; throws the AI's error with keys and tokens masked.
    std::function<QCoro::Task<QString>(ActionAiRequest request)> aiComplete;
    // Note text inside <note_content>, a closing tag inside it broken.
    std::function<QString(const QString& text)> wrapNoteContent;
    // A tag name as it may stand in a prompt (cut, markup removed, trimmed).
    std::function<QString(const QString& name)> cleanTagName;
    // The whiteboard's reading of the AI's board answer: {"nodes": [{"id", "label"}], "edges":
    // [{"from", "to", "label"?}]} with nodes, or nothing for an answer without any.
    std::function<std::optional<json::Object>(const QString& answer)> readBoardAnswer;

    // The decorations about to be written with the library stickers among them copied into the
    // vault first (elements that do not read stay as they are).
    std::function<QCoro::Task<json::Array>(json::Array decorations)> withStickerCopies;
    // At most count decorations of the built-in catalogue for a note ({"resourceId", "reason"}
    // each): the AI within its limit when mayUseAi, else the local score of kind and words.
    std::function<QCoro::Task<json::Array>(QString plainText, int count, QString kind, QString title, bool mayUseAi)>
        suggestDecorations;
    // count AI images for the prompt into the user's sticker library.
    std::function<QCoro::Task<ActionStickerBatch>(int count, QString prompt)> generateStickers;

    // The window told that the actions wrote notes (its note list follows), also after a write
    // that failed part-way.
    std::function<void()> notesWritten;
};

}  // namespace skerrow
