#include "services/explorer/selection_model.h"

namespace skerrow::explorer {

SelectionModel::~SelectionModel() {
    if (flashTimer_) Clock::current().cancel(flashTimer_);
}

void SelectionModel::add(const NoteId& id) {
    if (id.isEmpty() || set_.contains(id)) return;
    set_.insert(id);
    order_.push_back(id);
}

bool SelectionModel::remove(const NoteId& id) {
    if (!set_.remove(id)) return false;
    order_.removeOne(id);
    return true;
}

void SelectionModel::enterMultiSelectMode(const NoteId& id) {
    mode_ = true;
    add(id);
    changed();
}

void SelectionModel::exitMultiSelectMode() {
    mode_ = false;
    set_.clear();
    order_.clear();
    changed();
}

void SelectionModel::toggleNoteSelection(const NoteId& id) {
    if (remove(id)) {
        if (set_.isEmpty()) mode_ = false;
    } else {
        add(id);
    }
    changed();
}

void SelectionModel::addNoteToSelection(const NoteId& id) {
    mode_ = true;
    add(id);
    changed();
}

void SelectionModel::removeNoteFromSelection(const NoteId& id) {
    remove(id);
    if (set_.isEmpty()) mode_ = false;
    changed();
}

void SelectionModel::selectAllNotes(const EntryList& notes) {
    mode_ = true;
    for (const Entry& n : notes) add(n->noteId());
    changed();
}

void SelectionModel::invertSelection(const EntryList& notes) {
    mode_ = true;
    for (const Entry& n : notes)
        if (!remove(n->noteId())) add(n->noteId());
    if (set_.isEmpty()) mode_ = false;
    changed();
}

void SelectionModel::selectNotesByTag(const QString& tag, const EntryList& notes, const TagNames& names) {
    mode_ = true;
    for (const Entry& n : notes)
        if (entryTags(*n, names).contains(tag, Qt::CaseSensitive)) add(n->noteId());
    changed();
}

EntryList SelectionModel::selectedNotes(const EntryList& notes) const {
    EntryList out;
    for (const Entry& n : notes)
        if (set_.contains(n->noteId())) out.push_back(n);
    return out;
}

bool SelectionModel::selectSpan(const NoteId& anchor, const NoteId& target, const EntryList& displayed) {
    if (anchor.isEmpty() || target.isEmpty()) return false;
    int a = -1, t = -1;
    for (int i = 0; i < int(displayed.size()); ++i) {
        if (displayed[i]->noteId() == anchor && a < 0) a = i;
        if (displayed[i]->noteId() == target && t < 0) t = i;
    }
    if (a < 0 || t < 0) return false;
    set_.clear();
    order_.clear();
    for (int i = std::min(a, t); i <= std::max(a, t); ++i) add(displayed[i]->noteId());
    mode_ = true;
    anchor_ = anchor;
    changed();
    return true;
}

bool SelectionModel::selectRange(const NoteId& anchor, const NoteId& target, const EntryList& displayed) {
    if (displayed.empty() || anchor.isEmpty() || target.isEmpty()) return false;
    int a = -1, t = -1;
    for (int i = 0; i < int(displayed.size()); ++i) {
        if (displayed[i]->noteId() == anchor && a < 0) a = i;
        if (displayed[i]->noteId() == target && t < 0) t = i;
    }
    if (a < 0 || t < 0) return false;
    flash_.clear();
    for (int i = std::min(a, t); i <= std::max(a, t); ++i) {
        const NoteId& id = displayed[i]->noteId();
        if (id.isEmpty()) continue;
        add(id);
        flash_.insert(id);
    }
    flashActive_ = true;
    anchor_ = target;
    if (flashTimer_) Clock::current().cancel(flashTimer_);
    flashTimer_ = Clock::current().schedule(kFlashMs, [this] {
        flashTimer_ = 0;
        flashActive_ = false;
        flash_.clear();
        changed();
    });
    changed();
    return true;
}

bool SelectionModel::click(const NoteId& id, bool ctrl, bool shift, const EntryList& displayed) {
    if (shift && anchor_ && mode_) {
        selectRange(*anchor_, id, displayed);
        return false;
    }
    if (ctrl) {
        anchor_ = id;
        if (set_.contains(id))
            removeNoteFromSelection(id);
        else
            addNoteToSelection(id);
        return false;
    }
    if (mode_) {
        anchor_ = id;
        toggleNoteSelection(id);
        return false;
    }
    return true;
}

bool SelectionModel::longPress(const NoteId& id, bool wideWindow) {
    if (wideWindow && !mode_) {
        anchor_ = id;
        enterMultiSelectMode(id);
        return false;
    }
    return true;
}

void SelectionModel::pointerDown(const NoteId& id) {
    if (mode_) dragStart_ = id;
}

void SelectionModel::pointerEnter(const NoteId& id) {
    if (!dragSelecting_ && dragStart_ && mode_) {
        dragSelecting_ = true;
        dragRemoving_ = set_.contains(*dragStart_);
        if (dragRemoving_)
            remove(*dragStart_);
        else
            add(*dragStart_);
        dragStart_.reset();
    }
    if (dragSelecting_ && mode_) {
        if (dragRemoving_) {
            remove(id);
            if (set_.isEmpty()) mode_ = false;
        } else {
            add(id);
        }
        changed();
    }
}

void SelectionModel::pointerUp() {
    dragStart_.reset();
    dragSelecting_ = false;
}

int SelectionModel::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void SelectionModel::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void SelectionModel::changed() {
    const auto copy = listeners_;
    for (const auto& [id, l] : copy) l();
}

}  // namespace skerrow::explorer
