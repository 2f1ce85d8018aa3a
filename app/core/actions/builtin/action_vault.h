#pragma once

// What the built-in actions read of the open vault, filled by the side that holds the session
// (the pane, the agent tool). Every member may be absent: an action that needs a missing one
// answers as when the vault is not ready.

#include "utils/json.h"

#include "models/related_note.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class DerivedService;

// One request for a text answer of the AI, as the AI actions ask it.
struct ActionAiRequest {
    QString systemPrompt;
    QString userPrompt;
    double temperature = 0.3;
    int maxTokens = 0;
    bool jsonMode = false;
    QString kind;  // a label for logs
};

// A note found close to a text or another note: its id and the similarity (0 to 1).
using ActionHit = std::pair<QString, double>;

struct ActionTagInfo {
    QString tagId;
    QString name;
    QStringList parentIds;
};

// A note the agent asks for; the Markdown is read in the dialect outside clients write.
struct ActionNewNote {
    QString title;
    std::optional<QString> markdown;
    QStringList tagNames;
};

// What one request for AI stickers gave: the images stored and asked for, and the error token.
struct ActionStickerBatch {
    int produced = 0;
    int requested = 0;
    std::optional<QString> error;
};

struct ActionVault {
    // The vault's derived index; null while no vault is open.
    std::function<const DerivedService*()> derived;
    // A note under its own password: left out of every answer, whether entered or not.
    std::function<bool(const QString& noteId)> hasOwnPassword;
    // The tag graph's nodes in its order.
    std::function<QList<ActionTagInfo>()> tags;
    // Writes through the note catalogue: the new note's id.
    std::function<QCoro::Task<QString>(ActionNewNote note)> createNote;
    // The note's stored "updated" time; nothing when it is gone or in the trash.
    std::function<std::optional<qint64>(const QString& noteId)> noteUpdatedAt;
    // Into the trash, restorable.
    std::function<QCoro::Task<void>(QString noteId)> trashNote;
    // The id of the live tag named exactly so, made (id = name) when there is none.
    std::function<QString(const QString& name)> ensureTag;
    // The name a tag shows (its id when it has none).
    std::function<QString(const QString& tagId)> tagName;
    // Reads the note's tag assignments (the stored objects, in order) through the catalogue, lets
    // edit change them and writes the note back when it did; the static tag ids afterwards. Throws
    // "Note not found: <id>" for a note that is gone.
    using TagEdit = std::function<bool(json::Array& assignments)>;
    std::function<QCoro::Task<QStringList>(QString noteId, TagEdit edit)> editNoteTags;
    // The JSON form of the style registered for the tag itself; nothing when it has none.
    std::function<std::optional<json::Object>(const QString& tagId)> ownTagStyle;
    // The tag's effective style (its own, else inherited, else guessed) with the given style
    // parameters changed, registered as its own.
    std::function<QCoro::Task<void>(QString tagId, json::Object params)> restyleTag;
    // Registers the style (JSON form) as the tag's own; nothing clears it, so it derives again.
    std::function<QCoro::Task<void>(QString tagId, std::optional<json::Object> style)> putTagStyle;
    // The material icon names a chip can draw.
    std::function<QStringList()> materialIcons;
    // The only folder an export may write into (the user's Downloads).
    std::function<QString()> exportFolder;
    // The tag graph's co-occurrence counts as it exports them: "tag_counts" {tag id: n} and
    // "co_counts" {"<a>::<b>": n}.
    std::function<json::Object()> tagInference;
    // The note's plain text read through the catalogue; nothing when the note is gone.
    std::function<QCoro::Task<std::optional<QString>>(QString noteId)> noteText;
    // At most limit notes close to the note by their stored embeddings, best first, the note
    // itself left out; nothing while no embedding index can answer.
    std::function<QCoro::Task<std::optional<std::vector<RelatedNote>>>(QString noteId, int limit)> relatedNotes;
    // At most limit notes whose meaning is close to the text (floor or more), best first; nothing
    // while no embedding index can answer. May throw.
    std::function<QCoro::Task<std::optional<std::vector<ActionHit>>>(QString text, int limit, double floor)>
        searchByMeaning;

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
    // The note's stored decorations ("meta"."decorations" as stored, elements that do not read
    // included) handed to edit; when edit says it changed them, the document is written back
    // through the catalogue, the library stickers among them copied into the vault first. The
    // list as written (or as read); nothing when the note has no primary document.
    using DecorationEdit = std::function<bool(json::Array& decorations)>;
    std::function<QCoro::Task<std::optional<json::Array>>(QString noteId, DecorationEdit edit)> editNoteDecorations;

    // The note's primary document read through the catalogue; nothing when it has none.
    std::function<QCoro::Task<std::optional<json::Object>>(QString noteId)> noteDocument;
    // At most count decorations of the built-in catalogue for a note ({"resourceId", "reason"}
    // each): the AI within its limit when mayUseAi, else the local score of kind and words.
    std::function<QCoro::Task<json::Array>(QString plainText, int count, QString kind, QString title, bool mayUseAi)>
        suggestDecorations;
    // count AI images for the prompt into the user's sticker library.
    std::function<QCoro::Task<ActionStickerBatch>(int count, QString prompt)> generateStickers;

    // The folder that keys the vault's sync status.
    QString vaultPath;
};

}  // namespace skerrow
