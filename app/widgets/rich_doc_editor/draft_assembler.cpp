#include "widgets/rich_doc_editor/draft_assembler.h"

#include "utils/clock.h"
#include "widgets/collapsible_block_node.h"
#include "widgets/qvnote_list_task_builders.h"
#include "widgets/rich_doc_editor/block_writer.h"
#include "widgets/rich_doc_editor/json_variant.h"
#include "widgets/table/table_node.h"

#include <QSet>

namespace skerrow::rich {

namespace {

quint64 mix(quint64 h, quint64 v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
quint64 mixText(quint64 h, const QString& s) { return mix(h, qHash(s)); }

quint64 mixVariant(quint64 h, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return mix(h, 0x51);
    if (auto j = jsonFromVariant(v)) return mixText(h, json::write(*j));
    if (v.canConvert<kit::Attribution>()) return mix(h, v.value<kit::Attribution>().hash());
    return mixText(h, v.toString());
}

}  // namespace

quint64 DraftAssembler::spansHash(const kit::AttributedText& text) {
    if (text.isEmpty()) return 0;
    quint64 h = 0;
    for (const kit::Span& s : text.spans()) {
        h = mix(h, quint64(s.start));
        h = mix(h, quint64(s.end));
        h = mix(h, s.attribution.hash());
    }
    return h;
}

quint64 DraftAssembler::sideInputs(const kit::Node& node) {
    quint64 h = 0;
    if (node.kind() == kit::NodeKind::task) {
        if (const auto r = qvGetTaskReminder(node.id())) {
            h = mix(mix(h, quint64(r->dueDateMs.value_or(-1))), quint64(r->reminderMinutesBefore.value_or(-1)));
        }
    } else if (node.kind() == kit::NodeKind::listItem) {
        if (const auto start = qvGetListStartNumber(node.id())) h = mix(h, quint64(*start));
    }
    return h;
}

quint64 DraftAssembler::nodeFingerprint(const kit::Node& node, quint64 revision) {
    quint64 h = mix(quint64(node.kind()) + 1, revision);
    if (const kit::AttributedText* text = node.text()) {
        h = mixText(h, text->text());
        h = mix(h, spansHash(*text));
        for (const auto& [offset, p] : text->placeholders()) h = mixText(mix(h, quint64(offset)), p.payload);
    }
    switch (node.kind()) {
    case kit::NodeKind::task: {
        const auto& t = static_cast<const kit::TaskNode&>(node);
        h = mix(mix(h, t.isCompleted()), quint64(t.indent()));
        break;
    }
    case kit::NodeKind::listItem: {
        const auto& l = static_cast<const kit::ListItemNode&>(node);
        h = mix(mix(h, quint64(l.listType())), quint64(l.indent()));
        break;
    }
    case kit::NodeKind::paragraph:
        for (const QString& k : {kit::meta::blockType, key::qvBlockType, key::qvHeadingLevel, key::language, key::diagramLanguage,
                                 key::diagramWidth, key::diagramRenderWidth, key::diagramAlign, key::resourceId, key::embedTarget})
            h = mixVariant(h, node.metadataValue(k));
        break;
    case kit::NodeKind::image: {
        const auto& i = static_cast<const kit::ImageNode&>(node);
        h = mixText(mixText(h, i.imageUrl()), i.altText());
        for (const QString& k : {key::width, key::align, key::resourceId}) h = mixVariant(h, node.metadataValue(k));
        break;
    }
    case kit::NodeKind::block:
        if (const auto* t = dynamic_cast<const QVTableNode*>(&node)) {
            h = mix(h, (quint64(t->colCount()) << 16) ^ quint64(t->rowCount()));
            for (const auto& row : t->cells())
                for (const auto& cell : row) h = mix(mixText(h, cell.text()), spansHash(cell));
            for (auto it = node.metadata().begin(); it != node.metadata().end(); ++it)
                if (it.key() != kit::meta::blockType) h = mixVariant(mixText(h, it.key()), it.value());
        } else if (const auto* c = dynamic_cast<const QVCollapsibleBlockNode*>(&node)) {
            h = mix(mixText(h, c->titleText().text()), spansHash(c->titleText()));
            h = mix(mixText(h, c->contentText().text()), spansHash(c->contentText()));
            h = mix(h, c->isExpanded());
        }
        break;
    default: break;
    }
    return mix(h, sideInputs(node));
}

void DraftAssembler::reset() {
    cache_.clear();
    lastRoot_.clear();
    lastDraftHash_ = 0;
}

std::optional<doc::DraftResult> DraftAssembler::assemble(const kit::Document& document, bool force) {
    if (deferredLoading_) return std::nullopt;
    const auto& nodes = document.nodes();
    QStringList ids;
    ids.reserve(qsizetype(nodes.size()));
    for (const kit::NodePtr& n : nodes) ids << n->id();
    const bool rootChanged = ids != lastRoot_;
    if (rootChanged) force = true;

    QStringList root;
    root.reserve(ids.size());
    std::vector<QString> texts;
    texts.reserve(nodes.size());
    bool changed = false;
    for (const kit::NodePtr& node : nodes) {
        if (node->id() == kVirtualHeaderId || node->id() == kVirtualFooterId) continue;
        auto it = cache_.find(node->id());
        const quint64 side = sideInputs(*node);
        bool reuse = false;
        if (it != cache_.end()) {
            if (it->node == node && it->side == side) {
                reuse = !force;
            } else {
                // Another node object under this id: a new revision of the block.
                const quint64 revision = it->node == node ? it->revision : it->revision + 1;
                const quint64 fp = nodeFingerprint(*node, revision);
                reuse = !force && fp == it->fingerprint;
                it->node = node;
                it->revision = revision;
                it->side = side;
                if (!reuse) it->fingerprint = fp;
            }
        }
        if (!reuse) {
            std::optional<json::Object> block = serializeNodeToBlock(*node);
            if (!block) {
                if (it != cache_.end()) cache_.erase(it);
                continue;
            }
            Entry entry;
            entry.node = node;
            entry.revision = it != cache_.end() ? it->revision : 0;
            entry.fingerprint = nodeFingerprint(*node, entry.revision);
            entry.side = side;
            entry.json = json::write(*block);
            entry.block = std::move(*block);
            it = cache_.insert(node->id(), std::move(entry));
            changed = true;
        }
        root << node->id();
        texts.push_back(it->json);
    }
    lastRoot_ = ids;
    if (rootChanged) {
        const QSet<QString> present(ids.begin(), ids.end());
        for (auto it = cache_.begin(); it != cache_.end();) it = present.contains(it.key()) ? std::next(it) : cache_.erase(it);
    }
    if (!changed && !force && lastDraftHash_ != 0) return std::nullopt;
    if (root.isEmpty()) return std::nullopt;

    const qint64 now = Clock::current().nowMs();
    doc::DraftResult result;
    result.text = doc::joinDraftText(now, root, texts);
    // Looked up after the walk: inserting into the cache may move its entries.
    std::vector<json::Object> copies;
    copies.reserve(std::size_t(root.size()));
    for (const QString& id : root) copies.push_back(cache_.constFind(id)->block);
    result.payload = doc::draftPayload(now, root, std::move(copies));
    lastDraftHash_ = qHash(result.text);
    if (lastDraftHash_ == 0) lastDraftHash_ = 1;
    return result;
}

}  // namespace skerrow::rich
