#include "services/explorer/activity_selection.h"

namespace skerrow::explorer {

namespace {

// The shared step: the activity, the sidebar out, the chips hidden, the filter view left, then
// the dimension (true when it changed).
bool selectActivity(NavState& s, ActivityItem item) {
    s.activity = item;
    s.sidebarCollapsed = false;
    s.quickFilterExpanded = false;
    if (s.explorerSubView == ExplorerSubView::filter) s.explorerSubView = ExplorerSubView::main;
    return switchToDimension(s, dimensionFor(item));
}

}  // namespace

ActivityOutcome desktopActivityTap(NavState& s, ActivityItem item) {
    ActivityOutcome out;
    if (item == ActivityItem::graph) {
        out.openGraph = true;
        return out;
    }
    if (item == s.activity && s.dimension == dimensionFor(item)) s.sidebarCollapsed = !s.sidebarCollapsed;
    else selectActivity(s, item);
    out.save = true;
    return out;
}

ActivityOutcome narrowActivityTap(NavState& s, ActivityItem item) {
    ActivityOutcome out;
    if (item == ActivityItem::graph) {
        out.openGraph = true;
        return out;
    }
    const bool toolboxWasOpen = s.toolboxOpen;
    if (!s.sidebarCollapsed && s.activity == item) {
        s.sidebarCollapsed = true;
    } else {
        switch (item) {
        case ActivityItem::calendar:
        case ActivityItem::tags:
        case ActivityItem::topics: out.save = selectActivity(s, item); break;
        case ActivityItem::library:
            s.activity = item;
            s.sidebarCollapsed = false;
            s.quickFilterExpanded = false;
            if (s.explorerSubView == ExplorerSubView::filter) s.explorerSubView = ExplorerSubView::main;
            if (s.dimension != NavDimension::all) {
                s.dimension = NavDimension::all;
                const auto it = s.modeByDimension.find(NavDimension::all);
                s.listMode = it != s.modeByDimension.end() ? it->second : ListMode::titles;
            }
            break;
        case ActivityItem::more:
            s.activity = item;
            s.sidebarCollapsed = false;
            break;
        case ActivityItem::graph: break;
        }
    }
    if (toolboxWasOpen) {
        s.sidebarCollapsed = true;
        s.toolboxOpen = false;
        out.closeToolbox = true;
    }
    if (item == ActivityItem::library) out.save = true;
    return out;
}

ActivityOutcome jumpToLibraryTitlesList(NavState& s) {
    s.activity = ActivityItem::library;
    s.quickFilterExpanded = false;
    if (s.explorerSubView == ExplorerSubView::filter) s.explorerSubView = ExplorerSubView::main;
    s.dimension = NavDimension::all;
    s.listMode = ListMode::titles;
    s.modeByDimension[NavDimension::all] = ListMode::titles;
    s.sidebarCollapsed = false;
    ActivityOutcome out;
    out.save = true;
    return out;
}

void toggleFocusMode(FocusModeState& focus, NavState& s) {
    if (focus.on) {
        focus.on = false;
        if (focus.collapsedBeforeFocus) s.sidebarCollapsed = *focus.collapsedBeforeFocus;
        return;
    }
    focus.collapsedBeforeFocus = s.sidebarCollapsed;
    s.sidebarCollapsed = true;
    focus.on = true;
}

void collapseStripTap(FocusModeState& focus, NavState& s) {
    s.sidebarCollapsed = !s.sidebarCollapsed;
    if (focus.on && !s.sidebarCollapsed) focus.on = false;
}

std::optional<ActivityItem> drawnActivity(const NavState& s, bool narrow) {
    if (s.activity == ActivityItem::graph) return std::nullopt;
    if (s.activity == ActivityItem::more && !narrow) return std::nullopt;
    return s.activity;
}

}  // namespace skerrow::explorer
