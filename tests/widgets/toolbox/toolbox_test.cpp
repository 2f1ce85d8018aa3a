// The toolbox's controller (open, tabs, links segment, introduction) and its outline tab
// (segments, level filter, collapse under the filter, the active row, task rows), and the
// drawer's closing by its button, Escape and a press beside the panel.

#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/outline_panel.h"
#include "widgets/toolbox/tabs/outline_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace skerrow;
using markdown::OutlineItem;
using markdown::OutlineTaskItem;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

QStringList rows(const OutlineTab& tab) {
    QStringList out;
    for (const OutlineRowInfo& r : tab.headingRows())
        out << r.text + (r.hasChildren ? QStringLiteral(">") : QString()) + (r.active ? QStringLiteral("*") : QString());
    return out;
}

// A click on a heading row's text, or on its fold arrow.
void clickHeading(OutlineTab& tab, int row, bool onArrow = false) {
    OutlineRowsView* list = tab.headingList();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const QPoint where = onArrow ? OutlineRowDelegate::arrowRect(r, tab.headingRows()[std::size_t(row)].depth,
                                                                 OutlineRowDelegate::kTabIndentStep)
                                       .center()
                                 : QPoint(r.right() - 20, r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
}

void clickTask(OutlineTab& tab, int row) {
    OutlineTaskRowsView* list = tab.taskList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
}

}  // namespace

TEST(ToolboxController, OpensClampsTogglesAndTellsItsListeners) {
    ToolboxController c;
    QSignalSpy spy(&c, &ToolboxController::changed);
    c.open(7);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.tabIndex(), 4);
    c.open(-1);
    EXPECT_EQ(c.tabIndex(), 0);
    c.switchTab(2);
    c.open();  // open again: the tab stays, the listeners hear it
    EXPECT_EQ(c.tabIndex(), 2);
    EXPECT_EQ(spy.count(), 4);
    c.switchTab(5);
    c.switchTab(2);
    EXPECT_EQ(spy.count(), 4);  // out of range and the current tab: nothing
    c.toggle();
    EXPECT_FALSE(c.isOpen());
    c.toggle();
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.tabIndex(), 2);  // reopened on the same tab
    c.markIntroShown();
    c.markIntroShown();
    EXPECT_EQ(spy.count(), 7);  // the introduction once
    c.openProperties();
    EXPECT_EQ(c.tabIndex(), 1);
    c.openLinks();
    EXPECT_EQ(c.tabIndex(), 2);
    EXPECT_EQ(c.linksSegment(), 0);
    const int before = spy.count();
    ToolboxController fresh;
    QSignalSpy quiet(&fresh, &ToolboxController::changed);
    fresh.initFromSettings(true, 9);
    EXPECT_EQ(fresh.tabIndex(), 4);
    EXPECT_TRUE(fresh.introShown());
    fresh.initFromSettings(false, -3);
    EXPECT_EQ(fresh.tabIndex(), 0);
    EXPECT_EQ(quiet.count(), 0);
    EXPECT_EQ(spy.count(), before);
}

TEST(ToolboxOutlineTab, FiltersLevelsCollapsesWhatItShowsAndListsTasks) {
    ScopedLocalization lang(QStringLiteral("en"));
    QList<int> heads;
    QStringList tasks;
    OutlineTab::Inputs in;
    // H1 a, H4 b, H1 c
    in.headings = {{1, "a", 0}, {4, "b", 4}, {1, "c", 11}};
    in.currentOffset = 6;  // inside b
    in.onHeadingTap = [&](int o) { heads << o; };
    in.onTaskTap = [&](const QString& t) { tasks << t; };
    in.tasks = {{"buy", true, 0}, {"call", false, 2}, {"send", true, 0}, {"read", false, 0}, {"plan", false, 1}};
    OutlineTab tab(in);
    tab.resize(380, 500);
    tab.show();
    settle();
    EXPECT_EQ(rows(tab), (QStringList{"a>", "b*", "c"}));
    EXPECT_EQ(tab.countText(), "3");
    // H1 - H3: b goes, a loses its arrow, and a (the last shown before the caret) is active.
    tab.setLevelFilter(3);
    EXPECT_EQ(rows(tab), (QStringList{"a*", "c"}));
    EXPECT_EQ(tab.countText(), "3");  // the chip counts every heading
    EXPECT_EQ(tab.levelButton()->accessibleName(), "Show Level: H1-3");
    // The menu's four levels; choosing one filters.
    QStringList labels;
    for (QAction* a : tab.levelMenu()->actions()) labels << a->text().trimmed();
    EXPECT_EQ(labels, (QStringList{"All Levels", "H1 - H2", "✓ H1 - H3", "H1 - H4"}));
    tab.levelMenu()->actions()[1]->trigger();  // H1 - H2
    settle();
    EXPECT_EQ(tab.levelFilter(), 2);
    tab.setHeadings({{3, "x", 0}, {4, "y", 4}});
    EXPECT_EQ(tab.emptyTitle(), "No Matching Headings");
    EXPECT_EQ(tab.countText(), "2");
    EXPECT_TRUE(tab.collapseButton());
    // Collapse All under a filter folds only the parents of the filtered tree.
    tab.setHeadings({{1, "a", 0}, {2, "b", 4}, {3, "c", 9}});
    tab.collapseButton()->click();
    settle();
    EXPECT_EQ(tab.collapsed(), QSet<int>{0});
    tab.setLevelFilter(0);
    clickHeading(tab, 0, true);
    settle();
    EXPECT_EQ(rows(tab), (QStringList{"a>", "b>*", "c"}));
    clickHeading(tab, 2);
    EXPECT_EQ(heads, QList<int>{9});
    // Tasks: done of all in the chip, a tap hands the text over, nothing is ticked.
    tab.segment(true)->click();
    settle();
    EXPECT_TRUE(tab.showTasks());
    EXPECT_EQ(tab.countText(), "2/5");
    ASSERT_EQ(tab.taskRows().size(), 5u);
    clickTask(tab, 1);
    EXPECT_EQ(tasks, QStringList{"call"});
    EXPECT_EQ(tab.taskList()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), "Done");
    tab.setTasks({});
    EXPECT_EQ(tab.emptyTitle(), "No Tasks");
    EXPECT_EQ(tab.countText(), "0/0");
    tab.segment(false)->click();
    settle();
    tab.setHeadings({});
    EXPECT_EQ(tab.emptyTitle(), "No Headings");
}

TEST(ToolboxDrawer, SlidesInAndClosesByButtonEscapeAndAPressBeside) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization lang(QString::fromLatin1(locale));
        QWidget host;
        host.resize(900, 600);
        ToolboxController c;
        ToolboxDrawer::Inputs in;
        in.controller = &c;
        in.note = std::make_shared<NoteEntry>(QStringLiteral("n.md.enc"), NoteMeta(QStringLiteral("N"), false, NoteKind::task, std::nullopt, {}),
                                              QString());
        ToolboxDrawer drawer(in, &host);
        drawer.place(QRect(0, 40, 900, 560));
        host.show();
        EXPECT_FALSE(drawer.isVisible());
        c.open(1);
        drawer.finishAnimation();
        settle();
        ASSERT_TRUE(drawer.isVisible());
        EXPECT_EQ(drawer.geometry(), QRect(0, 40, 900, 560));
        EXPECT_EQ(drawer.panel()->geometry(), QRect(900 - 380, 0, 380, 560));
        EXPECT_EQ(drawer.shownTab(), 1);
        ASSERT_TRUE(drawer.propertiesTab() && drawer.propertiesTab()->dueButton());  // a task note's due line
        EXPECT_TRUE(drawer.tabButton(3)->isEnabled());
        EXPECT_FALSE(drawer.tabButton(4)->isEnabled());
        // Every control has its name.
        for (QAbstractButton* b : drawer.findChildren<QAbstractButton*>())
            EXPECT_FALSE(b->accessibleName().trimmed().isEmpty()) << locale << " " << b->text().toStdString();
        EXPECT_FALSE(drawer.titleField()->accessibleName().isEmpty());
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        EXPECT_EQ(drawer.tabButton(0)->accessibleName(), zh ? QStringLiteral("大纲") : QStringLiteral("Outline"));
        drawer.tabButton(2)->click();
        EXPECT_EQ(c.tabIndex(), 2);
        EXPECT_EQ(drawer.shownTab(), 2);
        drawer.closeButton()->click();
        EXPECT_FALSE(c.isOpen());
        EXPECT_TRUE(drawer.isVisible());  // still sliding out
        drawer.finishAnimation();
        EXPECT_FALSE(drawer.isVisible());
        c.open();
        drawer.finishAnimation();
        QTest::keyClick(&drawer, Qt::Key_Escape);
        EXPECT_FALSE(c.isOpen());
        drawer.finishAnimation();
        c.open();
        drawer.finishAnimation();
        QTest::keyClick(&drawer, Qt::Key_Semicolon, Qt::ControlModifier);
        EXPECT_FALSE(c.isOpen());
        drawer.finishAnimation();
        c.open();
        drawer.finishAnimation();
        QTest::mouseClick(&drawer, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_FALSE(c.isOpen());
        drawer.finishAnimation();
        // Narrower than 500: the panel takes the whole width.
        drawer.place(QRect(0, 0, 450, 500));
        c.open();
        drawer.finishAnimation();
        EXPECT_EQ(drawer.panel()->geometry(), QRect(0, 0, 450, 500));
    }
}

TEST(ToolboxDrawer, BuildsATabOnlyWhenItFirstShows) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget host;
    host.resize(900, 600);
    ToolboxController c;
    ToolboxDrawer::Inputs in;
    in.controller = &c;
    in.note = std::make_shared<NoteEntry>(
        QStringLiteral("n.md.enc"), NoteMeta(QStringLiteral("N"), false, NoteKind::note, std::nullopt, {}), QString());
    ToolboxDrawer drawer(in, &host);
    drawer.place(QRect(0, 0, 900, 600));
    host.show();
    // Closed: no page at all, also when the pane hands over new data.
    drawer.setOutline({{1, "a", 0}}, {});
    drawer.setLinks({}, {});
    drawer.setNote(in.note);
    c.switchTab(2);
    for (int i = 0; i < ToolboxController::kTabs; ++i) EXPECT_FALSE(drawer.tabBuilt(i)) << i;
    EXPECT_EQ(drawer.shownTab(), -1);
    c.open();
    drawer.finishAnimation();
    EXPECT_TRUE(drawer.tabBuilt(2));
    EXPECT_FALSE(drawer.tabBuilt(0));
    EXPECT_FALSE(drawer.tabBuilt(1));
    c.switchTab(0);
    EXPECT_TRUE(drawer.tabBuilt(0));
    // What came while the outline was not built is what it shows.
    ASSERT_EQ(drawer.outlineTab()->headingRows().size(), 1u);
    EXPECT_EQ(drawer.outlineTab()->headingRows()[0].text, "a");
    EXPECT_FALSE(drawer.tabBuilt(3));
    EXPECT_FALSE(drawer.titleField());  // the properties page is not built yet
}

TEST(ToolboxDrawer, NarrowBelow500AndWideFrom500) {
    ScopedLocalization lang(QStringLiteral("en"));
    struct Case {
        int width;
        QRect panel;
        bool closeShown;
    };
    const Case cases[] = {{499, QRect(0, 0, 499, 400), true}, {500, QRect(120, 0, 380, 400), false}};
    for (const Case& k : cases) {
        QWidget host;
        host.resize(k.width, 400);
        ToolboxController c;
        ToolboxDrawer::Inputs in;
        in.controller = &c;
        ToolboxDrawer drawer(in, &host);
        drawer.place(QRect(0, 0, k.width, 400));
        host.show();
        c.open();
        drawer.finishAnimation();
        settle();
        EXPECT_EQ(drawer.panel()->geometry(), k.panel) << k.width;
        EXPECT_EQ(drawer.closeButton()->isVisible(), k.closeShown) << k.width;
    }
}

TEST(ToolboxSwipe, SixtyPixelsPastTheStartOfTheOutlineClose) {
    struct Step {
        double overscroll;
        bool outline, between, closes;
    };
    // One drag of 59 px does not close; the next counts from 0 again after a scroll start.
    ToolboxSwipe s;
    const Step drag[] = {{-30, true, false, false}, {-29, true, false, false}};
    for (const Step& st : drag) EXPECT_EQ(s.overscrolled(st.overscroll, st.outline, st.between), st.closes);
    EXPECT_DOUBLE_EQ(s.sum(), 59);
    s.scrollStarted();
    EXPECT_FALSE(s.overscrolled(-59, true, false));
    EXPECT_TRUE(s.overscrolled(-1, true, false));
    EXPECT_DOUBLE_EQ(s.sum(), 0);
    // Another tab, a tab change under way, or a scroll the other way start again.
    const Step resets[] = {{-50, false, false, false}, {-50, true, true, false}, {10, true, false, false}};
    for (const Step& st : resets) {
        EXPECT_FALSE(s.overscrolled(-50, true, false));
        EXPECT_EQ(s.overscrolled(st.overscroll, st.outline, st.between), st.closes);
        EXPECT_DOUBLE_EQ(s.sum(), 0);
        EXPECT_FALSE(s.overscrolled(-50, true, false));  // 50 from 0 again: not yet
        s.scrollStarted();
    }
}

TEST(ToolboxDrawer, PullingPastTheOutlinesTopCloses) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget host;
    host.resize(900, 600);
    ToolboxController c;
    ToolboxDrawer::Inputs in;
    in.controller = &c;
    ToolboxDrawer drawer(in, &host);
    drawer.place(QRect(0, 0, 900, 600));
    host.show();
    c.open(0);
    drawer.finishAnimation();
    settle();
    auto* area = drawer.outlineTab()->findChild<QAbstractScrollArea*>();
    ASSERT_TRUE(area);
    const auto pull = [&](int pixels, Qt::ScrollPhase phase) {
        QWheelEvent e(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(0, pixels),
                      QPoint(0, pixels * 3), Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(area->viewport(), &e);
    };
    pull(30, Qt::ScrollBegin);
    pull(29, Qt::ScrollUpdate);
    EXPECT_TRUE(c.isOpen());  // 59 px
    pull(20, Qt::ScrollBegin);
    pull(39, Qt::ScrollUpdate);
    EXPECT_TRUE(c.isOpen());  // a new drag counts from 0
    pull(1, Qt::ScrollUpdate);
    EXPECT_FALSE(c.isOpen());
}

TEST(ToolboxDrawer, ABlankTitleIsNotCommittedAndTheStoredOneShowsAgain) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget host;
    host.resize(900, 600);
    ToolboxController c;
    ToolboxDrawer::Inputs in;
    in.controller = &c;
    in.note = std::make_shared<NoteEntry>(QStringLiteral("n.md.enc"),
                                          NoteMeta(QStringLiteral("Kept"), false, NoteKind::note, std::nullopt, {}),
                                          QString());
    QStringList committed;
    in.properties.onTitleChanged = [&](const QString& t) { committed << t; };
    ToolboxDrawer drawer(in, &host);
    drawer.place(QRect(0, 0, 900, 600));
    host.show();
    c.open(ToolboxController::properties);
    drawer.finishAnimation();
    ASSERT_TRUE(drawer.titleField());
    const std::pair<QString, QStringList> cases[] = {{"   ", {}}, {"  New  ", {"New"}}, {"Kept", {"New"}}};
    for (const auto& [typed, expected] : cases) {
        drawer.titleField()->setText(typed);
        emit drawer.titleField()->editingFinished();
        EXPECT_EQ(committed, expected) << typed.toStdString();
    }
    drawer.titleField()->setText(QStringLiteral(" "));
    emit drawer.titleField()->editingFinished();
    EXPECT_EQ(drawer.titleField()->text(), "Kept");
}
