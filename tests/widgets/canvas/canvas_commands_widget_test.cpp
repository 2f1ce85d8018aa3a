// The board's menu, selection toolbar, edge panel, pickers and clipboard keys, driven by
// mouse and key events on the real widgets.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "canvas_board_rig.h"

#include "config/s.h"
#include "widgets/canvas/canvas_context_menu.h"
#include "widgets/canvas/canvas_edge_property_panel.h"
#include "widgets/canvas/canvas_selection_toolbar.h"
#include "widgets/color_swatch.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

namespace skerrow {
namespace {
using A = CanvasMenuAction;

using test::boardCard;
using test::boardEdge;
using test::drainBoardEvents;
using Board = test::BoardRig;

QStringList labels(const QList<CanvasMenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << (e.isDivider ? QStringLiteral("-") : e.label + e.trailing);
    return out;
}

}  // namespace

TEST(CanvasContextMenu, PlacementKeepsPanelsInsideTheWindow) {
    QList<CanvasMenuEntry> five(5, CanvasMenuEntry::item(A::copy, CanvasIcon::copy, "x"));
    EXPECT_EQ(canvasMenuHeight(five), 188);
    EXPECT_EQ(placeCanvasMenu(five, {900, 100}, {1000, 720}).x(), 752);
    EXPECT_EQ(placeCanvasMenu(five, {100, 700}, {1000, 720}).y(), 524);
    EXPECT_EQ(placeCanvasMenu(five, {2, 3}, {1000, 720}), QPointF(8, 8));
    // From a main panel at 760 in a 1000-wide window the submenu opens to the left.
    EXPECT_EQ(placeCanvasSubmenu(five, {760, 100}, 40, {1000, 720}).x(), 554);
    EXPECT_EQ(placeCanvasSubmenu(five, {100, 100}, 40, {1000, 720}), QPointF(336, 136));
}

TEST(CanvasContextMenu, EntriesFollowWhatWasClicked) {
    ScopedLocalization en("en");
    CanvasData data;
    data.nodes = {boardCard("a", 0, 0), boardCard("b", 200, 0), boardCard("g", -50, -50, 400, 200, "group")};
    data.nodes[2].label = "Team";
    data.nodes[2].children = QStringList{"a"};
    data.edges = {boardEdge("e", "a", "b")};
    CanvasContextMenuInputs in;
    in.data = &data;
    in.selectedNodeIds = {"a"};
    EXPECT_FALSE(labels(buildCanvasMenuEntries(in)).contains("Create Group"));
    in.selectedNodeIds = {"a", "b"};
    EXPECT_TRUE(labels(buildCanvasMenuEntries(in)).contains("Create Group"));

    in.selectedNodeIds = {};
    in.hitEdgeId = "e";
    const auto edgeMenu = buildCanvasMenuEntries(in);
    for (const auto& e : edgeMenu) {
        if (e.label == "Arrow Direction") {
            EXPECT_EQ(e.submenu[0].trailing, "✓");
        }
        if (e.label == "Line width") {
            EXPECT_EQ(labels(e.submenu), (QStringList{"Thin", "Medium✓", "Thick"}));
        }
    }

    in.hitEdgeId.reset();
    in.hitNode = data.nodes[2];
    const QStringList group = labels(buildCanvasMenuEntries(in));
    EXPECT_TRUE(group.contains("Edit"));
    for (const char* absent : {"Style Preset", "Shape", "Border", "Collapse"}) EXPECT_FALSE(group.contains(absent)) << absent;

    in.hitNode = data.nodes[0];
    in.containingGroupLabel = "Team";
    in.anySelectedInGroup = true;
    in.onRemoveFromGroup = [] {};
    const QStringList member = labels(buildCanvasMenuEntries(in));
    EXPECT_TRUE(member.contains("In Team"));
    EXPECT_TRUE(member.contains("Remove from group"));
}

TEST(CanvasContextMenu, RightClickOpensOnceAndATapOutsideGivesNothing) {
    Board b({boardCard("a", 100, 100), boardCard("b", 400, 100)});
    CanvasContextMenu* menu = b.rightClick({150, 120});
    ASSERT_TRUE(menu);
    EXPECT_TRUE(b.widget->dialogOpen());
    EXPECT_FALSE(b.widget->selectionToolbar() && b.widget->selectionToolbar()->isVisible());
    // No second menu while one is open.
    b.press({450, 120}, Qt::RightButton);
    drainBoardEvents();
    EXPECT_EQ(b.widget->contextMenu(), menu);
    // A press outside the panel closes it with nothing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(5, 590));
    drainBoardEvents();
    EXPECT_FALSE(b.widget->contextMenu());
    EXPECT_FALSE(b.widget->dialogOpen());
    EXPECT_EQ(b.changes, 0);
    EXPECT_TRUE(b.rightClick({450, 120}));  // and the next right click opens again
}

TEST(CanvasContextMenu, SubmenuActionsAndGroupCallbacks) {
    Board b({boardCard("a", 100, 100), boardCard("b", 400, 100), boardCard("g", 300, 50, 300, 200, "group")});
    b.data.nodes[2].label = "Box";
    b.widget->setSelectedNodes({"a", "b"});
    CanvasContextMenu* menu = b.rightClick({150, 120});
    ASSERT_TRUE(menu);
    b.pick(menu, "Shape");
    ASSERT_TRUE(menu->submenuPanel());
    EXPECT_TRUE(menu->isVisible());  // a submenu entry leaves the main panel open
    b.pick(menu, "Hexagon");
    EXPECT_EQ(b.data.nodes[0].shape, "hexagon");
    EXPECT_EQ(b.data.nodes[1].shape, "hexagon");  // the whole selection
    EXPECT_EQ(b.changes, 1);

    b.widget->setSelectedNodes({});
    menu = b.rightClick({150, 120});
    b.pick(menu, "Add to group");
    b.pick(menu, "Box");
    EXPECT_EQ(b.data.nodes[2].children, QStringList{"a"});
    EXPECT_EQ(b.changes, 2);
}

TEST(CanvasContextMenu, DeleteOnAnUnselectedNodeLeavesTheSelection) {
    Board b({boardCard("a", 100, 100), boardCard("b", 400, 100), boardCard("c", 100, 300)}, {boardEdge("bc", "b", "c")});
    b.widget->setSelectedNodes({"b", "c"});
    b.pick(b.rightClick({150, 120}), "Delete");
    ASSERT_EQ(b.data.nodes.size(), 2);
    EXPECT_EQ(b.data.nodes[0].id, "b");
    EXPECT_EQ(b.data.edges.size(), 1);
    // On a node of the selection the whole selection goes.
    b.widget->setSelectedNodes({"b", "c"});
    b.pick(b.rightClick({450, 120}), "Delete");
    EXPECT_TRUE(b.data.nodes.isEmpty());
    EXPECT_TRUE(b.data.edges.isEmpty());
}

TEST(CanvasContextMenu, MenuKeyOpensAtTheFirstSelectedNodeAndAlignsByKeyboard) {
    Board b({boardCard("a", 100, 100), boardCard("b", 400, 160, 50)});
    b.widget->setSelectedNodes({"b", "a"});
    b.widget->setFocus();
    b.key(Qt::Key_Menu);
    drainBoardEvents();
    CanvasContextMenu* menu = b.widget->contextMenu();
    ASSERT_TRUE(menu);
    const QPoint at = b.widget->mapTo(b.widget->window(), QPoint(425, 185));
    EXPECT_EQ(menu->panel()->pos(), placeCanvasMenu(menu->entries(), at, b.widget->window()->size()).toPoint());
    b.pick(menu, "Align");
    b.pick(menu, "Align Top");
    EXPECT_EQ(b.data.nodes[0].y, 100);
    EXPECT_EQ(b.data.nodes[1].y, 100);
    // Shift+F10 too; Escape closes it with nothing.
    b.key(Qt::Key_F10, Qt::ShiftModifier);
    drainBoardEvents();
    ASSERT_TRUE(b.widget->contextMenu());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(b.widget->contextMenu(), &esc);
    drainBoardEvents();
    EXPECT_FALSE(b.widget->contextMenu());
}

TEST(CanvasCommandsWidget, ClipboardKeysPasteCopiesWithFreshIds) {
    Board b({boardCard("n_1", 100, 100), boardCard("n_2", 400, 100)}, {boardEdge("e_3", "n_1", "n_2")});
    b.widget->setSelectedNodes({"n_1", "n_2"});
    b.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(b.changes, 0);
    EXPECT_TRUE(b.widget->hasClipboard());
    b.key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(b.data.nodes.size(), 4);
    ASSERT_EQ(b.data.edges.size(), 2);
    EXPECT_EQ(b.data.nodes[2].x, 130);
    EXPECT_EQ(b.data.edges[1].fromNode, b.data.nodes[2].id);
    EXPECT_EQ(b.widget->selectedNodeIds(), (QStringList{b.data.nodes[2].id, b.data.nodes[3].id}));
    b.key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(b.data.nodes.size(), 6);
    EXPECT_EQ(b.data.nodes[4].x, 160);
    b.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(b.data.nodes.size(), 4);
    QSet<QString> ids;
    for (const auto& n : b.data.nodes) ids.insert(n.id);
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(b.changes, 3);
}

TEST(CanvasSelectionToolbar, PlacementAndClamping) {
    EXPECT_EQ(placeSelectionToolbar({300, 200, 100, 50}, 1, false, {800, 600}), QPointF(202, 156));
    // Too close to the top: below the selection.
    EXPECT_EQ(placeSelectionToolbar({300, 40, 100, 50}, 1, false, {800, 600}).y(), 98);
    EXPECT_EQ(placeSelectionToolbar({300, 40, 100, 600}, 1, false, {800, 600}).y(), 600 - 44);
    // Wider than the view: the estimate stays 8 inside both sides.
    EXPECT_EQ(placeSelectionToolbar({0, 200, 2000, 50}, 3, true, {800, 600}).x(), 800 - 456 - 8);
    EXPECT_EQ(placeSelectionToolbar({-900, 200, 100, 50}, 3, true, {800, 600}).x(), 8);
    // A rail 44 wide over the left edge: the toolbar keeps 8 right of it, however far left the
    // selection lies; in a view too narrow for both it still ends 8 inside the right edge.
    EXPECT_EQ(placeSelectionToolbar({-900, 200, 100, 50}, 3, true, {800, 600}, {}, 0, 44).x(), 52);
    EXPECT_EQ(placeSelectionToolbar({300, 200, 100, 50}, 1, false, {800, 600}, {}, 0, 44).x(), 202);
    EXPECT_EQ(placeSelectionToolbar({0, 200, 100, 50}, 3, true, {400, 600}, {}, 0, 44).x(), 52);
}

TEST(CanvasSelectionToolbar, FollowsTheSelectionAndMore) {
    Board b({boardCard("a", 100, 200), boardCard("b", 400, 200)});
    b.widget->setSelectedNodes({"a"});
    CanvasSelectionToolbar* bar = b.widget->selectionToolbar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->pos(), placeSelectionToolbar({100, 200, 100, 50}, 1, false, {800, 600}).toPoint());
    EXPECT_FALSE(bar->button("Border"));
    bar->button("More")->click();
    drainBoardEvents();
    EXPECT_TRUE(bar->button("Border"));
    EXPECT_FALSE(bar->button("Align"));
    EXPECT_TRUE(bar->button("Less"));
    b.widget->setSelectedNodes({"a", "b"});  // More stays open across selections
    EXPECT_TRUE(bar->button("Align"));
    // Rebuilt while shown, the bar still spans its buttons.
    EXPECT_GE(bar->width(), 13 * 32);
    EXPECT_TRUE(bar->rect().contains(bar->button("Less")->geometry()));
    EXPECT_TRUE(bar->button("Create Group"));
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
        if (button->isVisible()) {
            EXPECT_FALSE(button->accessibleName().isEmpty());
        }

    bar->button("Collapse")->click();
    EXPECT_EQ(b.data.nodes[0].height, 36);
    EXPECT_TRUE(bar->button("Expand Preview"));
    b.widget->clearSelection();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(b.widget->toolbarExpanded());
}

TEST(CanvasSelectionToolbar, BadgeKeepsOneSymbolOfWhatIsTyped) {
    Board b({boardCard("a", 100, 200)});
    b.widget->setSelectedNodes({"a"});
    b.widget->selectionToolbar()->button("Emoji Badge")->click();
    drainBoardEvents();
    QWidget* menu = b.widget->activePopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentWidget(), b.widget->window());  // a layer in the window, reachable by screen readers
    EXPECT_TRUE(b.widget->dialogOpen());
    auto* field = menu->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText("   ");
    QTest::keyClick(field, Qt::Key_Return);
    drainBoardEvents();
    EXPECT_TRUE(menu->isVisible());  // only spaces: the picker stays
    field->setText("  🚀 and the rest of a pasted page");
    QTest::keyClick(field, Qt::Key_Return);
    drainBoardEvents();
    EXPECT_EQ(b.data.nodes[0].emojiBadge, QString::fromUtf8("🚀"));
    EXPECT_FALSE(b.widget->dialogOpen());
    EXPECT_EQ(b.changes, 1);
}

TEST(CanvasSelectionToolbar, ColourDotsSetTheTargetsAndTheNextCardsColour) {
    Board b({boardCard("a", 100, 200), boardCard("b", 400, 200)});
    b.data.nodes[0].color = "#ffcdd2";  // lower case still marks its dot
    b.widget->setSelectedNodes({"a", "b"});
    b.widget->selectionToolbar()->button("Color")->click();
    drainBoardEvents();
    QWidget* picker = b.widget->activePopup();
    ASSERT_TRUE(picker);
    QAbstractButton* marked = nullptr;
    for (auto* dot : picker->findChildren<ColorSwatch*>())
        if (dot->isMarked()) marked = dot;
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->accessibleName(), "#FFCDD2");
    for (auto* dot : picker->findChildren<ColorSwatch*>())
        if (dot->accessibleName() == "#90CAF9") dot->click();
    drainBoardEvents();
    EXPECT_EQ(b.data.nodes[0].color, "#90CAF9");
    EXPECT_EQ(b.data.nodes[1].color, "#90CAF9");
    EXPECT_EQ(b.widget->lastNodeColor(), "#90CAF9");

    b.widget->selectionToolbar()->button("Color")->click();
    drainBoardEvents();
    for (auto* dot : b.widget->activePopup()->findChildren<ColorSwatch*>())
        if (dot->accessibleName() == "No color") dot->click();
    drainBoardEvents();
    EXPECT_FALSE(b.data.nodes[0].color);
    EXPECT_FALSE(b.widget->lastNodeColor());
    // A press outside the panel changes nothing.
    b.widget->selectionToolbar()->button("Color")->click();
    drainBoardEvents();
    QTest::mouseClick(b.widget->activePopup(), Qt::LeftButton, {}, QPoint(2, 598));
    drainBoardEvents();
    EXPECT_FALSE(b.widget->activePopup());
    EXPECT_EQ(b.changes, 2);
}

TEST(CanvasEdgePropertyPanel, ShowsForExactlyOneEdge) {
    Board b({boardCard("a", 100, 200), boardCard("b", 400, 200)}, {boardEdge("e", "a", "b"), boardEdge("f", "b", "a")});
    b.data.viewport.defaultEdgeStyle = "orthogonal";
    b.widget->setSelectedEdges({"e"});
    CanvasEdgePropertyPanel* panel = b.widget->edgePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->geometry().bottomRight(), QPoint(800 - 12 - 1, 600 - 12 - 1));
    for (const char* chosen : {"Medium", "Forward", "Orthogonal"}) EXPECT_TRUE(panel->isSelected(chosen)) << chosen;
    EXPECT_FALSE(panel->isSelected("Bezier"));
    panel->control("Dashed")->click();
    EXPECT_EQ(b.data.edges[0].dashed, true);
    panel->control("Dashed")->click();
    EXPECT_FALSE(b.data.edges[0].dashed.has_value());
    panel->control("Orthogonal")->click();
    EXPECT_EQ(b.data.edges[0].style, "orthogonal");  // its own now
    panel->control("Bidirectional")->click();
    EXPECT_TRUE(panel->isSelected("Bidirectional"));
    panel->control("Reverse direction")->click();
    EXPECT_EQ(b.data.edges[0].fromNode, "b");
    EXPECT_EQ(b.changes, 5);

    b.widget->setSelectedEdges({"e", "f"});
    EXPECT_FALSE(panel->isVisible());
    b.widget->setSelectedEdges({"gone"});
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace skerrow

namespace skerrow {

// The edge layer is kept over pans: a panned frame must equal a board opened at that place.
TEST(CanvasEdgeLayer, PannedFrameEqualsAFreshPaintAndFollowsEdits) {
    ScopedLocalization en("en");
    CanvasData data;
    data.nodes = {boardCard("a", 100, 100), boardCard("b", 400, 300), boardCard("c", 700, 80)};
    data.edges = {boardEdge("ab", "a", "b"), boardEdge("bc", "b", "c")};
    data.edges[1].label = "why";
    auto frame = [](InfiniteCanvasWidget& w) {
        QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
        w.render(&img);
        return img;
    };
    InfiniteCanvasWidget moved(&data, {});
    moved.resize(800, 600);
    frame(moved);
    auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, moved.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(&moved, &e);
    };
    send(QEvent::MouseButtonPress, {790, 590}, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, {790.0 - 10 * i, 590.0 - 5 * i}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {750, 570}, Qt::NoButton);
    ASSERT_NE(moved.panOffset(), QPointF(0, 0));

    InfiniteCanvasConfig at;
    at.initialViewport = CanvasViewport{moved.panOffset().x(), moved.panOffset().y(), moved.zoom()};
    InfiniteCanvasWidget fresh(&data, at);
    fresh.resize(800, 600);
    EXPECT_EQ(frame(moved), frame(fresh));

    // An edit made in place (as an undo does) shows at once.
    data.edges[0].style = "straight";
    moved.update();
    fresh.setData(&data);
    const QImage after = frame(moved);
    EXPECT_EQ(after, frame(fresh));
    data.edges[0].style.reset();
    EXPECT_NE(after, frame(moved));
}

}  // namespace skerrow
