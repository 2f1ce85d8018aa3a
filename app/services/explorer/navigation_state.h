#pragma once

// Where the sidebar stands: activity, navigation dimension, list mode per
// dimension, sub-views, panel flags and the group expansion map, and the
// "navPrefs" record that carries the remembered part across starts (in the
// "ui_editor" section of the settings file).

#include "services/explorer/explorer_types.h"
#include "utils/json.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

struct NavState {
    NavDimension dimension = NavDimension::all;
    ListMode listMode = ListMode::titles;
    std::map<NavDimension, ListMode> modeByDimension;
    ActivityItem activity = ActivityItem::library;
    ExplorerSubView explorerSubView = ExplorerSubView::main;
    TagSubView tagSubView = TagSubView::hierarchy;
    std::map<QString, bool> expanded;  // group key -> open (date tree and other grouped lists); not saved

    bool quickFilterExpanded = true;
    bool focusStackCollapsed = true;
    bool focusStackCollapsedSet = false;
    bool welcomeVisible = false;
    std::optional<QString> lastWelcomePanelDate;  // local "yyyy-MM-dd"
    bool sidebarCollapsed = false;
    double sidebarWidth = 380;
    bool searchBarHidden = false;
    bool toolboxOpen = false;
    int toolboxTab = 0;  // the active editor's toolbox tab, else the settings' last tab
    // Consumed by the scan and the toolbox hint.
    bool sidebarStateRestored = false;
    bool reopenToolboxPending = false;
    bool toolboxSwipeHintPending = false;
};

ListMode defaultModeFor(NavDimension dimension);
// The modes offered as tabs (none for tags).
std::vector<ListMode> allowedModesFor(NavDimension dimension);
// The dimension an activity leads to (graph and more: all).
NavDimension dimensionFor(ActivityItem activity);
// Label of a list mode in the current language ("Titles" / "标列").
QString listModeLabel(ListMode mode);

// Switching: false (and nothing changed) when already there; the caller saves on true.
bool switchToDimension(NavState& state, NavDimension dimension);
bool switchToListMode(NavState& state, ListMode mode);

// The "navPrefs" record in its key order.
json::Object navPrefsRecord(const NavState& state);

struct RestoreContext {
    bool welcomePanelEnabled = true;
    QString today;  // local "yyyy-MM-dd"
};
struct RestoreResult {
    bool save = false;               // the welcome panel opened today: save at once
    bool startCrossDayCheck = false;
    bool startWelcomeAutoCollapse = false;
    std::optional<qint64> toolboxLastTab;  // to store in the settings
};
// Restores from a record; a value of an unexpected type ends the restoring at its key, and
// what was restored before it stays.
RestoreResult restoreNavPrefs(NavState& state, const json::Object& record, const RestoreContext& context);

// Reads and writes the record through the settings service ("ui_editor"/"navPrefs").
class NavPrefsStore {
public:
    // Nothing when the file, section or record is absent or unreadable.
    static std::optional<json::Object> load();
    // Failures are logged, never raised.
    static QCoro::Task<void> save(json::Object record);
};

}  // namespace skerrow::explorer
