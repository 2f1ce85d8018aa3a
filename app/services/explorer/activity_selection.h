#pragma once

// How a tap on an activity moves the sidebar: the activity bar's tap (wide layout), the
// bottom bar's taps (narrow layout), the search banner's jump to the library's titles, focus
// mode and the collapse strip. Each changes the navigation state in one step and says what
// the page does next; nothing here is a widget.

#include "services/explorer/navigation_state.h"

#include <optional>

namespace skerrow::explorer {

struct ActivityOutcome {
    bool save = false;           // the navigation preferences are written
    bool openGraph = false;      // the note graph opens; nothing else changed
    bool closeToolbox = false;   // the toolbox was open and goes (narrow layout)
};

// The activity bar: graph opens the graph alone; a tap on the shown activity while its
// dimension shows flips the sidebar; any other tap selects. Saved in both cases.
ActivityOutcome desktopActivityTap(NavState& state, ActivityItem item);
// The bottom bar: a tap on the shown activity with the sidebar out collapses it; else the
// activity is selected (library also brings back the all dimension's remembered mode, more
// only shows its panel). An open toolbox closes and the sidebar ends collapsed.
ActivityOutcome narrowActivityTap(NavState& state, ActivityItem item);
// The library's titles list, the sidebar out, the quick chips hidden. Always saved.
ActivityOutcome jumpToLibraryTitlesList(NavState& state);

// Focus mode remembers the sidebar as it was when it began.
struct FocusModeState {
    bool on = false;
    std::optional<bool> collapsedBeforeFocus;
};
void toggleFocusMode(FocusModeState& focus, NavState& state);
// The collapse strip's tap: the sidebar flips; shown again, it ends focus mode.
void collapseStripTap(FocusModeState& focus, NavState& state);

// The item a bar draws selected: none for graph, and none for more outside the narrow layout.
std::optional<ActivityItem> drawnActivity(const NavState& state, bool narrow);

}  // namespace skerrow::explorer
