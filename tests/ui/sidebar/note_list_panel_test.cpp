#include "ui/sidebar/panel/note_list_panel.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/sidebar/dimension_tabs.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/note_list_model.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include "widgets/common/theme_roles.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

class NoteListPanelTest : public ::testing::Test {
protected:
    NoteListPanelTest() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        garden = vault.add({.title = "Garden plans", .tags = {"home"}, .updatedMs = 5000});
        vault.add({.title = "Weekly review", .updatedMs = 4000});
        todo = vault.add({.title = "Errands", .kind = "task", .pinned = true, .updatedMs = 3000});
        vault.add({.title = "Secret garden", .hidden = true, .updatedMs = 2000});
        engine.attach(vault.sessionShared());
        run(engine.scan());
        panel = std::make_unique<NoteListPanel>(engine);
        panel->resize(360, 600);
        panel->show();
    }
    ~NoteListPanelTest() override {
        panel.reset();
        engine.detach();
        AppPaths::setAppDataDirOverride({});
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < panel->model()->rowCount(); ++i) out << panel->model()->at(i).title;
        return out;
    }
    QAction* action(QMenu* menu, const QString& text) const {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) return a;
            if (a->menu())
                if (QAction* inner = action(a->menu(), text)) return inner;
        }
        return nullptr;
    }

    test::TempDir settingsDir;
    TestVault vault;
    QString garden, todo;
    NoteListEngine engine;
    std::unique_ptr<NoteListPanel> panel;
};

QStringList unnamed(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QListView*>(w)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) out << w->objectName();
    }
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        if (m->accessibleName().isEmpty()) out << m->objectName();
        for (QAction* a : m->actions()) {
            if (!a->isSeparator() && a->text().trimmed().isEmpty()) out << QStringLiteral("action in ") + m->objectName();
            if (a->menu()) walk(a->menu());
        }
    };
    walk(root->findChild<QMenu*>(QStringLiteral("noteFilterMenu")));
    walk(root->findChild<QMenu*>(QStringLiteral("noteSortMenu")));
    return out;
}

}  // namespace

// Hidden notes stay out; pinned first, then the newest.
TEST_F(NoteListPanelTest, ShowsTheDisplayedListInTitlesOrder) {
    EXPECT_EQ(rows(), (QStringList{"Errands", "Garden plans", "Weekly review"}));
    EXPECT_EQ(panel->model()->index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Errands, pinned"));
}

// The list follows the search field 200 ms after the last key, not before.
TEST_F(NoteListPanelTest, TypedSearchFollowsAfterThePause) {
    ScopedManualClock clock;
    panel->searchField()->setFocus();
    QTest::keyClicks(panel->searchField(), QStringLiteral("GARD"));
    clock->advance(NoteListPanel::kSearchRefreshMs - 1);
    EXPECT_EQ(rows().size(), 3);
    clock->advance(1);
    EXPECT_EQ(rows(), QStringList{"Garden plans"});
    EXPECT_EQ(engine.query().query(), QStringLiteral("gard"));
    QTest::keyClick(panel->searchField(), Qt::Key_Backspace);
    clock->advance(NoteListPanel::kSearchRefreshMs);
    EXPECT_EQ(rows(), QStringList{"Garden plans"});
    panel->searchField()->clear();  // the clear button: at once
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(NoteListPanelTest, FilterMenuNarrowsCountsAndClears) {
    QMenu* menu = panel->filterMenu();
    action(menu, "Pinned Only")->trigger();
    EXPECT_EQ(rows(), QStringList{"Errands"});
    EXPECT_EQ(panel->filterBadge(), 1);
    EXPECT_EQ(panel->filterButton()->accessibleName(), QStringLiteral("Filter (1)"));
    action(menu, "Show Hidden")->trigger();
    action(menu, "Pinned Only")->trigger();
    EXPECT_EQ(rows(), (QStringList{"Errands", "Garden plans", "Weekly review", "Secret garden"}));
    action(menu, "Task")->trigger();
    EXPECT_EQ(rows(), QStringList{"Errands"});
    EXPECT_TRUE(action(menu, "Task")->isChecked());
    action(menu, "Task")->trigger();  // the chosen kind again: no kind filter
    EXPECT_TRUE(action(menu, "All Types")->isChecked());
    action(menu, "Journal")->trigger();
    EXPECT_EQ(rows(), QStringList{"Weekly review"});  // its title's words make it a journal
    action(menu, "Today")->trigger();
    EXPECT_EQ(panel->filterBadge(), 2);
    EXPECT_EQ(panel->filterButton()->accessibleName(), QStringLiteral("Filter (2)"));
    action(menu, "Clear all filters")->trigger();
    // The focus filter stays.
    EXPECT_EQ(engine.query().filters().focus, FocusFilter::today);
    EXPECT_EQ(panel->filterBadge(), 0);
    EXPECT_EQ(panel->filterButton()->accessibleName(), QStringLiteral("Filter"));
    EXPECT_TRUE(rows().isEmpty());  // nothing was written today by the manual times
    action(menu, "No focus")->trigger();
    EXPECT_EQ(rows().size(), 3);

    action(panel->sortMenu(), "Title")->trigger();
    EXPECT_EQ(rows(), (QStringList{"Errands", "Garden plans", "Weekly review"}));
    EXPECT_EQ(engine.query().sortBy(), NoteSortBy::title);
}

namespace {

// The colour of an icon's most opaque pixel.
QColor inkOf(const QIcon& icon) {
    const QImage img = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (const QColor c = img.pixelColor(x, y); c.alpha() > best.alpha()) best = c;
    return best;
}

}  // namespace

// Each sort entry carries its own icon; the current key's is in the primary colour and its label
// bold, and the sort button's icon is dim until a key other than "Modified time" is chosen.
TEST_F(NoteListPanelTest, SortEntriesShowTheirIconsAndTheCurrentKeyStandsOut) {
    const UiColors colors = UiColors::of(*panel);
    const QStringList labels{"Modified time", "Created time", "Title", "Reminder time", "File size"};
    QList<QImage> shapes;  // five different glyphs, none the fallback's twice
    for (const QString& label : labels) {
        QAction* a = action(panel->sortMenu(), label);
        ASSERT_TRUE(a) << label.toStdString();
        ASSERT_FALSE(a->icon().isNull()) << label.toStdString();
        const QImage shape = a->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_Alpha8);
        EXPECT_FALSE(shapes.contains(shape)) << label.toStdString();
        shapes << shape;
    }
    auto check = [&](const QString& current) {
        for (const QString& label : labels) {
            QAction* a = action(panel->sortMenu(), label);
            const bool isCurrent = label == current;
            EXPECT_EQ(a->isChecked(), isCurrent) << label.toStdString();
            EXPECT_EQ(a->font().weight() == QFont::DemiBold, isCurrent) << label.toStdString();
            EXPECT_EQ(inkOf(a->icon()).rgb(), (isCurrent ? colors.primary : colors.onSurface).rgb()) << label.toStdString();
        }
    };
    check("Modified time");
    const QColor dim = inkOf(panel->sortButton()->icon());
    EXPECT_LT(dim.alpha(), 160);
    action(panel->sortMenu(), "Title")->trigger();
    check("Title");
    EXPECT_EQ(inkOf(panel->sortButton()->icon()).rgb(), colors.primary.rgb());
    action(panel->sortMenu(), "Modified time")->trigger();
    EXPECT_EQ(inkOf(panel->sortButton()->icon()).alpha(), dim.alpha());
}

// Filter and Sort are 28 px icon buttons in the row of mode tabs, their labels in the
// tooltips and names; the search field has its row to itself. A tap on Filter opens the filter
// sub-view (its icon then in the accent colour) and a second one closes it; the number of active
// filter dimensions sits on its corner, painted only while above 0.
TEST_F(NoteListPanelTest, FilterAndSortAreIconButtonsBesideTheTabsAndFilterCarriesItsCountAsABadge) {
    QCoreApplication::processEvents();
    QToolButton* filter = panel->filterButton();
    QToolButton* sort = panel->sortButton();
    for (QToolButton* b : {filter, sort}) {
        EXPECT_EQ(b->size(), QSize(28, 28)) << b->objectName().toStdString();
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QRect tabs = panel->dimensionTabs()->geometry();
        EXPECT_TRUE(b->geometry().center().y() >= tabs.top() && b->geometry().center().y() <= tabs.bottom()) << b->objectName().toStdString();
        EXPECT_GT(b->x(), panel->dimensionTabs()->geometry().right());
    }
    EXPECT_FALSE(panel->searchField()->geometry().intersects(filter->geometry()));
    EXPECT_GT(panel->searchField()->width(), panel->width() - 40);
    EXPECT_EQ(filter->toolTip(), QStringLiteral("Filter"));
    EXPECT_EQ(sort->toolTip(), QStringLiteral("Sort"));
    EXPECT_EQ(sort->accessibleName(), QStringLiteral("Sort: Modified time"));

    const auto render = [&] {
        QImage img(filter->size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        filter->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    // Pixels of the badge's colour in the top-right corner.
    const QColor badge = UiColors::of(*panel).primary;
    const auto cornerInk = [&](const QImage& img) {
        int inked = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = img.width() - 8; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                inked += c.alpha() > 200 && std::abs(c.red() - badge.red()) + std::abs(c.green() - badge.green()) +
                                                    std::abs(c.blue() - badge.blue()) < 40;
            }
        return inked;
    };
    EXPECT_EQ(cornerInk(render()), 0);
    action(panel->filterMenu(), "Pinned Only")->trigger();
    action(panel->filterMenu(), "Task")->trigger();
    EXPECT_EQ(panel->filterBadge(), 2);
    EXPECT_GT(cornerInk(render()), 20);

    const QColor closed = inkOf(filter->icon());
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(engine.nav().explorerSubView, ExplorerSubView::filter);
    EXPECT_TRUE(panel->filterPanel()->isVisible());
    EXPECT_EQ(inkOf(filter->icon()).rgb(), UiColors::of(*panel).primary.rgb());
    EXPECT_NE(inkOf(filter->icon()).rgb(), closed.rgb());
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(engine.nav().explorerSubView, ExplorerSubView::main);
    EXPECT_FALSE(panel->filterPanel()->isVisible());

    ScopedLocalization zh(QStringLiteral("zh"));
    panel->retranslate();
    EXPECT_EQ(filter->toolTip(), QStringLiteral("筛选"));
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("筛选 (2)"));
    EXPECT_EQ(sort->toolTip(), QStringLiteral("排序"));
}

// The tabs of the current dimension switch the mode, which is remembered in "navPrefs".
TEST_F(NoteListPanelTest, ModeTabsSwitchAndRemember) {
    QToolButton* cards = panel->modeButton(ListMode::cardGrid);
    ASSERT_NE(cards, nullptr);
    EXPECT_TRUE(panel->modeButton(ListMode::titles)->isChecked());
    EXPECT_EQ(panel->modeButton(ListMode::calendar), nullptr);
    QTest::mouseClick(cards, Qt::LeftButton);
    EXPECT_EQ(engine.nav().listMode, ListMode::cardGrid);
    EXPECT_TRUE(cards->isChecked());
    ASSERT_TRUE(test::settle([&] { return QFile::exists(settingsDir.file("app_settings.json")); }));
    ASSERT_TRUE(test::settle([&] {
        const json::Object onDisk = json::parseUtf8(test::readFile(settingsDir.file("app_settings.json"))).as_object();
        const json::Object& prefs = onDisk.at("ui_editor").as_object().at("navPrefs").as_object();
        return prefs.at("viewPrefs").as_object().at("all").as_string() == "cardGrid";
    }));
    engine.switchToDimension(NavDimension::tags);
    EXPECT_EQ(panel->modeButton(ListMode::cardGrid), nullptr);  // the tags dimension offers no tabs
}

TEST_F(NoteListPanelTest, PinButtonTogglesTheCurrentNote) {
    EXPECT_FALSE(panel->pinButton()->isEnabled());  // no note open
    panel->setCurrentNote(NoteId(garden));
    EXPECT_EQ(panel->view()->currentIndex().row(), 1);
    ASSERT_TRUE(panel->pinButton()->isEnabled());
    EXPECT_EQ(panel->pinButton()->text(), QStringLiteral("Pin"));
    QTest::mouseClick(panel->pinButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settle([&] { return vault.store().findRecord(garden)->pinned && panel->pinButton()->isEnabled(); }));
    EXPECT_EQ(panel->pinButton()->text(), QStringLiteral("Unpin"));
    // A pin numbered here goes before one made elsewhere (no number); the selection follows.
    EXPECT_EQ(rows(), (QStringList{"Garden plans", "Errands", "Weekly review"}));
    EXPECT_EQ(panel->view()->currentIndex().row(), 0);
    QTest::mouseClick(panel->pinButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settle([&] { return !vault.store().findRecord(garden)->pinned && panel->pinButton()->isEnabled(); }));
    EXPECT_EQ(panel->pinButton()->text(), QStringLiteral("Pin"));
}

TEST_F(NoteListPanelTest, EveryControlIsNamedInBothLanguages) {
    panel->setCurrentNote(NoteId(todo));
    EXPECT_EQ(unnamed(panel.get()), QStringList());
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        panel->retranslate();
        EXPECT_EQ(unnamed(panel.get()), QStringList());
        EXPECT_EQ(panel->searchField()->accessibleName(), QStringLiteral("搜索笔记"));
        EXPECT_EQ(panel->pinButton()->text(), QStringLiteral("取消置顶"));
        // Under 480 px the tab shows its glyph alone; the label names it and stays the tooltip.
        EXPECT_EQ(panel->modeButton(ListMode::titles)->accessibleName(), QStringLiteral("标列"));
        EXPECT_EQ(panel->modeButton(ListMode::titles)->toolTip(), QStringLiteral("标列"));
        EXPECT_EQ(panel->findChildren<QToolButton*>(QStringLiteral("listMode_titles")).size(), 1);
    }
    panel->retranslate();
    EXPECT_EQ(panel->searchField()->accessibleName(), QStringLiteral("Search notes"));
}

// The embedding index's run: a named line under the search field in either language, gone at
// its end.
TEST_F(NoteListPanelTest, TheIndexingCountShowsUnderTheSearchFieldUntilItEnds) {
    QLabel* line = panel->indexProgress();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    engine.search().setIndexProgress(IndexProgress{12, 340});
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Indexing notes for semantic search: 12 / 340"));
    EXPECT_EQ(line->accessibleName(), line->text());
    EXPECT_LT(line->geometry().top() - panel->searchField()->geometry().bottom(), 12) << "right under the field";
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        panel->retranslate();
        EXPECT_EQ(line->text(), QStringLiteral("正在建立语义索引：12 / 340"));
        EXPECT_EQ(line->accessibleName(), line->text());
    }
    engine.search().setIndexProgress(IndexProgress{13, 340});
    EXPECT_EQ(line->text(), QStringLiteral("Indexing notes for semantic search: 13 / 340"));
    engine.search().setIndexProgress(std::nullopt);
    EXPECT_FALSE(line->isVisible());
}
