#pragma once

// What a pane changes of its note's metadata (pin, hidden flag, tags, kind, its own style and
// password): the list shows it at once and the note is saved. And the note kind picker, with the
// kind's recommended style offered. The note actions own one and hand it the window's host.

#include "main/note_actions.h"
#include "utils/app_api.h"

#include <memory>

#include <qcoro/qcorotask.h>

class QMenu;
class QWidget;

namespace skerrow {

struct NoteEntry;
enum class NoteKind : unsigned char;

class SKERROW_APP_API NoteMetaFollower {
public:
    using Change = NoteActions::PaneMetaChange;

    NoteMetaFollower(QWidget& page, NoteActions::Host& host);
    ~NoteMetaFollower();
    NoteMetaFollower(const NoteMetaFollower&) = delete;
    NoteMetaFollower& operator=(const NoteMetaFollower&) = delete;

    // The list follows at once and the note is saved, the current one by its metadata save.
    void followPaneMeta(std::shared_ptr<NoteEntry> note, Change change);
    // A kind chosen in a pane: followed, and the kind's style offered unless the kind picker
    // made the change.
    void followPaneKind(std::shared_ptr<NoteEntry> note, NoteKind kind);
    // A pane set or cleared its note's own style: its paper becomes the note's hint (none
    // without one) and the list's row is drawn again.
    void savePaperHint(std::shared_ptr<NoteEntry> note);
    // A note's own style as its stored document holds it: its paper colour becomes the note's
    // hint when it differs.
    void restorePaperHint(std::shared_ptr<NoteEntry> note);
    // The current note's kind from a menu over the middle of the page (the current kind
    // checked); none without a current note.
    QMenu* showKindPicker();
    // The current note's kind set and saved; nothing when it already has that kind.
    void changeCurrentKind(NoteKind kind);
    // The kind's recommended style offered; applied, it replaces the note's own style, is saved
    // with the note and becomes the note's paper hint.
    QCoro::Task<void> offerKindStyle(std::shared_ptr<NoteEntry> note, NoteKind kind);

private:
    QWidget& page_;
    NoteActions::Host& host_;
    // The kind picker's change is under way: the header's style offer stays out of it.
    bool pickingKind_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
