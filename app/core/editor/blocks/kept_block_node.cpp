#include "core/editor/blocks/kept_block_node.h"

#include "core/editor/blocks/block_kinds.h"
#include "models/document/draft_document.h"
#include "utils/json_same.h"
#include "utils/log.h"

#include <QHash>

namespace skerrow {

QVKeptBlockNode::QVKeptBlockNode(QString id, std::shared_ptr<const json::Object> storedBlock)
    : kit::BlockNode(std::move(id), {}),
      stored_(storedBlock ? std::move(storedBlock) : std::make_shared<const json::Object>()) {
    hash_ = qHash(json::write(*stored_));
}

std::shared_ptr<const QVKeptBlockNode> QVKeptBlockNode::create(const QString& id,
                                                               std::shared_ptr<const json::Object> storedBlock) {
    return std::make_shared<QVKeptBlockNode>(id, std::move(storedBlock));
}

QString QVKeptBlockNode::storedType() const {
    const auto it = stored_->find("type");
    return it != stored_->end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
}

bool QVKeptBlockNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const QVKeptBlockNode*>(&other);
    return o && (o->stored_ == stored_ || (o->hash_ == hash_ && json::same(*o->stored_, *stored_)));
}

}  // namespace skerrow

namespace skerrow::rich {

namespace {

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    log::info(QStringLiteral("KeptBlock"),
              QStringLiteral("block %1 of type \"%2\" is read by no kind; kept as stored").arg(b.id, b.type));
    out.push_back(QVKeptBlockNode::create(b.id, std::make_shared<const json::Object>(b.block)));
}

// Written back as stored, under the node's id (a copy pasted elsewhere has an id of its own).
std::optional<json::Object> writeNode(const kit::Node& node, const DocumentSideTables&) {
    const auto* kept = dynamic_cast<const QVKeptBlockNode*>(&node);
    if (!kept) return std::nullopt;
    json::Object b = kept->storedBlock();
    if (doc::blockId(b) != kept->id()) b["id"] = json::str(kept->id());
    return b;
}

quint64 fingerprint(const kit::Node& node, quint64 h) {
    const auto* kept = dynamic_cast<const QVKeptBlockNode*>(&node);
    return kept ? hashing::mix(h, kept->storedHash()) : h;
}

void clean(const BlockParts& b, DraftCleanup&, std::vector<json::Object>& out) {
    out.push_back(blocks::keptAsStored(b.block, b.id));
}

// The line an ink drawing writes too: it reads back as a line of its own, which a source edit
// elsewhere matches to this block, and shows no words in an export.
void markdown(const BlockParts&, MarkdownOut& out) { out.line(QString(doc::kZeroWidthSpace)); }

QString noWords(const BlockParts&) { return {}; }

}  // namespace

const BlockKind& keptBlockKind() {
    static const BlockKind kind{.type = QVKeptBlockNode::kBlockName,
                                .nodeKind = kit::NodeKind::block,
                                .writeNode = writeNode,
                                .fingerprint = fingerprint,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = noWords};
    return kind;
}

namespace blocks {

bool isKeptForm(const json::Object& block) { return &readerOf(block) == &keptBlockKind(); }

const BlockKind& readerOf(const json::Object& block) {
    // Every kind's form names its type by a text and holds a "content" object; a block without
    // them (or a value that is no block, carried) is read by none.
    const auto type = block.find("type");
    if (type == block.end() || !type->value().is_string() || !doc::objectMember(block, "content"))
        return keptBlockKind();
    const BlockKind* kind = kindOf(block);
    if (!kind || !kind->read || !kind->clean || (kind->takes && !kind->takes(BlockParts(block))))
        return keptBlockKind();
    return *kind;
}

json::Object keptAsStored(const json::Object& block, const QString& id) {
    json::Object out = block;
    if (doc::blockId(out) != id) out["id"] = json::str(id);
    return out;
}

}  // namespace blocks

}  // namespace skerrow::rich
