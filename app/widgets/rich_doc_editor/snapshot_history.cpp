#include "widgets/rich_doc_editor/snapshot_history.h"

#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/ink_canvas_kind.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::rich {

namespace {

const QString kAutoSnapshot = QStringLiteral("autoSnapshot");
const QString kTypingEdit = QStringLiteral("typingEdit");

quint64 mix(quint64 h, quint64 v) { return (h ^ v) * 0x100000001b3ULL + (h << 6) + (h >> 2); }

quint64 sideHashOf(const DocumentSideTables& side, const kit::Node& node) {
    quint64 h = 0;
    if (const auto r = side.taskReminder(node.id())) {
        h = mix(h, quint64(r->dueDateMs.value_or(-1)));
        h = mix(h, quint64(r->reminderMinutesBefore.value_or(-1)));
    }
    if (const auto start = side.listStartNumber(node.id())) h = mix(h, quint64(*start) + 1);
    if (side.listItemOverrides(node.id())) h = mix(h, 7);
    return h;
}

// A drawing's blob name and stroke count follow its own strokes, which have their own undo: to the
// page's history they are no change, else the first stroke makes an editor step that shows nothing.
quint64 historyFingerprint(const kit::Node& node, quint64 sideHash) {
    if (!InkCanvasMeta::marks(node)) return DraftAssembler::nodeFingerprint(node, 0, sideHash);
    InkCanvasMeta meta = InkCanvasMeta::read(node);
    if (!meta.attrs.contains("stroke_blob_id") && !meta.attrs.contains("stroke_count"))
        return DraftAssembler::nodeFingerprint(node, 0, sideHash);
    meta.attrs.erase("stroke_blob_id");
    meta.attrs.erase("stroke_count");
    QVariantMap metadata = node.metadata();
    metadata.insert(meta.metadata());
    return DraftAssembler::nodeFingerprint(*node.withMetadata(metadata), 0, sideHash);
}

}  // namespace

bool DocSnapshot::sameContent(const DocSnapshot& other) const {
    if (hash != other.hash) return false;
    if (nodes == other.nodes) return true;
    if (!nodes || !other.nodes || nodes->size() != other.nodes->size()) return false;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const kit::NodePtr& a = (*nodes)[i];
        const kit::NodePtr& b = (*other.nodes)[i];
        if (a == b) continue;
        if (a->id() != b->id() || (*blockHashes)[i] != (*other.blockHashes)[i]) return false;
    }
    return true;
}

SnapshotHistory::SnapshotHistory(Host host) : host_(std::move(host)) {}

DocSnapshot SnapshotHistory::capture(const QString& tag) const {
    DocSnapshot s;
    const std::vector<kit::NodePtr>& nodes = host_.bodyNodes();
    const DocumentSideTables& side = host_.sideTables();
    // Hashes of unchanged nodes (the same pointer at the same place) come from the last snapshot.
    const DocSnapshot* previous = undo_.empty() ? nullptr : &undo_.back();
    auto hashes = std::make_shared<std::vector<quint64>>();
    hashes->reserve(nodes.size());
    quint64 total = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const kit::Node& n = *nodes[i];
        quint64 h = 0;
        const quint64 sideHash = sideHashOf(side, n);
        if (previous && i < previous->nodes->size() && (*previous->nodes)[i] == nodes[i] &&
            sideHashOf(previous->side, n) == sideHash)
            h = (*previous->blockHashes)[i];
        else
            h = historyFingerprint(n, sideHash);
        hashes->push_back(h);
        total = mix(total, h);
    }
    s.nodes = std::make_shared<const std::vector<kit::NodePtr>>(nodes);
    s.side = side;
    s.blockHashes = std::move(hashes);
    s.hash = total;
    s.selection = host_.selection();
    s.scrollOffset = host_.scrollOffset();
    s.tag = tag;
    return s;
}

bool SnapshotHistory::canPush(const QString& tag, bool force) const {
    if (phase_ == UndoPhase::restoring) return false;
    if (force) return true;
    if (phase_ == UndoPhase::cooldown && tag != kTypingEdit) return false;
    if (tag == kAutoSnapshot && (undoJustApplied_ || host_.modifierHeld())) return false;
    return true;
}

void SnapshotHistory::push(const QString& tag, bool force) {
    if (undoJustApplied_) {
        if (tag == kAutoSnapshot) return;
        redo_.clear();
        undoJustApplied_ = false;
    }
    if (!canPush(tag, force)) return;
    const qint64 now = Clock::current().nowMs();
    if (force || tag != kAutoSnapshot || !lastSnapshotAt_ || now - *lastSnapshotAt_ >= kAutoSnapshotGapMs) {
        DocSnapshot s = capture(tag);
        if (undo_.empty() || !undo_.back().sameContent(s) || force) {
            undo_.push_back(std::move(s));
            if (int(undo_.size()) > kUndoLimit) undo_.erase(undo_.begin());
            if (tag != kAutoSnapshot) {
                redo_.clear();
                undoJustApplied_ = false;
            }
            lastSnapshotAt_ = now;
        }
    }
    if (force) lastSnapshotAt_ = 0;
    publish();
}

void SnapshotHistory::maybeAutoSnapshotOnTyping() {
    if (phase_ == UndoPhase::restoring) return;
    if (undoJustApplied_) {
        // Only typing after the restore counts, not the restore's own draft.
        if (!lastEditAt_ || *lastEditAt_ <= cooldownStartedAt_) return;
    } else {
        if (host_.modifierHeld()) return;
        if (lastInlineToggleAt_ && Clock::current().nowMs() - *lastInlineToggleAt_ < kInlineToggleQuietMs) return;
    }
    const QString tag = undoJustApplied_ ? kTypingEdit : kAutoSnapshot;
    if (!canPush(tag, false)) return;
    if (!typingTag_ || tag == kTypingEdit) typingTag_ = tag;
    typingPending_ = true;
}

void SnapshotHistory::runPendingTypingSnapshot() {
    if (!typingPending_) return;
    typingPending_ = false;
    if (phase_ == UndoPhase::restoring || !typingTag_) return;
    const QString tag = *typingTag_;
    typingTag_.reset();
    push(tag);
}

bool SnapshotHistory::restoreGuarded(DocSnapshot target) {
    try {
        host_.restore(target);
    } catch (...) {
        startCooldown();
        publish();
        throw;
    }
    return true;
}

bool SnapshotHistory::undo() {
    if (undo_.empty()) return false;
    const DocSnapshot current = capture();
    while (!undo_.empty() && undo_.back().sameContent(current)) undo_.pop_back();
    if (undo_.empty()) {
        // Nothing older: the current state stays the base to come back to.
        undo_.push_back(current);
        publish();
        return false;
    }
    phase_ = UndoPhase::restoring;
    if (redo_.empty() || !redo_.back().sameContent(current)) {
        redo_.push_back(current);
        if (int(redo_.size()) > kRedoLimit) redo_.erase(redo_.begin());
    }
    // The target stays on the stack: it is the state a later undo compares against.
    const DocSnapshot target = undo_.back();
    restoreGuarded(target);
    undoJustApplied_ = true;
    startCooldown();
    publish();
    return true;
}

bool SnapshotHistory::redo() {
    if (redo_.empty()) return false;
    const DocSnapshot current = capture();
    while (!redo_.empty() && redo_.back().sameContent(current)) redo_.pop_back();
    if (redo_.empty()) {
        publish();
        return false;
    }
    phase_ = UndoPhase::restoring;
    DocSnapshot target = redo_.back();
    redo_.pop_back();
    if (undo_.empty() || !undo_.back().sameContent(current)) {
        undo_.push_back(current);
        if (int(undo_.size()) > kUndoLimit) undo_.erase(undo_.begin());
    }
    restoreGuarded(target);
    // The restored state is where the next undo starts from.
    undo_.push_back(std::move(target));
    if (int(undo_.size()) > kUndoLimit) undo_.erase(undo_.begin());
    undoJustApplied_ = false;
    startCooldown();
    publish();
    return true;
}

void SnapshotHistory::keepSelectionBeforeChange(const QString& tag) {
    if (phase_ == UndoPhase::restoring) return;
    DocSnapshot now = capture(tag);
    if (!undo_.empty() && undo_.back().sameContent(now)) {
        undo_.back().selection = now.selection;
        return;
    }
    push(tag, true);
}

void SnapshotHistory::startCooldown() {
    phase_ = UndoPhase::cooldown;
    cooldownStartedAt_ = Clock::current().nowMs();
    cooldown_.start(kCooldownMs, [this] { phase_ = UndoPhase::idle; });
}

void SnapshotHistory::clear() {
    undo_.clear();
    redo_.clear();
    undoJustApplied_ = false;
    phase_ = UndoPhase::idle;
    cooldown_.stop();
    typingPending_ = false;
    typingTag_.reset();
    publish();
}

WysUndoState SnapshotHistory::state() const {
    // One snapshot: something to undo once the document is no longer that snapshot.
    bool canUndo = undo_.size() >= 2;
    if (undo_.size() == 1) {
        const std::vector<kit::NodePtr>& now = host_.bodyNodes();
        canUndo = *undo_.back().nodes != now && !undo_.back().sameContent(capture());
    }
    return {canUndo, !redo_.empty()};
}

void SnapshotHistory::publish() const { host_.publish(state()); }

}  // namespace skerrow::rich
