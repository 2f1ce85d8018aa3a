#include "ui/graph/graph_page.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/views/tag_graph_view.h"
#include "ui/graph/graph_info_card.h"
#include "ui/graph/graph_minimap.h"
#include "ui/graph/graph_page_panels.h"
#include "utils/clock.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace skerrow;

namespace {

using Notes = std::vector<GraphNoteInput>;

void turn() { QCoreApplication::processEvents(); }

// Hub links a, b and c; b and c link each other; d is alone. Hub and a carry "work", b its child
// "proj"; c and d carry no tag.
Notes vaultNotes() {
    return {GraphNoteInput{"hub", "Hub", 0, {"work"}, {}}, GraphNoteInput{"a", "Alpha plan", 1709769600000, {"work", "x", "y", "z"}, "Ann"},
            GraphNoteInput{"b", "Beta plan", 0, {"proj"}, {}}, GraphNoteInput{"c", "Gamma", 0, {}, {}},
            GraphNoteInput{"d", "Delta plan", 0, {}, {}}};
}

GraphLinkTable vaultLinks() {
    GraphLinkTable t;
    t.links = {{"hub", {"a", "b", "c"}}, {"b", {"c"}}, {"c", {"b"}}};
    return t;
}

class GraphPageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tags.tags = {{"work", "work"}, {"proj", "proj"}};
        tags.parents = {{"proj", {"work"}}};
        host.resize(1000, 700);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    GraphPage* open(std::optional<QString> current = QString("hub"), std::function<QCoro::Task<void>()> rebuild = {}) {
        GraphPageSources s{&links, nullptr, &tags, nullptr, &events, std::move(rebuild), {}};
        page = openGraphPage(&host, [] { return vaultNotes(); }, std::move(current),
                             [this](const QString& id) { opened << id; }, s);
        turn();
        return page;
    }
    void settle() {
        for (int i = 0; i < 400 && page->view()->isAnimating(); ++i) clock->advance(16);
        clock->advance(400);
    }
    void TearDown() override {
        if (page) page->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPoint centreOf(const QString& id) { return page->view()->nodeViewCentre(*page->view()->graphData()->getNode(id)).toPoint(); }

    ScopedLocalization en{QStringLiteral("en_US")};
    ScopedManualClock clock;
    GraphLinkTable links = vaultLinks();
    GraphTagTable tags;
    DerivedIndexEvents events;
    QWidget host;
    QPointer<GraphPage> page;
    QStringList opened;
};

}  // namespace

TEST_F(GraphPageFixture, HoverMovesNodeToNodeWithoutFadingAndClickFocuses) {
    open();
    settle();
    GraphView* v = page->view();
    QTest::mouseMove(v, centreOf("hub"));
    EXPECT_EQ(v->hoveredNodeId(), QString("hub"));
    clock->advance(250);
    EXPECT_DOUBLE_EQ(v->hoverFade(), 1.0);
    QTest::mouseMove(v, centreOf("b"));
    EXPECT_EQ(v->hoveredNodeId(), QString("b"));
    EXPECT_DOUBLE_EQ(v->hoverFade(), 1.0);
    EXPECT_EQ(v->highlightNeighborIds(), (QSet<QString>{"hub", "c"}));
    // A click focuses and flies the node to the centre; a second click clears the focus.
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, centreOf("b"));
    EXPECT_EQ(v->focusedNodeId(), QString("b"));
    EXPECT_TRUE(v->flightRunning());
    clock->advance(400);
    const QPointF c = v->nodeViewCentre(*v->graphData()->getNode("b"));
    EXPECT_NEAR(c.x(), v->width() / 2.0, 1);
    EXPECT_NEAR(c.y(), v->height() / 2.0, 1);
    // Leaving the view keeps the fade up for the focus.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v, &leave);
    clock->advance(250);
    EXPECT_FALSE(v->hoveredNodeId());
    EXPECT_DOUBLE_EQ(v->hoverFade(), 1.0);
    EXPECT_EQ(v->highlightNeighborIds(), (QSet<QString>{"hub", "c"}));
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, centreOf("b"));
    EXPECT_FALSE(v->focusedNodeId());
    clock->advance(250);
    EXPECT_DOUBLE_EQ(v->hoverFade(), 0.0);
    EXPECT_FALSE(v->hasPinnedNodes());  // clicks pin nothing
}

TEST_F(GraphPageFixture, FocusIsClearedWhenItsNodeLeavesTheGraph) {
    open();
    settle();
    QTest::mouseClick(page->view(), Qt::LeftButton, Qt::NoModifier, centreOf("d"));
    ASSERT_EQ(page->view()->focusedNodeId(), QString("d"));
    page->state()->setViewMode(GraphViewMode::local);  // d is not around hub
    EXPECT_FALSE(page->view()->graphData()->getNode("d"));
    EXPECT_FALSE(page->view()->focusedNodeId());
}

TEST_F(GraphPageFixture, DragPinsWithoutRestartingARunningLayout) {
    open();
    GraphView* v = page->view();
    ASSERT_TRUE(v->isAnimating());
    const int runs = v->layoutRuns();
    const QPoint from = centreOf("d");
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(v, from + QPoint(40, 30));
    QTest::mouseMove(v, from + QPoint(60, 40));
    EXPECT_EQ(v->draggingNodeId(), QString("d"));
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 40));
    EXPECT_EQ(v->layoutRuns(), runs);
    EXPECT_TRUE(v->hasPinnedNodes());
    EXPECT_FALSE(v->draggingNodeId());
    settle();
    // A drag after the layout settled runs the simulation again.
    EXPECT_FALSE(v->isAnimating());
    const QPoint a = centreOf("a");
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, a);
    EXPECT_FALSE(v->isAnimating());  // a press alone is no drag
    QTest::mouseMove(v, a + QPoint(20, 0));
    EXPECT_TRUE(v->isAnimating());
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, a + QPoint(20, 0));
    page->view()->resetPins();
    EXPECT_FALSE(v->hasPinnedNodes());
}

TEST_F(GraphPageFixture, RightClickAndLongPressShowTheNoteCard) {
    open();
    settle();
    GraphView* v = page->view();
    QContextMenuEvent right(QContextMenuEvent::Mouse, centreOf("a"), v->mapToGlobal(centreOf("a")));
    QApplication::sendEvent(v, &right);
    ASSERT_TRUE(v->infoCard());
    EXPECT_TRUE(v->infoCard()->titleText().startsWith("Alpha plan"));
    EXPECT_EQ(v->infoCard()->factsText(), QDateTime::fromMSecsSinceEpoch(1709769600000).toString("📅 yyyy-MM-dd") + " ↗0  ↙1");
    EXPECT_EQ(v->infoCard()->tagsText(), "work  ·  x  ·  y");  // the first three
    EXPECT_EQ(v->infoCard()->parentWidget(), v->window());
    // A click removes it; a long press on a note without a date shows no date.
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    turn();
    EXPECT_FALSE(v->infoCard());
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, centreOf("hub"));
    clock->advance(499);
    EXPECT_FALSE(v->infoCard());
    clock->advance(2);
    ASSERT_TRUE(v->infoCard());
    EXPECT_EQ(v->infoCard()->factsText(), "↗3  ↙0");
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, centreOf("hub"));
    EXPECT_FALSE(v->hasPinnedNodes());
    // Escape closes the card first, the page stays.
    QTest::keyClick(v, Qt::Key_Escape);
    turn();
    EXPECT_FALSE(v->infoCard());
    EXPECT_TRUE(page->isVisible());
}

TEST_F(GraphPageFixture, LocalDepthsCounterAndDimmedTagFilter) {
    open();
    EXPECT_EQ(page->countBadge()->text(), "5");
    page->currentButton()->click();
    EXPECT_EQ(page->state()->viewMode(), GraphViewMode::local);
    EXPECT_EQ(page->countBadge()->text(), "4/5");  // hub, a, b, c
    ASSERT_TRUE(page->depthButton(1)->isVisible());
    page->depthButton(1)->click();
    EXPECT_EQ(page->countBadge()->text(), "4/5");
    EXPECT_EQ(page->view()->graphData()->nodes().size(), 4u);
    page->overviewButton()->click();
    // A tag filter alone shows equal numbers and dims notes without the tag or its children.
    GraphTagFilterPanel* panel = page->tagPanel();
    ASSERT_TRUE(panel->isVisible());
    QStringList names;
    for (GraphTagRow* r : panel->rows()) names << r->accessibleName();
    EXPECT_EQ(names, (QStringList{"work", "x", "y", "z"}));  // proj sits in the closed branch
    EXPECT_FALSE(panel->clearButton()->isVisible());
    panel->rows().first()->click();
    EXPECT_EQ(page->countBadge()->text(), "5/5");
    EXPECT_EQ(page->view()->inputs().dimmedNodeIds, (QSet<QString>{"c", "d"}));
    EXPECT_TRUE(panel->clearButton()->isVisible());
    auto* iface = QAccessible::queryAccessibleInterface(page->view());
    QString dDescription;
    for (int i = 0; i < iface->childCount(); ++i)
        if (iface->child(i)->text(QAccessible::Name) == "Delta plan") dDescription = iface->child(i)->text(QAccessible::Description);
    EXPECT_TRUE(dDescription.endsWith(", dimmed")) << dDescription.toStdString();
    panel->clearButton()->click();
    EXPECT_TRUE(page->view()->inputs().dimmedNodeIds.isEmpty());
}

TEST_F(GraphPageFixture, NoCurrentNoteDisablesCurrentAndLocate) {
    open(std::nullopt);
    EXPECT_FALSE(page->currentButton()->isEnabled());
    EXPECT_FALSE(page->actionButton("locate_current")->isVisible());
    std::unique_ptr<QMenu> menu(page->buildOverflowMenu());
    QStringList ids;
    for (QAction* a : menu->actions())
        if (!a->data().toString().isEmpty()) {
            ids << a->data().toString();
            if (a->data() == "view_local") {
                EXPECT_FALSE(a->isEnabled());
            }
        }
    EXPECT_FALSE(ids.contains("locate_current"));
}

TEST_F(GraphPageFixture, WideAndNarrowAtTheBreakpoint) {
    open();
    settle();
    struct Case {
        int width;
        bool wide;
    };
    for (const Case& c : {Case{601, true}, Case{600, false}, Case{601, true}}) {
        host.resize(c.width, 700);
        turn();
        EXPECT_EQ(page->isWide(), c.wide) << c.width;
        EXPECT_EQ(page->actionButton("search")->isVisible(), c.wide) << c.width;
        EXPECT_EQ(page->overflowButton()->isVisible(), !c.wide) << c.width;
        EXPECT_EQ(page->tagPanel()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(page->statsCard()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(page->minimap()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(page->hintCard()->isVisible(), c.wide) << c.width;
    }
    host.resize(600, 700);
    turn();
    page->state()->setViewMode(GraphViewMode::local);
    std::unique_ptr<QMenu> menu(page->buildOverflowMenu());
    QStringList ids;
    for (QAction* a : menu->actions()) ids << a->data().toString();
    ids.removeAll(QString());
    EXPECT_EQ(ids, (QStringList{"search", "reset_view", "locate_current", "view_global", "view_local", "depth_1", "depth_2",
                                "depth_3", "open_display_settings"}));
    page->runMenuAction("depth_3");
    EXPECT_EQ(page->state()->egoDepth(), 3);
    page->runMenuAction("open_display_settings");
    ASSERT_TRUE(page->settingsSheet());
    auto* rows = page->settingsSheet()->findChild<GraphSettingsRows*>();
    ASSERT_TRUE(rows);
    // A choice shows in the sheet at once.
    rows->box("Node Shape")->setCurrentIndex(1);
    emit rows->box("Node Shape")->activated(1);
    turn();
    EXPECT_EQ(page->state()->options().nodeShape, GraphNodeShape::pill);
    EXPECT_FALSE(rows->rowLabels().contains("Node Label Display"));
}

TEST_F(GraphPageFixture, SettingsRowsAppearAndVanish) {
    open();
    page->actionButton("display_settings")->click();
    ASSERT_TRUE(page->settingsPanel()->isVisible());
    GraphSettingsRows* rows = page->settingsPanel()->rows();
    const QString threshold = "Hub Threshold (Links ≥ N)";
    EXPECT_EQ(rows->rowLabels(), (QStringList{"Node Label Display", threshold, "Color", "Node Shape", "Edge Style"}));
    EXPECT_EQ(rows->box(threshold)->currentText(), "≥ 3 links");
    const auto pick = [&](const QString& label, const QString& id) {
        QComboBox* b = rows->box(label);
        ASSERT_TRUE(b) << label.toStdString();
        const int i = b->findData(id);
        b->setCurrentIndex(i);
        emit b->activated(i);
        turn();
    };
    pick("Node Label Display", "label_all");
    EXPECT_FALSE(rows->rowLabels().contains(threshold));
    pick("Node Label Display", "label_important");
    EXPECT_EQ(rows->box(threshold)->currentText(), "≥ 3 links");
    pick("Node Shape", "shape_pill");
    EXPECT_EQ(rows->rowLabels(), (QStringList{"Color", "Node Shape", "Edge Style"}));
    pick("Node Shape", "shape_dot");
    EXPECT_TRUE(rows->rowLabels().contains(threshold));
    // A colour mode puts its legend on the statistics card.
    const auto hasLegend = [&] {
        for (QWidget* w : page->statsCard()->findChildren<QWidget*>())
            if (w->accessibleName() == "Legend" && !w->isHidden()) return true;
        return false;
    };
    EXPECT_FALSE(hasLegend());
    pick("Color", "color_by_degree");
    turn();
    EXPECT_TRUE(hasLegend());
    rows->bundling()->click();
    EXPECT_TRUE(page->state()->options().edgeBundling);
    // Closing and reopening shows the same state.
    page->actionButton("display_settings")->click();
    EXPECT_FALSE(page->settingsPanel()->isVisible());
    page->actionButton("display_settings")->click();
    EXPECT_TRUE(page->settingsPanel()->rows()->bundling()->isChecked());
    EXPECT_TRUE(page->view()->inputs().edgeBundling);
    // Escape in a drop-down closes the panel, not the page, and the keyboard stays on the page.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    turn();
    page->settingsPanel()->rows()->box("Color")->setFocus();
    ASSERT_TRUE(page->settingsPanel()->rows()->box("Color")->hasFocus());
    QTest::keyClick(page->settingsPanel()->rows()->box("Color"), Qt::Key_Escape);
    EXPECT_FALSE(page->settingsPanel()->isVisible());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), page->actionButton("display_settings"));
}

TEST_F(GraphPageFixture, StatisticsMatchTheLinks) {
    open();
    GraphStatsCard* card = page->statsCard();
    EXPECT_EQ(card->valueText("Total Notes"), "5");
    EXPECT_EQ(card->valueText("Links"), "4");  // hub's three, b and c once
    EXPECT_EQ(card->valueText("Connected"), "4");
    EXPECT_EQ(card->valueText("Isolated"), "1");
    ASSERT_FALSE(card->stats().hubs.empty());
    EXPECT_EQ(card->stats().hubs.front().title, "Hub");
    EXPECT_FALSE(page->tipCard()->isVisible());
    // Rebuilt for a legend, the card takes the size of its new rows at once (it once shrank to
    // an empty box until the next resize).
    page->state()->handleNotesSettingsSelected("color_by_age");
    EXPECT_GE(card->height(), card->sizeHint().height());
    EXPECT_GT(card->height(), 100);
    EXPECT_EQ(card->valueText("Links"), "4");
}

TEST_F(GraphPageFixture, TipShowsWithoutLinksUntilClosed) {
    links.links.clear();
    open();
    ASSERT_TRUE(page->tipCard()->isVisible());
    page->state()->hideTip();
    EXPECT_FALSE(page->tipCard()->isVisible());
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    open();
    EXPECT_TRUE(page->tipCard()->isVisible());
}

TEST_F(GraphPageFixture, SearchByKeysCountsStepsAndCloses) {
    open();
    settle();
    QTest::keyClick(page->view(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->searchBar()->isVisible());
    EXPECT_TRUE(page->searchFocusPending());
    clock->advance(100);
    EXPECT_TRUE(page->searchField()->hasFocus());
    QTest::keyClicks(page->searchField(), "PLAN");
    EXPECT_EQ(page->searchCounter()->text(), "1/3");
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_EQ(page->searchCounter()->text(), "2/3");
    EXPECT_EQ(page->view()->inputs().activeSearchResultId, QString("b"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_EQ(page->searchCounter()->text(), "1/3");
    // The local view recounts: only a and b are around hub at depth 1 (d is not).
    page->state()->setViewMode(GraphViewMode::local);
    EXPECT_EQ(page->searchCounter()->text(), "1/2");
    // Ctrl+F while open puts the keyboard back in the field with its text.
    page->view()->setFocus();
    QTest::keyClick(page->view(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->searchField()->hasFocus());
    EXPECT_EQ(page->searchField()->text(), "PLAN");
    QTest::keyClicks(page->searchField(), "xyz");
    EXPECT_EQ(page->searchCounter()->text(), "No matches");
    QSignalSpy closed(page.data(), &GraphPage::closed);
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(page->searchBar()->isVisible());
    EXPECT_TRUE(page->view()->inputs().searchResultIds.isEmpty());
    EXPECT_EQ(closed.count(), 0);
    // Escape with the search closed is passed on: the page closes.
    QTest::keyClick(page->view(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(GraphPageFixture, AnEarlyCloseDropsTheFocusRequest) {
    open();
    page->openSearch();
    EXPECT_TRUE(page->searchFocusPending());
    QLineEdit* field = page->searchField();
    page->close();
    EXPECT_FALSE(page->searchFocusPending());
    clock->advance(200);
    EXPECT_FALSE(field->hasFocus());
}

namespace {
QCoro::Task<void> returnsAtOnce(int* calls) {
    ++*calls;
    co_return;
}
QCoro::Task<void> sleeps(int* calls) {
    ++*calls;
    co_await sleepFor(10000);
}
}  // namespace

// A rebuild that ends without an outcome event (no note source yet) still returns to idle.
TEST_F(GraphPageFixture, RebuildButtonIdlesWhenTheCallEnds) {
    int calls = 0;
    open(QString("hub"), [&calls] { return returnsAtOnce(&calls); });
    QToolButton* b = page->actionButton("rebuild_index");
    ASSERT_TRUE(b->isVisible());
    b->click();
    turn();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(page->isRebuilding());
    EXPECT_TRUE(b->isEnabled());
}

TEST_F(GraphPageFixture, RebuildButtonWaitsForTheOutcomeEvent) {
    int calls = 0;
    open(QString("hub"), [&calls] { return sleeps(&calls); });
    QToolButton* b = page->actionButton("rebuild_index");
    b->click();
    turn();
    EXPECT_TRUE(page->isRebuilding());
    EXPECT_FALSE(b->isEnabled());
    b->click();  // disabled: no second rebuild
    EXPECT_EQ(calls, 1);
    events.post(DerivedIndexEvent::rebuildCompleted(5));
    turn();
    EXPECT_FALSE(page->isRebuilding());
    clock->advance(10000);
    turn();
}

TEST_F(GraphPageFixture, MinimapNavigatesAndReopeningStartsFromDefaults) {
    open();
    settle();
    GraphMinimap* map = page->minimap();
    ASSERT_TRUE(map->isVisible());
    EXPECT_EQ(map->size(), QSize(int(std::lround(std::clamp(page->view()->width() * 0.15, 100.0, 180.0))),
                                 map->height()));
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(map->width() / 2, map->height() / 2));
    EXPECT_EQ(map->navigations(), 1);
    EXPECT_TRUE(page->view()->flightRunning());
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, QPoint(map->width() / 2, map->height() / 2));
    page->state()->handleNotesSettingsSelected("shape_pill");
    page->state()->toggleTag("work");
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    open();
    EXPECT_EQ(page->state()->options(), GraphDisplayOptions{});
    EXPECT_TRUE(page->state()->selectedTagIds().isEmpty());
}

namespace {
void collectNames(QAccessibleInterface* a, QStringList& out, int depth = 0) {
    if (!a || depth > 30) return;
    if (!a->state().invisible) out << a->text(QAccessible::Name);
    for (int i = 0; i < a->childCount(); ++i) collectNames(a->child(i), out, depth + 1);
}
}  // namespace

TEST_F(GraphPageFixture, TheSettingsPanelIsInTheAccessibilityTree) {
    open();
    page->actionButton("display_settings")->click();
    turn();
    QStringList names;
    collectNames(QAccessible::queryAccessibleInterface(&host), names);
    EXPECT_TRUE(names.contains("Node Shape")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Bundle similar edges"));
}

// A real double click begins with a click, whose focus flight moves the node away from the
// pointer before the second press; the note still opens, after the page has closed.
TEST_F(GraphPageFixture, DoubleClickAfterTheFocusClickOpensTheNote) {
    open();
    settle();
    const QPoint at = centreOf("d");
    QTest::mouseClick(page->view(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(page->view()->flightRunning());
    clock->advance(120);
    ASSERT_NE(page->view()->hitTest(at), std::optional<QString>("d"));
    QTest::mouseDClick(page->view(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(opened, QStringList{"d"});
    EXPECT_FALSE(page->isVisible());
}

TEST_F(GraphPageFixture, TabGoesFromTheViewModesToTheDepths) {
    open();
    page->currentButton()->click();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    page->currentButton()->setFocus();
    // The depth control is one stop, entered at its chosen depth (2), left on to the actions.
    QTest::keyClick(page->currentButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->depthButton(2));
    QTest::keyClick(page->depthButton(2), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), page->depthButton(1));
    EXPECT_TRUE(page->depthButton(1)->isChecked());
    QTest::keyClick(page->depthButton(1), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->actionButton(QStringLiteral("search")));
    QTest::keyClick(page->actionButton(QStringLiteral("search")), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), page->depthButton(1));
    QTest::keyClick(page->depthButton(1), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), page->currentButton());
}

namespace {

// The page with a loaded tag hierarchy for its tag map: work > proj, and home on its own.
class GraphTagMapFixture : public GraphPageFixture {
protected:
    GraphPage* openMap(int width = 1000) {
        service.bindLoadedGraph({TagNode::make("work", "work", {}), TagNode::make("proj", "proj", {"work"}),
                                 TagNode::make("home", "home", {})});
        host.resize(width, 700);
        GraphPageSources s{&links, nullptr, &tags, nullptr, &events, {}, [this] { return &service; }};
        page = openGraphPage(&host, [] { return vaultNotes(); }, QString("hub"), [this](const QString& id) { opened << id; }, s,
                             [this](const GraphPageResult& r) { results << r; });
        turn();
        return page;
    }
    void toTagMap() {
        page->tagMapTab()->click();
        turn();
    }
    QStringList menuIds(QMenu* menu) {
        QStringList ids;
        for (QAction* a : menu->actions()) ids << a->data().toString();
        ids.removeAll(QString());
        return ids;
    }
    TagServiceV2 service;
    QList<GraphPageResult> results;
};

}  // namespace

TEST_F(GraphTagMapFixture, TheTagMapReplacesTheNoteGraphAndItsOverlays) {
    openMap();
    settle();
    page->state()->toggleTag("work");
    page->openSearch();
    turn();
    toTagMap();
    ASSERT_TRUE(page->tagView());
    EXPECT_TRUE(page->tagView()->isVisible());
    EXPECT_FALSE(page->view()->isVisible());
    EXPECT_EQ(page->state()->graphType(), GraphType::tags);
    EXPECT_TRUE(page->tagMapTab()->isChecked());
    EXPECT_FALSE(page->graphTab()->isChecked());
    // The badge counts the tag nodes; no tag panel, overlays, note search or note controls.
    EXPECT_EQ(page->countBadge()->text(), "3");
    for (QWidget* w : {static_cast<QWidget*>(page->tagPanel()), static_cast<QWidget*>(page->statsCard()),
                       static_cast<QWidget*>(page->minimap()), page->hintCard(), page->searchBar(),
                       static_cast<QWidget*>(page->overviewButton()), static_cast<QWidget*>(page->actionButton("display_settings")),
                       static_cast<QWidget*>(page->actionButton("search"))})
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(page->actionButton("tag_search")->isVisible());
    EXPECT_TRUE(page->actionButton("tag_refresh")->isVisible());
    EXPECT_TRUE(page->treeButton()->isChecked());
    EXPECT_FALSE(page->unpinTagsButton()->isVisible());
    // Free lays the tags out by force and the header follows.
    page->freeButton()->click();
    turn();
    EXPECT_EQ(page->tagView()->mode(), TagGraphView::Mode::force);
    EXPECT_TRUE(page->freeButton()->isChecked());
    // Pins show at the page's next rebuild (here the map's search opening).
    page->tagView()->togglePin("home");
    page->runMenuAction("search");
    EXPECT_TRUE(page->tagView()->searchVisible());
    EXPECT_TRUE(page->actionButton("tag_search")->isChecked());
    EXPECT_TRUE(page->unpinTagsButton()->isVisible());
    page->runMenuAction("search");
    page->unpinTagsButton()->click();
    turn();
    EXPECT_FALSE(page->tagView()->hasPinnedNodes());
    EXPECT_FALSE(page->unpinTagsButton()->isVisible());
    // Back to the graph: the map is gone, the note graph is shown again without pins, and the
    // filter and the open search are as they were.
    page->graphTab()->click();
    turn();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->tagView());
    EXPECT_TRUE(page->view()->isVisible());
    EXPECT_FALSE(page->view()->hasPinnedNodes());
    EXPECT_EQ(page->state()->selectedTagIds(), QSet<QString>{"work"});
    EXPECT_TRUE(page->searchBar()->isVisible());
    EXPECT_TRUE(page->tagPanel()->isVisible());
    EXPECT_EQ(page->countBadge()->text(), "5/5");
}

TEST_F(GraphTagMapFixture, ADoubleClickedTagClosesThePageWithTheFilterResult) {
    openMap();
    toTagMap();
    TagGraphView* map = page->tagView();
    ASSERT_TRUE(map);
    for (int i = 0; i < 20; ++i) clock->advance(16);  // the fit animation ends
    turn();
    const QRectF box = map->boxOnScreen("proj");
    ASSERT_FALSE(box.isEmpty());
    QSignalSpy closed(page.data(), &GraphPage::closed);
    QTest::mouseDClick(map, Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], (GraphPageResult{{"action", "filter"}, {"tagId", "proj"}}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(GraphTagMapFixture, ClosingWithoutAChoiceHandsBackNoResult) {
    openMap();
    toTagMap();
    page->closeButton()->click();
    turn();
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(GraphTagMapFixture, TheNarrowMenuOffersTheTagMapsEntriesWithoutCheckBoxes) {
    openMap(600);
    toTagMap();
    EXPECT_TRUE(page->overflowButton()->isVisible());
    EXPECT_FALSE(page->treeButton()->isVisible());
    std::unique_ptr<QMenu> menu(page->buildOverflowMenu());
    EXPECT_EQ(menuIds(menu.get()), (QStringList{"search", "tag_refresh", "tag_layout_hierarchy", "tag_layout_force"}));
    // Choices carry a check mark icon, not a check box the style draws dark on dark paper.
    for (QAction* a : menu->actions()) EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
    page->runMenuAction("tag_layout_force");
    page->tagView()->togglePin("work");
    menu.reset(page->buildOverflowMenu());
    EXPECT_EQ(menuIds(menu.get()), (QStringList{"search", "tag_refresh", "tag_layout_hierarchy", "tag_layout_force", "tag_reset_pins"}));
    // The search entry and Ctrl+F open the map's own search; Escape closes it, then the page.
    page->runMenuAction("search");
    turn();
    EXPECT_TRUE(page->tagView()->searchVisible());
    page->graphTab()->setFocus();
    QTest::keyClick(page->graphTab(), Qt::Key_Escape);
    EXPECT_FALSE(page->tagView()->searchVisible());
    QTest::keyClick(page->graphTab(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->tagView()->searchVisible());
    EXPECT_FALSE(page->state()->searchOpen());
    QTest::keyClick(page->graphTab(), Qt::Key_Escape);
    QSignalSpy closed(page.data(), &GraphPage::closed);
    QTest::keyClick(page->graphTab(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(GraphTagMapFixture, TheNoteGraphMenuHasNoCheckBoxes) {
    openMap(600);
    page->state()->setViewMode(GraphViewMode::local);
    std::unique_ptr<QMenu> menu(page->buildOverflowMenu());
    for (QAction* a : menu->actions()) EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
}

TEST_F(GraphTagMapFixture, CrossingTheBreakpointFitsTheCameraAgain) {
    openMap(1600);
    settle();
    // Zoomed in far: a narrow window must not keep the graph cut at the side.
    GraphView* v = page->view();
    const QPointF at(v->width() * 0.8, v->height() * 0.2);
    for (int i = 0; i < 8; ++i) {
        QWheelEvent wheel(at, v->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v, &wheel);
    }
    settle();
    const QRectF before(QPointF(0, 0), v->viewSize());
    int outside = 0;
    for (const GraphNode& n : v->graphData()->nodes()) outside += before.contains(v->nodeViewCentre(n)) ? 0 : 1;
    ASSERT_GT(outside, 0);  // the zoom put part of the graph out of sight
    host.resize(600, 700);
    turn();
    QTest::qWait(120);
    settle();
    const GraphData& g = *page->view()->graphData();
    const QRectF area(QPointF(0, 0), page->view()->viewSize());
    for (const GraphNode& n : g.nodes()) EXPECT_TRUE(area.contains(page->view()->nodeViewCentre(n))) << n.id.toStdString();
}

TEST_F(GraphPageFixture, SettingsRowsLeaveNoGapUnderTheLabelNote) {
    // Pills swap the title drop-down for a wrapped note; panel and sheet size to their rows.
    const auto gaps = [](GraphSettingsRows* rows) {
        // The widest of the gaps between rows and of the height a row has beyond its own.
        QList<QRect> boxes;
        int widest = 0;
        for (int i = 0; i < rows->layout()->count(); ++i) {
            QLayoutItem* item = rows->layout()->itemAt(i);
            if (item->spacerItem()) continue;
            const QRect r = item->geometry();
            const int own = item->hasHeightForWidth() ? item->heightForWidth(r.width()) : item->sizeHint().height();
            widest = std::max(widest, r.height() - own);
            boxes << r;
        }
        for (qsizetype i = 1; i < boxes.size(); ++i) widest = std::max(widest, boxes[i].top() - boxes[i - 1].bottom());
        return widest;
    };
    open();
    page->state()->setShowSettingsPanel(true);
    turn();
    // Chosen while the panel is open: the panel follows its new rows.
    page->state()->handleNotesSettingsSelected("shape_pill");
    turn();
    GraphSettingsPanel* panel = page->settingsPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_LE(gaps(panel->rows()), 10);
    EXPECT_LE(panel->height(), panel->heightForWidth(panel->width()) + 8);
    // Every row shows inside the panel, down to the last one.
    QCheckBox* last = panel->rows()->bundling();
    ASSERT_TRUE(last);
    EXPECT_TRUE(panel->rect().contains(last->mapTo(panel, last->rect().bottomRight())));
    page->state()->setShowSettingsPanel(false);
    host.resize(600, 700);
    turn();
    page->openSettingsSheet();
    turn();
    auto* rows = page->settingsSheet()->findChild<GraphSettingsRows*>();
    ASSERT_TRUE(rows);
    EXPECT_LE(gaps(rows), 10);
}

// The note page under the graph leaves the accessibility tree while the graph shows, and
// comes back with the keyboard in the field it was in when the graph closes.
TEST_F(GraphPageFixture, TheCoveredPageIsNotShowingUntilTheGraphCloses) {
    auto* notePage = new QWidget(&host);
    auto* col = new QVBoxLayout(notePage);
    auto* field = new QLineEdit(notePage);
    col->addWidget(field);
    col->addWidget(new QLabel(QStringLiteral("Note body"), notePage));
    notePage->setGeometry(host.rect());
    notePage->show();
    field->setFocus();
    turn();
    ASSERT_TRUE(field->hasFocus());
    const QList<QWidget*> pageWidgets = notePage->findChildren<QWidget*>() << notePage;
    const auto showing = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a && !a->state().invisible;
    };
    open();
    for (QWidget* w : pageWidgets) EXPECT_FALSE(showing(w)) << w->metaObject()->className();
    EXPECT_TRUE(showing(page->view()));
    QStringList names;
    collectNames(QAccessible::queryAccessibleInterface(&host), names);
    EXPECT_FALSE(names.contains("Note body")) << names.join(" | ").toStdString();
    QTest::keyClick(page->view(), Qt::Key_Escape);
    turn();
    ASSERT_FALSE(page && page->isVisible());
    for (QWidget* w : pageWidgets) EXPECT_TRUE(showing(w)) << w->metaObject()->className();
    EXPECT_TRUE(field->hasFocus()) << "the keyboard is not back where it was";
}
