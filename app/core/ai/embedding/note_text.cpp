#include "core/ai/embedding/note_text.h"

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "models/document/draft_document.h"

#include <QSet>

namespace skerrow::emb {

namespace {

// The kinds whose words are the text, code or LaTeX a note is found by.
bool givesWords(const QString& type) {
    static const QSet<QString> kinds{doc::block::paragraph,   doc::block::heading,  doc::block::blockquote,
                                     doc::block::listItem,    doc::block::todoItem, doc::block::refBlock,
                                     doc::block::imageCaption, doc::block::codeBlock, doc::block::diagram,
                                     doc::block::mathBlock};
    return kinds.contains(type);
}

}  // namespace

std::optional<QString> embeddingTextOfDocument(const json::Object& primaryDocument) {
    const json::Object* body = json::optObject(primaryDocument, "doc");
    if (!body) return std::nullopt;
    // The stored blocks in the editor's draft envelope, as the editor and the export read them.
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["updated_at"] = 0;
    draft["doc"] = *body;
    doc::NodeIdSource ids;
    const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(draft, ids);
    if (!blocks) return std::nullopt;
    QString out;
    for (const json::Object& block : *blocks) {
        const rich::BlockKind* kind = rich::blocks::kindOf(block);
        if (!kind || !kind->plainText || !givesWords(kind->type)) continue;
        const QString words = kind->plainText(rich::BlockParts(block));
        if (!words.trimmed().isEmpty()) out += words + QLatin1Char('\n');
    }
    return out;
}

}  // namespace skerrow::emb
