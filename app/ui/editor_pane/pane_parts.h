#pragma once

// The editor pane's own state, by what it is for: the title and its edit, what the pane shows in
// place of the note, the chrome around the page, the Markdown source field's drafts and the look
// it last drew. The pane holds one of each; each is built, changed and read by the pane's code
// for that part alone.

#include "config/app_settings.h"
#include "markdown/source_blocks.h"
#include "utils/clock.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace skerrow {

class BacklinksPanel;
class EditorHeader;
class MiniHeaderBar;
class PaneStatusRow;
class PaneToolbar;
class PasswordForm;

// The title field (the classic header's row, the focus-mode chip) and its edit in progress.
struct PaneTitleEdit {
    QLineEdit* field = nullptr;
    QWidget* row = nullptr;
    QWidget* floating = nullptr;
    // The title when the current edit of the field began; none while it is not being edited.
    std::optional<QString> before;
    bool committing = false;
    // The classic bar shows its title's edit form (a tap or the keyboard reached the field).
    bool editing = false;
};

// What the pane shows: the note, a spinner, a message (unreadable), or the password form of a
// locked note, and whether the note has loaded.
struct PaneShown {
    QStackedWidget* stack = nullptr;
    QWidget* spinner = nullptr;
    QLabel* message = nullptr;
    QWidget* lockPage = nullptr;
    QPointer<PasswordForm> lockForm;
    bool loaded = false;
    bool locked = false;
    bool unreadable = false;
};

// The areas around the page (toolbar, status row, links strip, headers), built once.
struct PaneChrome {
    PaneToolbar* toolbar = nullptr;
    PaneStatusRow* statusRow = nullptr;
    BacklinksPanel* links = nullptr;
    EditorHeader* header = nullptr;
    QToolButton* backlinkCount = nullptr;
    MiniHeaderBar* miniHeader = nullptr;
    QWidget* richHolder = nullptr;
};

// The mode the note is shown in and the Markdown source field's drafts.
struct PaneSourceState {
    // The mode the note is shown in (the settings may already name the other one).
    bool shownRich = true;
    bool switchingMode = false;
    // A vault note in source mode: the blocks its text was shown from (none: read-only).
    std::optional<markdown::SourceBase> base;
    bool draftPending = false;
    bool filling = false;  // the field takes the stored text, not an edit
    Timer draftTimer;
};

// The settings the pane changed for itself, and the looks it last drew.
struct PaneLookState {
    std::optional<AppSettings> local;
    // The look the pane's chrome and the rich editor were last drawn with.
    std::optional<AppSettings> drawn;
    std::optional<AppSettings> rich;
};

}  // namespace skerrow
