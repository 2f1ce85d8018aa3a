#pragma once

// How the pane takes in a stored document that moved on under it (sync replaced the note's
// file, or the note service merged a save into such a file): the pane's edits still on their
// way are written first (the note service takes them onto the stored file), then the stored
// document is shown in place of the pane's, the caret and selection kept on their blocks.
// Typing that came while that ran is taken onto it as the pane's own change; a block changed
// differently on both sides keeps the pane's version and the stored document is kept as a
// conflict copy. The pane's older document is never handed on over the newer one. In source
// mode the note loads again once the pane's edits are written.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class PaneSaveChain;
struct NoteChange;
class VaultSession;

class SKERROW_APP_API PaneStoredFollower {
public:
    struct Surface {
        // The pane shows its vault note and may change it (loaded, not locked, not masked).
        std::function<bool()> editable;
        // The rich editor is shown and attached.
        std::function<bool()> rich;
        // The editor's draft (and the source field's) handed to the save chain now.
        std::function<void()> takePendingEdits;
        // The note loaded again (source mode).
        std::function<QCoro::Task<void>()> reload;
    };

    PaneStoredFollower(PaneState& state, PaneSaveChain& chain, Surface surface);
    ~PaneStoredFollower();
    PaneStoredFollower(const PaneStoredFollower&) = delete;
    PaneStoredFollower& operator=(const PaneStoredFollower&) = delete;

    // Listens to the pane's vault session (after each load: the pane may have a new one).
    void follow();
    // Takes the stored document in now (what a "synced" change of the pane's note starts).
    QCoro::Task<void> takeIn();

private:
    void changed(const NoteChange& change);
    QCoro::Task<void> takeInOnce();
    void unsubscribe();

    PaneState& state_;
    PaneSaveChain& chain_;
    Surface surface_;
    std::weak_ptr<VaultSession> session_;
    int subscription_ = 0;
    bool running_ = false;
    bool again_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
