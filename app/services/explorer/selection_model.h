#pragma once

// The note list's multi-selection: the mode, the selected notes (by id) in the
// order they were added, the range anchor, the short flash of a range just added,
// and the click, long-press and drag gestures that change them. A removal that
// empties the set ends the mode. Every change is announced once to the listeners.

#include "services/explorer/filter_pipeline.h"
#include "utils/clock.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::explorer {

class SelectionModel {
public:
    using Listener = std::function<void()>;

    SelectionModel() = default;
    ~SelectionModel();
    SelectionModel(const SelectionModel&) = delete;
    SelectionModel& operator=(const SelectionModel&) = delete;

    bool isMultiSelectMode() const { return mode_; }
    const QList<NoteId>& selectedIds() const { return order_; }
    int selectedCount() const { return int(order_.size()); }
    bool isSelected(const NoteId& id) const { return set_.contains(id); }

    // An empty id (no vault note) is never selected.
    void enterMultiSelectMode(const NoteId& id);
    void exitMultiSelectMode();
    // Removes a selected note (the mode ends on an empty set), else adds it without switching the mode on.
    void toggleNoteSelection(const NoteId& id);
    void addNoteToSelection(const NoteId& id);
    void removeNoteFromSelection(const NoteId& id);
    void selectAllNotes(const EntryList& notes);
    // Flips the listed notes only; the others stay as they are.
    void invertSelection(const EntryList& notes);
    // Adds the notes carrying exactly that tag name; removes nothing.
    // The notes' tags named by names (the listed vault's).
    void selectNotesByTag(const QString& tag, const EntryList& notes, const TagNames& names);
    // The listed notes that are selected, in the list's order.
    EntryList selectedNotes(const EntryList& notes) const;

    const std::optional<NoteId>& anchor() const { return anchor_; }

    // Adds the displayed notes from anchor to target and flashes them for kFlashMs; the target
    // becomes the anchor. False (nothing changed) when either is not displayed.
    bool selectRange(const NoteId& anchor, const NoteId& target, const EntryList& displayed);
    // Shift with an arrow key: the selection becomes the displayed notes from anchor to target,
    // the mode on and the anchor kept. False (nothing changed) when either is not displayed.
    bool selectSpan(const NoteId& anchor, const NoteId& target, const EntryList& displayed);
    bool flashActive() const { return flashActive_; }
    bool isFlashing(const NoteId& id) const { return flashActive_ && flash_.contains(id); }
    static constexpr qint64 kFlashMs = 150;

    // A primary click with the modifiers held: true when the note is to be opened.
    bool click(const NoteId& id, bool ctrl, bool shift, const EntryList& displayed);
    // A long press: true when the context menu is to open instead (narrow window or mode on).
    bool longPress(const NoteId& id, bool wideWindow);

    // Drag selection while the mode is on: down on a row, the pointer entering rows, up.
    void pointerDown(const NoteId& id);
    void pointerEnter(const NoteId& id);
    void pointerUp();
    bool dragSelecting() const { return dragSelecting_; }

    int addListener(Listener listener);
    void removeListener(int id);

private:
    void add(const NoteId& id);
    bool remove(const NoteId& id);  // true when it was selected
    void changed();

    bool mode_ = false;
    QList<NoteId> order_;
    QSet<NoteId> set_;
    std::optional<NoteId> anchor_;
    QSet<NoteId> flash_;
    bool flashActive_ = false;
    Clock::TimerId flashTimer_ = 0;
    std::optional<NoteId> dragStart_;
    bool dragSelecting_ = false;
    bool dragRemoving_ = false;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace skerrow::explorer
