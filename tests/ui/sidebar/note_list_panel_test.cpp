#include "ui/sidebar/note_list_panel.h"

#include "config/s.h"
#include "ui/sidebar/note_list_model.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/enc_store.h"
#include "services/vault_session.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QImage>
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
    EXPECT_EQ(panel->filterButton()->text(), QStringLiteral("Filter (1) ▾"));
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
    EXPECT_EQ(panel->filterButton()->text(), QStringLiteral("Filter (2) ▾"));
    action(menu, "Clear all filters")->trigger();
    // The focus filter stays.
    EXPECT_EQ(engine.query().filters().focus, FocusFilter::today);
    EXPECT_EQ(panel->filterButton()->text(), QStringLiteral("Filter ▾"));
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

// The search row's buttons keep their whole texts side by side when the filter count makes
// the filter button's text longer, in a sidebar as narrow as the default one.
TEST_F(NoteListPanelTest, SearchRowButtonsNeverOverlapAsTheirTextsGrow) {
    panel->resize(380, 600);
    auto check = [&](const char* step) {
        QCoreApplication::processEvents();
        QToolButton* filter = panel->filterButton();
        QToolButton* sort = panel->sortButton();
        const QRect f = filter->geometry(), s = sort->geometry(), q = panel->searchField()->geometry();
        EXPECT_FALSE(f.intersects(s)) << step << ": " << filter->text().toStdString() << " overlaps " << sort->text().toStdString();
        EXPECT_FALSE(q.intersects(f)) << step;
        EXPECT_GE(f.width(), filter->fontMetrics().horizontalAdvance(filter->text())) << step;
        EXPECT_GE(s.width(), sort->fontMetrics().horizontalAdvance(sort->text())) << step;
        EXPECT_LE(s.right(), panel->width()) << step;
    };
    check("no filter");
    action(panel->filterMenu(), "Pinned Only")->trigger();
    check("one filter");
    action(panel->sortMenu(), "Title")->trigger();
    check("sorted by title");
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        panel->retranslate();
        check("Chinese");
    }
    panel->retranslate();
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
    panel->setCurrentPath(vault.path() + "/notes/" + garden + ".md.enc");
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
    panel->setCurrentPath(vault.path() + "/notes/" + todo + ".md.enc");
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
