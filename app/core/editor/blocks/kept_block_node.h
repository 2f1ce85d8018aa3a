#pragma once

// A stored block that no kind reads: a type the registry does not know (a newer client's) or a
// form its kind does not take (its text not a text, an embed naming no target). The note opens
// with it shown as a named, read-only placeholder in its place, and the block is written back
// as it was stored, so that an edit elsewhere in the note never drops it. The user moves or
// deletes it as a whole.

#include "core/editor/blocks/block_kind.h"
#include "core/editor/model/nodes.h"

#include <memory>

namespace skerrow {

class QVKeptBlockNode final : public kit::BlockNode {
public:
    // The node's block name; never a stored type (the stored block keeps its own).
    static inline const QString kBlockName = QStringLiteral("kept_block");

    static std::shared_ptr<const QVKeptBlockNode> create(const QString& id,
                                                         std::shared_ptr<const json::Object> storedBlock);

    QString blockName() const override { return kBlockName; }
    bool contentEquals(const Node& other) const override;

    // The block as stored (its id as stored too; the writer gives it the node's). A stored value
    // that is no object is carried in it (doc::storedValueOf) and written back as it was.
    const json::Object& storedBlock() const { return *stored_; }
    // Its stored "type" (empty when it names none or names it by another value).
    QString storedType() const;
    // The stored block's JSON text, hashed once (the change fingerprint).
    quint64 storedHash() const { return hash_; }

    QVKeptBlockNode(QString id, std::shared_ptr<const json::Object> storedBlock);

protected:
    std::shared_ptr<kit::Node> clone() const override { return std::make_shared<QVKeptBlockNode>(*this); }

private:
    std::shared_ptr<const json::Object> stored_;
    quint64 hash_ = 0;
};

}  // namespace skerrow

namespace skerrow::rich {

// The kind of kept blocks: not in the registry (no stored type names it); it reads any stored
// block into a kept node, writes the node's block back as stored, and writes a line of its own
// in Markdown so that a source edit elsewhere keeps the block in its place.
const BlockKind& keptBlockKind();

namespace blocks {
// Whether a stored block is one no kind reads: no "type" text or "content" object, no kind of its
// type, or a form its kind does not take (BlockKind::takes); a carried value that is no block
// (doc::storedValueBlock) too.
bool isKeptForm(const json::Object& block);
// The kind that reads a stored block: its own, or the kept kind for a kept form.
const BlockKind& readerOf(const json::Object& block);
// The block kept as stored under the id the draft's root names it by.
json::Object keptAsStored(const json::Object& block, const QString& id);
}  // namespace blocks

}  // namespace skerrow::rich
