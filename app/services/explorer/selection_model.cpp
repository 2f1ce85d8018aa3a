#include "services/explorer/selection_model.h"

namespace skerrow::explorer {

SelectionModel::~SelectionModel() {
    if (flashTimer_) Clock::current().cancel(flashTimer_);
}

void SelectionModel::add(const QString& path) {
    if (set_.contains(path)) return;
    set_.insert(path);
    order_.push_back(path);
}

bool SelectionModel::remove(const QString& path) {
    if (!set_.remove(path)) return false;
    order_.removeOne(path);
    return true;
}

void SelectionModel::enterMultiSelectMode(const QString& path) {
    mode_ = true;
    add(path);
    changed();
}

void SelectionModel::exitMultiSelectMode() {
    mode_ = false;
    set_.clear();
    order_.clear();
    changed();
}

void SelectionModel::toggleNoteSelection(const QString& path) {
    if (remove(path)) {
        if (set_.isEmpty()) mode_ = false;
    } else {
        add(path);
    }
    changed();
}

void SelectionModel::addNoteToSelection(const QString& path) {
    mode_ = true;
    add(path);
    changed();
}

void SelectionModel::removeNoteFromSelection(const QString& path) {
    remove(path);
    if (set_.isEmpty()) mode_ = false;
    changed();
}

void SelectionModel::selectAllNotes(const EntryList& notes) {
    mode_ = true;
    for (const Entry& n : notes) add(n->file);
    changed();
}

void SelectionModel::invertSelection(const EntryList& notes) {
    mode_ = true;
    for (const Entry& n : notes)
        if (!remove(n->file)) add(n->file);
    if (set_.isEmpty()) mode_ = false;
    changed();
}

void SelectionModel::selectNotesByTag(const QString& tag, const EntryList& notes) {
    mode_ = true;
    for (const Entry& n : notes)
        if (entryTags(*n).contains(tag, Qt::CaseSensitive)) add(n->file);
    changed();
}

EntryList SelectionModel::selectedNotes(const EntryList& notes) const {
    EntryList out;
    for (const Entry& n : notes)
        if (set_.contains(n->file)) out.push_back(n);
    return out;
}

bool SelectionModel::selectRange(const QString& anchor, const QString& target, const EntryList& displayed) {
    if (displayed.empty()) return false;
    int a = -1, t = -1;
    for (int i = 0; i < int(displayed.size()); ++i) {
        if (displayed[i]->file == anchor && a < 0) a = i;
        if (displayed[i]->file == target && t < 0) t = i;
    }
    if (a < 0 || t < 0) return false;
    flash_.clear();
    for (int i = std::min(a, t); i <= std::max(a, t); ++i) {
        add(displayed[i]->file);
        flash_.insert(displayed[i]->file);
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

bool SelectionModel::click(const QString& path, bool ctrl, bool shift, const EntryList& displayed) {
    if (shift && anchor_ && mode_) {
        selectRange(*anchor_, path, displayed);
        return false;
    }
    if (ctrl) {
        anchor_ = path;
        if (set_.contains(path))
            removeNoteFromSelection(path);
        else
            addNoteToSelection(path);
        return false;
    }
    if (mode_) {
        anchor_ = path;
        toggleNoteSelection(path);
        return false;
    }
    return true;
}

bool SelectionModel::longPress(const QString& path, bool wideWindow) {
    if (wideWindow && !mode_) {
        anchor_ = path;
        enterMultiSelectMode(path);
        return false;
    }
    return true;
}

void SelectionModel::pointerDown(const QString& path) {
    if (mode_) dragStart_ = path;
}

void SelectionModel::pointerEnter(const QString& path) {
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
            remove(path);
            if (set_.isEmpty()) mode_ = false;
        } else {
            add(path);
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
