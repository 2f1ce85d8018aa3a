// The toolbox (its owner, PaneToolbox, through the pane and on its own): seeded from the settings,
// only changes of its open flag reported to the owner, and nothing opened outside an unlocked rich page.

#include "config/s.h"
#include "pane_fixture.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <utility>
#include <vector>

namespace skerrow::test {
namespace {

struct ToolboxHost final : PaneHost {
    std::vector<std::pair<bool, int>> reports;
    void noteChanged() override {}
    void toolboxOpenChanged(bool open, int tab) override { reports.emplace_back(open, tab); }
};

class PaneToolboxTest : public EditorPaneTest {
protected:
    std::unique_ptr<EditorPane> paneOn(const QString& mode, qint64 lastTab = 0) {
        settings_ = AppSettings().copyWith({.previewMode = mode, .editorLayoutMode = QStringLiteral("modern")});
        settings_.toolboxLastTab = lastTab;
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &owner;
        in.settings = [this] { return settings_; };
        auto pane = std::make_unique<EditorPane>(noteWith(QStringLiteral("Box"), {QStringLiteral("text")}), in);
        pane->resize(900, 600);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    AppSettings settings_;
    ToolboxHost owner;
};

TEST_F(PaneToolboxTest, StartsOnTheStoredTabClampedAndReportsOnlyOpenFlagChanges) {
    const std::pair<qint64, int> seeds[] = {{9, 4}, {-3, 0}, {2, 2}};
    for (const auto& [stored, tab] : seeds) {
        auto pane = paneOn(QStringLiteral("wysiwyg"), stored);
        EXPECT_EQ(pane->toolboxTabIndex(), tab) << stored;
        EXPECT_FALSE(pane->toolbox()->isOpen());
    }
    owner.reports.clear();
    auto pane = paneOn(QStringLiteral("wysiwyg"), 1);
    pane->openToolbox();
    pane->openToolbox();            // already open: nothing
    pane->toolbox()->open();        // told again, but the flag did not change
    pane->toolbox()->switchTab(3);  // a tab alone is not reported
    pane->toggleToolbox();
    pane->toolboxDrawer()->finishAnimation();
    pane->openToolboxProperties();
    EXPECT_EQ(owner.reports, (std::vector<std::pair<bool, int>>{{true, 1}, {false, 3}, {true, 1}}));
    EXPECT_TRUE(pane->toolboxDrawer()->isVisible());
}

TEST_F(PaneToolboxTest, SourceModeOpensNothing) {
    auto pane = paneOn(QStringLiteral("markdown"));
    pane->openToolbox();
    pane->openToolboxProperties();
    pane->toggleToolbox();
    pane->showBacklinks();
    EXPECT_FALSE(pane->toolbox()->isOpen());
    EXPECT_TRUE(owner.reports.empty());
    for (int tab = 0; tab < ToolboxController::kTabs; ++tab) EXPECT_FALSE(pane->toolboxDrawer()->tabBuilt(tab));
}

}  // namespace
}  // namespace skerrow::test

namespace skerrow::test {
namespace {

// The restore after a restart comes before the pane has its width: it opens once placed wide.
TEST_F(PaneToolboxTest, ARestoreBeforeThePaneIsLaidOutOpensOncePlaced) {
    auto pane = paneOn(QStringLiteral("wysiwyg"));
    pane->resize(400, 600);
    drain(10);
    pane->openToolbox();
    drain(10);
    EXPECT_FALSE(pane->toolbox()->isOpen());
    pane->resize(900, 600);
    drain(10);
    EXPECT_TRUE(pane->toolbox()->isOpen());
    EXPECT_EQ(owner.reports, (std::vector<std::pair<bool, int>>{{true, 0}}));
    // Hidden (a page not shown yet): it opens when the pane shows, with no change of size.
    pane->toggleToolbox();
    pane->toolboxDrawer()->finishAnimation();
    pane->hide();
    pane->openToolbox();
    drain(10);
    EXPECT_FALSE(pane->toolbox()->isOpen());
    pane->show();
    drain(10);
    EXPECT_TRUE(pane->toolbox()->isOpen());
}

}  // namespace
}  // namespace skerrow::test

namespace skerrow::test {
namespace {

// The owner on its own, over a bare page: a locked note or the source mode opens nothing by any
// door, and an open flag goes out to the owner once.
TEST(PaneToolboxOwner, OnlyAnUnlockedRichPageOpensIt) {
    S::load(QLocale(QStringLiteral("en")));
    struct Case {
        const char* name;
        const char* mode;
        bool locked;
        bool opens;
    };
    const Case cases[] = {
        {"rich page", "wysiwyg", false, true},
        {"locked note", "wysiwyg", true, false},
        {"source mode", "markdown", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolboxHost host;
        PaneState state;
        state.note = std::make_shared<NoteEntry>(QStringLiteral("/tmp/loose/Box.md"),
                                                 NoteMeta(QStringLiteral("Box"), false, NoteKind::note, 0, {}), QString());
        state.host = &host;
        const QString mode = QString::fromLatin1(c.mode);
        state.settings = [mode] { return AppSettings().copyWith({.previewMode = mode}); };
        QWidget page;
        page.resize(900, 600);
        page.show();
        PaneToolbox toolbox(state, PaneToolbox::Surface{&page, [&c] { return c.locked; }, [&page] { return page.rect(); }});
        toolbox.install();
        toolbox.open();
        toolbox.openProperties();
        toolbox.openLinks();
        drain(10);
        EXPECT_EQ(toolbox.controller()->isOpen(), c.opens);
        if (!c.opens) {
            toolbox.toggle();
            EXPECT_FALSE(toolbox.controller()->isOpen());
        }
        EXPECT_EQ(host.reports.size(), toolbox.controller()->isOpen() ? 1u : 0u);
    }
}

}  // namespace
}  // namespace skerrow::test
