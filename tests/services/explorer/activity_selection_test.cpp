#include "services/explorer/activity_selection.h"

#include <gtest/gtest.h>

using namespace skerrow::explorer;

namespace {

using A = ActivityItem;
using D = NavDimension;

struct Start {
    A activity = A::library;
    D dimension = D::all;
    bool collapsed = false;
    bool filterView = false;
    bool toolbox = false;
};

NavState make(const Start& s) {
    NavState n;
    n.activity = s.activity;
    n.dimension = s.dimension;
    n.listMode = defaultModeFor(s.dimension);
    n.sidebarCollapsed = s.collapsed;
    n.explorerSubView = s.filterView ? ExplorerSubView::filter : ExplorerSubView::main;
    n.toolboxOpen = s.toolbox;
    n.quickFilterExpanded = true;
    return n;
}

struct Expect {
    A activity;
    D dimension;
    bool collapsed;
    bool quickChips;
    bool filterView;
    bool save;
};

}  // namespace

TEST(ActivitySelectionTest, DesktopTapsFollowTheRules) {
    struct Case {
        const char* what;
        Start start;
        A tap;
        Expect expect;
    };
    const Case cases[] = {
        // The shown activity with its dimension: the sidebar flips, the chips stay.
        {"library shown, tap library", {A::library, D::all, false}, A::library, {A::library, D::all, true, true, false, true}},
        {"library collapsed, tap library", {A::library, D::all, true}, A::library, {A::library, D::all, false, true, false, true}},
        // The shown activity with another dimension: it is selected again.
        {"library over tags, tap library", {A::library, D::tags, false}, A::library, {A::library, D::all, false, false, false, true}},
        {"library in filter, tap tags", {A::library, D::all, false, true}, A::tags, {A::tags, D::tags, false, false, false, true}},
        {"collapsed, tap calendar", {A::library, D::all, true}, A::calendar, {A::calendar, D::time, false, false, false, true}},
        {"topics, tap topics", {A::topics, D::topics, false}, A::topics, {A::topics, D::topics, true, true, false, true}},
        // Graph changes nothing and saves nothing.
        {"tap graph", {A::tags, D::tags, false, true}, A::graph, {A::tags, D::tags, false, true, true, false}},
    };
    for (const Case& c : cases) {
        NavState s = make(c.start);
        const ActivityOutcome out = desktopActivityTap(s, c.tap);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.activity, c.expect.activity);
        EXPECT_EQ(s.dimension, c.expect.dimension);
        EXPECT_EQ(s.sidebarCollapsed, c.expect.collapsed);
        EXPECT_EQ(s.quickFilterExpanded, c.expect.quickChips);
        EXPECT_EQ(s.explorerSubView == ExplorerSubView::filter, c.expect.filterView);
        EXPECT_EQ(out.save, c.expect.save);
        EXPECT_EQ(out.openGraph, c.tap == A::graph);
        EXPECT_FALSE(out.closeToolbox);
    }
}

TEST(ActivitySelectionTest, NarrowTapsFollowTheRules) {
    struct Case {
        const char* what;
        Start start;
        A tap;
        Expect expect;
        bool closeToolbox;
    };
    const Case cases[] = {
        // The shown activity collapses whatever the dimension is.
        {"tags shown over all, tap tags", {A::tags, D::all, false}, A::tags, {A::tags, D::all, true, true, false, false}, false},
        // Collapsed: a tap always selects (chips hidden, filter view left).
        {"tags collapsed, tap tags", {A::tags, D::tags, true, true}, A::tags, {A::tags, D::tags, false, false, false, false}, false},
        // A toolbox open: the activity is selected, the sidebar ends collapsed and the toolbox goes.
        {"toolbox open, tap tags", {A::library, D::all, true, false, true}, A::tags, {A::tags, D::tags, true, false, false, true}, true},
        // Calendar onto the time dimension already shown: nothing saved; library saves.
        {"time shown, tap calendar", {A::library, D::time, true}, A::calendar, {A::calendar, D::time, false, false, false, false}, false},
        {"all shown, tap library", {A::tags, D::all, true}, A::library, {A::library, D::all, false, false, false, true}, false},
        {"library shown, tap library", {A::library, D::all, false}, A::library, {A::library, D::all, true, true, false, true}, false},
        {"tags, tap library", {A::tags, D::tags, false, true}, A::library, {A::library, D::all, false, false, false, true}, false},
        // More shows its panel and leaves the chips, the sub-view and the dimension.
        {"tap more", {A::tags, D::tags, true, true}, A::more, {A::more, D::tags, false, true, true, false}, false},
        {"more shown, tap more", {A::more, D::all, false}, A::more, {A::more, D::all, true, true, false, false}, false},
    };
    for (const Case& c : cases) {
        NavState s = make(c.start);
        const ActivityOutcome out = narrowActivityTap(s, c.tap);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.activity, c.expect.activity);
        EXPECT_EQ(s.dimension, c.expect.dimension);
        EXPECT_EQ(s.sidebarCollapsed, c.expect.collapsed);
        EXPECT_EQ(s.quickFilterExpanded, c.expect.quickChips);
        EXPECT_EQ(s.explorerSubView == ExplorerSubView::filter, c.expect.filterView);
        EXPECT_EQ(out.save, c.expect.save);
        EXPECT_EQ(out.closeToolbox, c.closeToolbox);
        EXPECT_FALSE(s.toolboxOpen);
    }
}

TEST(ActivitySelectionTest, ASecondNarrowTapAfterTheToolboxClosedExpandsTheSidebar) {
    NavState s = make({A::library, D::all, true, false, true});
    narrowActivityTap(s, A::tags);
    ASSERT_TRUE(s.sidebarCollapsed);
    narrowActivityTap(s, A::tags);
    EXPECT_FALSE(s.sidebarCollapsed);
    EXPECT_EQ(s.activity, A::tags);
}

TEST(ActivitySelectionTest, NarrowLibraryBringsBackTheRememberedModeOfAll) {
    NavState s = make({A::tags, D::tags, false});
    s.modeByDimension[D::all] = ListMode::cardGrid;
    narrowActivityTap(s, A::library);
    EXPECT_EQ(s.listMode, ListMode::cardGrid);
    NavState fresh = make({A::tags, D::tags, false});
    narrowActivityTap(fresh, A::library);
    EXPECT_EQ(fresh.listMode, ListMode::titles);
}

TEST(ActivitySelectionTest, JumpToLibraryLandsInTheTitlesListAndRemembersIt) {
    NavState s = make({A::tags, D::tags, true, true});
    s.modeByDimension[D::all] = ListMode::cardGrid;
    const ActivityOutcome out = jumpToLibraryTitlesList(s);
    EXPECT_TRUE(out.save);
    EXPECT_EQ(s.activity, A::library);
    EXPECT_EQ(s.dimension, D::all);
    EXPECT_EQ(s.listMode, ListMode::titles);
    EXPECT_EQ(s.modeByDimension[D::all], ListMode::titles);
    EXPECT_FALSE(s.sidebarCollapsed);
    EXPECT_FALSE(s.quickFilterExpanded);
    EXPECT_EQ(s.explorerSubView, ExplorerSubView::main);
}

TEST(ActivitySelectionTest, FocusModeAndTheCollapseStrip) {
    // On with the sidebar out collapses it; off gives it back.
    NavState s;
    FocusModeState f;
    toggleFocusMode(f, s);
    EXPECT_TRUE(f.on);
    EXPECT_TRUE(s.sidebarCollapsed);
    toggleFocusMode(f, s);
    EXPECT_FALSE(f.on);
    EXPECT_FALSE(s.sidebarCollapsed);

    // On and off with the sidebar already collapsed leaves it collapsed.
    s.sidebarCollapsed = true;
    toggleFocusMode(f, s);
    toggleFocusMode(f, s);
    EXPECT_TRUE(s.sidebarCollapsed);

    // The strip showing the sidebar ends focus mode; a later switch-on remembers afresh.
    toggleFocusMode(f, s);
    collapseStripTap(f, s);
    EXPECT_FALSE(f.on);
    EXPECT_FALSE(s.sidebarCollapsed);
    toggleFocusMode(f, s);
    EXPECT_EQ(f.collapsedBeforeFocus, false);
    toggleFocusMode(f, s);
    EXPECT_FALSE(s.sidebarCollapsed);

    // The strip hiding the sidebar leaves focus mode alone.
    FocusModeState off;
    NavState shown;
    collapseStripTap(off, shown);
    EXPECT_TRUE(shown.sidebarCollapsed);
    EXPECT_FALSE(off.on);
}

TEST(ActivitySelectionTest, NoBarDrawsGraphAndOnlyTheNarrowBarDrawsMore) {
    NavState s;
    s.activity = A::more;
    EXPECT_EQ(drawnActivity(s, false), std::nullopt);
    EXPECT_EQ(drawnActivity(s, true), A::more);
    s.activity = A::graph;
    EXPECT_EQ(drawnActivity(s, true), std::nullopt);
    s.activity = A::tags;
    EXPECT_EQ(drawnActivity(s, false), A::tags);
}
