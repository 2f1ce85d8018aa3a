// The toolbox across runs: a pane's open or closed toolbox lands in the navigation preferences
// with its tab, and the next start reopens it on that tab after the first list scan.

#include "home_page_fixture.h"
#include "services/explorer/navigation_state.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

namespace {

std::optional<bool> storedOpen() {
    const std::optional<json::Object> r = explorer::NavPrefsStore::load();
    return r ? json::optBool(*r, "toolboxOpen") : std::nullopt;
}
std::optional<std::int64_t> storedTab() {
    const std::optional<json::Object> r = explorer::NavPrefsStore::load();
    return r ? json::optIntTruncating(*r, "toolboxTab") : std::nullopt;
}

}  // namespace

TEST_F(HomePageTest, TheToolboxIsRememberedOpenOnItsTabAndReopensAfterTheFirstScan) {
    const QString vault = folder(QStringLiteral("Box"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    {
        // A stored tab out of range starts panes on the last tab.
        json::Object prefs;
        prefs["toolboxTab"] = std::int64_t(9);
        prefs["toolboxOpen"] = true;
        run(explorer::NavPrefsStore::save(prefs));
    }
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    // Reopened once the first scan opened the note, on the stored tab clamped to 0..4.
    ASSERT_TRUE(waitUntil([&] { return home.pane()->toolbox()->isOpen(); }, 5000));
    EXPECT_EQ(home.pane()->toolboxTabIndex(), 4);
    EXPECT_FALSE(home.noteListEngine().nav().reopenToolboxPending);

    // A tab switch alone writes nothing; closing writes the flag and the tab.
    home.pane()->toolbox()->switchTab(1);
    EXPECT_EQ(home.pane()->toolboxTabIndex(), 1);
    home.pane()->toggleToolbox();
    EXPECT_FALSE(home.pane()->toolbox()->isOpen());
    EXPECT_FALSE(home.noteListEngine().nav().toolboxOpen);
    EXPECT_EQ(home.noteListEngine().nav().toolboxTab, 1);
    ASSERT_TRUE(waitUntil([&] { return storedOpen() == std::optional<bool>(false); }, 5000));
    EXPECT_EQ(storedTab(), std::optional<std::int64_t>(1));
    home.pane()->toggleToolbox();
    ASSERT_TRUE(waitUntil([&] { return storedOpen() == std::optional<bool>(true); }, 5000));
    EXPECT_EQ(storedTab(), std::optional<std::int64_t>(1));
    run(home.windowVault().session()->close());
}
