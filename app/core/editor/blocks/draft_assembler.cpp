#include "core/editor/blocks/draft_assembler.h"

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/note_header_footer.h"
#include "utils/clock.h"

#include <algorithm>

namespace skerrow::rich {

using hashing::mix;
using hashing::mixText;
using hashing::mixVariant;

quint64 DraftAssembler::spansHash(const kit::AttributedText& text) { return hashing::spansHash(text); }

quint64 DraftAssembler::sideInputs(const kit::Node& node) const {
    quint64 h = 0;
    if (node.kind() == kit::NodeKind::task) {
        if (const auto r = side_->taskReminder(node.id())) {
            h = mix(mix(h, quint64(r->dueDateMs.value_or(-1))), quint64(r->reminderMinutesBefore.value_or(-1)));
        }
    } else if (node.kind() == kit::NodeKind::listItem) {
        if (const auto start = side_->listStartNumber(node.id())) h = mix(h, quint64(*start));
    }
    return h;
}

quint64 DraftAssembler::nodeFingerprint(const kit::Node& node, quint64 revision, quint64 sideHash) {
    quint64 h = mix(quint64(node.kind()) + 1, revision);
    if (const kit::AttributedText* text = node.text()) {
        h = mixText(h, text->text());
        h = mix(h, spansHash(*text));
        for (const auto& [offset, p] : text->placeholders()) h = mixText(mix(h, quint64(offset)), p.payload);
    }
    if (node.kind() == kit::NodeKind::paragraph) {
        for (const QString& k : blocks::paragraphFingerprintKeys()) h = mixVariant(h, node.metadataValue(k));
    } else if (const BlockKind* kind = blocks::kindOf(node); kind && kind->fingerprint) {
        h = kind->fingerprint(node, h);
    }
    return mix(h, sideHash);
}

void DraftAssembler::reset() {
    kept_.reset();
    slots_.clear();
    lastRoot_.clear();
    lastDraftHash_ = 0;
    primed_ = 0;
}

bool DraftAssembler::takeIds(const std::vector<kit::NodePtr>& nodes) {
    bool sameIds = qsizetype(nodes.size()) == lastRoot_.size();
    for (std::size_t i = 0; sameIds && i < nodes.size(); ++i) {
        const QString& id = nodes[i]->id();
        const QString& last = lastRoot_[qsizetype(i)];
        sameIds = id.isSharedWith(last) || id == last;
    }
    if (sameIds) return false;
    // Another id list: every block is written again, and slots of gone ids go.
    lastRoot_.clear();
    lastRoot_.reserve(qsizetype(nodes.size()));
    for (const kit::NodePtr& n : nodes) lastRoot_ << n->id();
    slots_.assign(nodes.size(), Slot());
    primed_ = 0;
    return true;
}

bool DraftAssembler::write(Slot& slot, const kit::NodePtr& node, quint64 side) {
    // The old text goes before the new one is made (a long board's is two bytes a character);
    // a write that fails leaves a slot that is written again, never one reused without its text.
    slot.node.reset();
    slot.hasBlock = false;
    slot.json = QString();
    slot.draft = QString();
    std::optional<json::Object> block = serializeNodeToBlock(*node, *side_);
    slot.node = node;
    slot.side = side;
    slot.fingerprint = nodeFingerprint(*node, slot.revision, side);
    slot.hasBlock = block.has_value();
    if (!block) return false;
    slot.json = doc::blockJsonText(*block);
    slot.jsonHash = qHash(slot.json);
    slot.idLiteral.clear();
    doc::appendJsonString(slot.idLiteral, node->id());
    return true;
}

bool DraftAssembler::prime(const kit::Document& document, int budget) {
    kept_.reset();
    if (deferredLoading_) return true;  // no draft while a load is on: nothing to prepare
    const auto& nodes = document.nodes();
    takeIds(nodes);
    for (; primed_ < nodes.size() && budget > 0; ++primed_) {
        const kit::NodePtr& node = nodes[primed_];
        Slot& slot = slots_[primed_];
        if (isNoteHeaderOrFooter(*node)) continue;
        const quint64 side = sideInputs(*node);
        if (slot.node == node && slot.side == side) continue;  // an assembly wrote it meanwhile
        write(slot, node, side);
        --budget;
    }
    // No draft is counted as sent: an edit made between two slices was written into its slot
    // as it stands, so the next assembly sends the document whatever it finds changed.
    lastDraftHash_ = 0;
    return primed_ >= nodes.size();
}

int DraftAssembler::cachedBlocks() const {
    return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.hasBlock; }));
}

void DraftAssembler::assembleAndKeep(const kit::Document& document) {
    std::optional<doc::DraftResult> draft = assemble(document, true);
    kept_ = std::move(draft);
}

std::optional<doc::DraftResult> DraftAssembler::assemble(const kit::Document& document, bool force) {
    kept_.reset();  // a new draft takes the place of the kept one in the blocks' slots
    if (deferredLoading_) return std::nullopt;
    const auto& nodes = document.nodes();
    if (takeIds(nodes)) force = true;

    std::vector<doc::DraftPiece> pieces;
    std::vector<Slot*> pieceSlots;  // the slot of each piece
    pieces.reserve(nodes.size());
    pieceSlots.reserve(nodes.size());
    quint64 draftHash = 0x51ed;
    bool changed = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const kit::NodePtr& node = nodes[i];
        Slot& slot = slots_[i];
        if (isNoteHeaderOrFooter(*node)) continue;
        const quint64 side = sideInputs(*node);
        bool reuse = false;
        if (slot.node) {
            if (slot.node == node && slot.side == side) {
                reuse = !force;
            } else {
                // Another node object under this id: a new revision of the block.
                const quint64 revision = slot.node == node ? slot.revision : slot.revision + 1;
                const quint64 fp = nodeFingerprint(*node, revision, side);
                reuse = !force && slot.hasBlock && fp == slot.fingerprint;
                slot.node = node;
                slot.revision = revision;
                slot.side = side;
                slot.fingerprint = fp;
            }
        }
        if (!reuse) {
            if (!write(slot, node, side)) continue;
            changed = true;
        } else if (!slot.hasBlock) {
            continue;
        }
        pieces.push_back({&slot.idLiteral, slot.text()});
        pieceSlots.push_back(&slot);
        draftHash = mix(mix(draftHash, quint64(i)), slot.jsonHash);
    }
    if (!changed && !force && lastDraftHash_ != 0) return std::nullopt;
    if (pieces.empty()) return std::nullopt;

    std::vector<qsizetype> blockAt;
    doc::DraftResult result(doc::joinDraftText(Clock::current().nowMs(), pieces, &blockAt));
    // A long block's text is kept as its place in this draft: the draft and the cache held it
    // twice (a board of 50 MB of card text, 100 MB each at two bytes a character).
    for (std::size_t piece = 0; piece < pieceSlots.size() && piece < blockAt.size(); ++piece) {
        Slot& slot = *pieceSlots[piece];
        const qsizetype length = slot.text().size();
        if (length < kSharedTextChars) continue;
        slot.draft = result.text;
        slot.at = blockAt[piece];
        slot.length = length;
        slot.json = QString();
    }
    // The draft's hash from its blocks' hashes: the text itself is never hashed whole.
    lastDraftHash_ = draftHash == 0 ? 1 : std::size_t(draftHash);
    return result;
}

}  // namespace skerrow::rich
