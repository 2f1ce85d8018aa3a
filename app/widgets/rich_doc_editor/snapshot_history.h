#pragma once

// The rich editor's undo: whole-document snapshots taken at named moments (typing
// pauses, Enter, pastes, block inserts) instead of the kit's per-command steps. A
// snapshot shares the document's immutable nodes (a vector of pointers), copies the
// side tables (implicitly shared) and keeps one hash per block, so a hundred of them
// cost a hundred pointer vectors, never a hundred copies of the text. Undo goes back
// to the last snapshot that differs from the document; restores change as little of
// the live document as they can (the host decides how, see Host::restore).

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/document.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::rich {

struct WysUndoState {
    bool canUndo = false;
    bool canRedo = false;
    bool operator==(const WysUndoState&) const = default;
};

struct SKERROW_APP_API DocSnapshot {
    std::shared_ptr<const std::vector<kit::NodePtr>> nodes;
    DocumentSideTables side;
    std::shared_ptr<const std::vector<quint64>> blockHashes;  // one per node, in order
    quint64 hash = 0;
    std::optional<kit::DocumentSelection> selection;
    double scrollOffset = 0;
    QString tag;

    // Same content: the selection, offset and tag do not count.
    bool sameContent(const DocSnapshot& other) const;
};

enum class UndoPhase : quint8 { idle, restoring, cooldown };

class SKERROW_APP_API SnapshotHistory {
public:
    struct Host {
        // The document's body nodes (header and footer left out) and its side tables.
        std::function<const std::vector<kit::NodePtr>&()> bodyNodes;
        std::function<const DocumentSideTables&()> sideTables;
        std::function<std::optional<kit::DocumentSelection>()> selection = [] { return std::nullopt; };
        std::function<double()> scrollOffset = [] { return 0.0; };
        // Puts the snapshot's content back; the host picks the cheapest way.
        std::function<void(const DocSnapshot&)> restore;
        std::function<void(WysUndoState)> publish = [](WysUndoState) {};
        std::function<bool()> modifierHeld = [] { return false; };
    };

    static constexpr int kUndoLimit = 100;
    static constexpr int kRedoLimit = 50;
    static constexpr qint64 kCooldownMs = 500;
    static constexpr qint64 kAutoSnapshotGapMs = 2000;
    static constexpr qint64 kInlineToggleQuietMs = 1500;

    explicit SnapshotHistory(Host host);

    // A snapshot of the document as it is now.
    DocSnapshot capture(const QString& tag = {}) const;

    bool canPush(const QString& tag, bool force) const;
    void push(const QString& tag, bool force = false);
    // The draft tick saw a changed draft: a typing snapshot after the next frame
    // (the host calls runPendingTypingSnapshot then).
    void maybeAutoSnapshotOnTyping();
    bool typingSnapshotPending() const { return typingPending_; }
    void runPendingTypingSnapshot();

    bool undo();
    bool redo();
    // The state an undo of the coming change goes back to keeps the selection of now (an
    // embedded block that moves the caret before its change is selected again by the undo);
    // a document changed since the newest snapshot is snapshotted first.
    void keepSelectionBeforeChange(const QString& tag);

    void clear();  // a new document: both stacks go
    void noteInlineToggle() { lastInlineToggleAt_ = Clock::current().nowMs(); }
    void noteEdit() { lastEditAt_ = Clock::current().nowMs(); }

    UndoPhase phase() const { return phase_; }
    bool undoJustApplied() const { return undoJustApplied_; }
    WysUndoState state() const;
    void publish() const;
    int undoCount() const { return int(undo_.size()); }
    int redoCount() const { return int(redo_.size()); }
    const std::vector<DocSnapshot>& undoStack() const { return undo_; }

private:
    void startCooldown();
    bool restoreGuarded(DocSnapshot target);

    Host host_;
    std::vector<DocSnapshot> undo_;
    std::vector<DocSnapshot> redo_;
    UndoPhase phase_ = UndoPhase::idle;
    bool undoJustApplied_ = false;
    Timer cooldown_;
    qint64 cooldownStartedAt_ = 0;
    std::optional<qint64> lastSnapshotAt_;
    std::optional<qint64> lastInlineToggleAt_;
    std::optional<qint64> lastEditAt_;
    bool typingPending_ = false;
    std::optional<QString> typingTag_;
};

}  // namespace skerrow::rich
