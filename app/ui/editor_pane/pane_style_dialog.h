#pragma once

// The editor style dialog over the open note: a global pick is drawn in the pane at once and
// saved once the controls rest (at the latest when the dialog closes); the kind theme and the
// note's own style go to the pane's page style writes, the note's only while it is still open.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/editor/editor_style_dialog.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class SKERROW_APP_API PaneStyleDialog {
public:
    struct Surface {
        QWidget* pane = nullptr;  // the dialog's parent
        std::function<void(const AppSettings&)> preview;  // drawn in the pane, not saved
        std::function<void(const AppSettings&)> save;     // the pane's settings change
        std::function<void(NoteKind, const std::optional<NoteStyleOverride>&)> kindTheme;
        std::function<void(const NoteStyleOverride&)> noteStyle;
    };

    PaneStyleDialog(PaneState& state, Surface surface);
    ~PaneStyleDialog();
    PaneStyleDialog(const PaneStyleDialog&) = delete;
    PaneStyleDialog& operator=(const PaneStyleDialog&) = delete;

    // Opens on the next turn (the editor lets go of the keyboard first) and ends once it closes.
    QCoro::Task<void> open(StyleScope initialScope);

private:
    PaneState& state_;
    Surface surface_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
