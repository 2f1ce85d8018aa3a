#pragma once

// When the pane offers the note history a snapshot of the last rich-mode draft: Ctrl+S
// ("manual"), a periodic checkpoint while the content changed ("periodic"), the source field
// losing the focus ("focusLoss"), a switch to another note ("beforeSwitch", for the old
// note) and the pane's end ("exit"). A stored snapshot clears the dirty flag only when no
// newer draft came meanwhile, so a snapshot that completes after a switch never marks the
// next note's edits as kept.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SKERROW_APP_API PaneHistory {
public:
    static constexpr qint64 kCheckpointIntervalMs = 5 * 60 * 1000;

    explicit PaneHistory(PaneState& state);
    ~PaneHistory();

    // Every accepted draft: the snapshot content; dirty when it changed the document.
    void noteDraft(std::shared_ptr<const json::Object> draftMap, bool changed = true);
    // Run before the last draft map or the dirty flag is read: drafts still being parsed
    // reach the history first.
    std::function<void()> beforeRead = [] {};
    // A restore: dirty without a new draft map.
    void markDirty() { dirty_ = true; }
    bool isDirty() const {
        beforeRead();
        return dirty_;
    }
    const json::Object* lastDraftMap() const {
        beforeRead();
        return lastDraftMap_.get();
    }

    // Takes what it needs before its first wait. True when a snapshot was stored. Of the note
    // shown, or of ofNote (the note a switch leaves).
    QCoro::Task<bool> saveSnapshot(QString trigger, bool isManualSave = false,
                                   std::shared_ptr<NoteEntry> ofNote = nullptr);
    // The periodic checkpoint (an interval of 0 or less starts none).
    void startPeriodic(qint64 intervalMs = kCheckpointIntervalMs);
    void stopPeriodic() { periodic_.stop(); }
    // A switch: the old note's draft map and dirty flag are forgotten.
    void clearForSwitch();

private:
    PaneState& state_;
    std::shared_ptr<const json::Object> lastDraftMap_;  // shared with the draft
    bool dirty_ = false;
    quint64 draftSeq_ = 0;
    Timer periodic_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
