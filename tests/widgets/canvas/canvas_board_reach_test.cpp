// How the board is reached beyond mouse and keys: the host's note picker and opener, notes
// dropped on it, pinches, the accessibility tree, layouts run off the UI thread; and where its
// toolbar, edge panel and menus sit.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "canvas_board_rig.h"

#include "config/s.h"
#include "utils/json.h"
#include "widgets/canvas/canvas_context_menu.h"
#include "widgets/canvas/canvas_edge_property_panel.h"
#include "widgets/canvas/canvas_selection_toolbar.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <malloc.h>

namespace skerrow {
namespace {
using A = CanvasMenuAction;
using Picked = std::optional<std::pair<QString, QString>>;

using test::boardCard;
using test::boardEdge;
using test::drainBoardEvents;

// The board with the host's note hooks: what it opened, and the picker's answer once asked.
struct Board : test::BoardRig {
    QStringList opened;
    std::function<void(Picked)> pending;

    explicit Board(QList<CanvasNode> nodes, QList<CanvasEdge> edges = {}, QSize size = {800, 600}, QWidget* parent = nullptr)
        : BoardRig(std::move(nodes), std::move(edges), size, parent) {
        widget->setNoteHooks([this](const QString& id) { opened << id; },
                             [this](std::function<void(Picked)> done) { pending = std::move(done); },
                             [](const QString& id) -> std::optional<QString> {
                                 if (id == u"note-1") return QStringLiteral("Garden plan");
                                 return std::nullopt;
                             });
    }
};

std::unique_ptr<QMimeData> noteDrag(const QByteArray& id) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("application/x-skerrow-note-id"), id);
    return mime;
}

bool dropOn(QWidget* target, QPointF at, const std::unique_ptr<QMimeData>& mime) {
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

TEST(CanvasBoardReach, NoteReferenceComesFromTheHostsPickerWhenItAnswers) {
    Board b({boardCard("a", 0, 0)});
    CanvasContextMenu* menu = b.rightClick({600, 400});
    b.pick(menu, "Note Reference");
    ASSERT_TRUE(b.pending);
    // The picker is open: the board takes no taps and shows no second menu.
    EXPECT_TRUE(b.widget->dialogOpen());
    EXPECT_EQ(b.data.nodes.size(), 1);
    const int before = b.changes;
    b.pending(std::make_pair(QStringLiteral("note-7"), QStringLiteral("Budget")));
    EXPECT_FALSE(b.widget->dialogOpen());
    ASSERT_EQ(b.data.nodes.size(), 2);
    const CanvasNode& made = b.data.nodes.last();
    EXPECT_EQ(made.type, "note_ref");
    EXPECT_EQ(made.targetNoteId, "note-7");
    EXPECT_EQ(made.targetTitle, "Budget");
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{made.id});
    EXPECT_EQ(b.changes, before + 1);
    // Its menu opens the note through the host, by id.
    b.widget->applyMenuAction(A::openNote, made.id, std::nullopt, {}, {});
    EXPECT_EQ(b.opened, QStringList{"note-7"});
}

TEST(CanvasBoardReach, DismissedPickerOrGoneBoardChangesNothing) {
    Board b({boardCard("a", 0, 0)});
    b.pick(b.rightClick({600, 400}), "Note Reference");
    ASSERT_TRUE(b.pending);
    b.pending(std::nullopt);
    EXPECT_EQ(b.data.nodes.size(), 1);
    EXPECT_FALSE(b.widget->dialogOpen());
    EXPECT_EQ(b.changes, 0);

    // The answer arriving after the board went is dropped.
    b.pick(b.rightClick({600, 400}), "Note Reference");
    auto late = b.pending;
    b.widget.reset();
    late(std::make_pair(QStringLiteral("note-7"), QStringLiteral("Budget")));
    EXPECT_EQ(b.data.nodes.size(), 1);
}

TEST(CanvasBoardReach, NoteReferenceIsOfferedOnlyWithAPicker) {
    ScopedLocalization en("en");
    CanvasData data;
    InfiniteCanvasWidget bare(&data, {});
    bare.resize(600, 400);
    bare.show();
    drainBoardEvents();
    bare.showContextMenu(bare.mapToGlobal(QPoint(300, 200)), {300, 200});
    drainBoardEvents();
    ASSERT_TRUE(bare.contextMenu());
    EXPECT_FALSE(bare.contextMenu()->entryWidget("Note Reference"));
    EXPECT_TRUE(bare.contextMenu()->entryWidget("Text Card"));
    bare.contextMenu()->closeAll(std::nullopt);
    drainBoardEvents();
}

TEST(CanvasBoardReach, DroppedNoteBecomesAReferenceCardWhereItFell) {
    Board b({boardCard("a", 0, 0)});
    const QPointF at(400, 300);
    EXPECT_TRUE(dropOn(b.widget.get(), at, noteDrag("note-1")));
    ASSERT_EQ(b.data.nodes.size(), 2);
    const CanvasNode& made = b.data.nodes.last();
    EXPECT_EQ(made.type, "note_ref");
    EXPECT_EQ(made.targetTitle, "Garden plan");
    EXPECT_EQ(made.bounds().center(), b.widget->view().toCanvas(at));
    EXPECT_EQ(b.changes, 1);

    // An id the vault lacks, an empty or an outsized payload, or another kind of drag: nothing.
    for (const QByteArray& id : {QByteArray("note-404"), QByteArray(), QByteArray("  "), QByteArray(4096, 'x')})
        EXPECT_FALSE(dropOn(b.widget.get(), at, noteDrag(id))) << id.left(12).toStdString();
    auto text = std::make_unique<QMimeData>();
    text->setText("note-1");
    EXPECT_FALSE(dropOn(b.widget.get(), at, text));
    EXPECT_EQ(b.data.nodes.size(), 2);

    // A full board takes no more.
    QList<CanvasNode> many;
    for (int i = 0; i < 200; ++i) many << boardCard(QStringLiteral("n%1").arg(i), i * 5, 0);
    Board full(many);
    EXPECT_FALSE(full.widget->createNoteRefFromDrop(at, "note-1"));
    EXPECT_EQ(full.data.nodes.size(), 200);
}

TEST(CanvasBoardReach, PinchZoomsAboutItsFocalPointAndPans) {
    Board b({boardCard("a", 0, 0)});
    const double z0 = b.widget->zoom();
    const QPointF focal(300, 200);
    const QPointF under = b.widget->view().toCanvas(focal);
    b.widget->pinchStart(focal);
    b.widget->pinchUpdate(focal, 2.0);
    EXPECT_DOUBLE_EQ(b.widget->zoom(), std::min(5.0, z0 * 2));
    EXPECT_NEAR(b.widget->view().toScreen(under).x(), focal.x(), 1e-6);
    EXPECT_NEAR(b.widget->view().toScreen(under).y(), focal.y(), 1e-6);
    // The scale is the total since the start; the focal point moving pans.
    b.widget->pinchUpdate(focal + QPointF(10, 0), 2.0);
    EXPECT_DOUBLE_EQ(b.widget->zoom(), std::min(5.0, z0 * 2));
    EXPECT_NEAR(b.widget->view().toScreen(under).x(), focal.x() + 10, 1e-6);
    b.widget->pinchUpdate(focal, 1000);
    EXPECT_DOUBLE_EQ(b.widget->zoom(), 5.0);
    b.widget->pinchEnd();
    EXPECT_FALSE(b.widget->pinching());
    // A pinch moves no card and is no board change.
    EXPECT_EQ(b.data.nodes[0].x, 0);
    EXPECT_EQ(b.changes, 0);
}

TEST(CanvasBoardReach, TouchpadPinchEventsZoomTheBoard) {
    Board b({boardCard("a", 0, 0)});
    const double z0 = b.widget->zoom();
    const QPointingDevice* pad = QPointingDevice::primaryPointingDevice();
    const QPointF at(200, 150);
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, pad, 2, at, at, b.widget->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(b.widget.get(), &e);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.25);
    send(Qt::ZoomNativeGesture, 0.2);
    EXPECT_NEAR(b.widget->zoom(), z0 * 1.25 * 1.2, 1e-9);
    send(Qt::EndNativeGesture, 0);
    EXPECT_FALSE(b.widget->pinching());
    // A second pinch starts from the zoom the first one left.
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, -0.5);
    send(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(b.widget->zoom(), z0 * 1.25 * 1.2 * 0.5, 1e-9);
}

TEST(CanvasBoardReach, CardsAreAccessibleChildrenWithNamesStatesAndActions) {
    Board b({boardCard("t", 0, 0), boardCard("r", 200, 0, 180, 80, "note_ref"), boardCard("g", 0, 500, 300, 150, "group"),
             boardCard("blank", 0, 300)});
    b.data.nodes[0].text = "Buy  seeds\nand soil";
    b.data.nodes[1].targetNoteId = "note-1";
    b.data.nodes[1].targetTitle = "Garden plan";
    b.data.nodes[2].label = "Spring";
    b.data.nodes[2].collapsed = true;
    b.widget->setSelectedNodes({"r"});
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(b.widget.get());
    ASSERT_TRUE(board);
    EXPECT_EQ(board->text(QAccessible::Name), "Whiteboard");
    QHash<QString, QAccessibleInterface*> cards;
    for (int i = 0; i < board->childCount(); ++i) {
        QAccessibleInterface* c = board->child(i);
        ASSERT_TRUE(c) << i;
        if (!c->object()) cards.insert(c->text(QAccessible::Name), c);
    }
    ASSERT_EQ(cards.size(), 4);
    ASSERT_TRUE(cards.contains("Buy seeds and soil"));
    ASSERT_TRUE(cards.contains("Garden plan"));
    ASSERT_TRUE(cards.contains("Spring"));
    ASSERT_TRUE(cards.contains("Empty card"));
    QAccessibleInterface* ref = cards["Garden plan"];
    EXPECT_EQ(ref->role(), QAccessible::ListItem);
    EXPECT_EQ(ref->text(QAccessible::Description), "Note reference");
    EXPECT_TRUE(ref->state().selected);
    EXPECT_FALSE(cards["Buy seeds and soil"]->state().selected);
    EXPECT_TRUE(cards["Buy seeds and soil"]->state().editable);
    EXPECT_TRUE(cards["Spring"]->state().collapsed);
    EXPECT_EQ(board->indexOfChild(ref), board->childCount() - 3);
    EXPECT_EQ(ref->parent(), board);
    EXPECT_TRUE(board->rect().intersects(ref->rect()));

    // Actions: select, type into a text card, open the referenced note.
    QAccessibleActionInterface* textActions = cards["Buy seeds and soil"]->actionInterface();
    ASSERT_TRUE(textActions);
    EXPECT_TRUE(textActions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
    textActions->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{"t"});
    textActions->doAction(QStringLiteral("Edit"));
    EXPECT_EQ(b.widget->editingNodeId(), "t");
    b.widget->commitTextEdit();
    QAccessibleActionInterface* refActions = ref->actionInterface();
    ASSERT_TRUE(refActions);
    EXPECT_FALSE(refActions->actionNames().contains(QStringLiteral("Edit")));
    ASSERT_TRUE(refActions->actionNames().contains(QStringLiteral("Open")));
    EXPECT_EQ(refActions->localizedActionName(QStringLiteral("Open")), "Open Note");
    refActions->doAction(QStringLiteral("Open"));
    EXPECT_EQ(b.opened, QStringList{"note-1"});

    // A card that goes leaves the tree; one hit by a point is found there.
    const QPoint inside = b.widget->mapToGlobal(b.widget->view().toScreen(QPointF(250, 40)).toPoint());
    QAccessibleInterface* hit = board->childAt(inside.x(), inside.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text(QAccessible::Name), "Garden plan");
    b.widget->setSelectedNodes({"blank"});
    b.widget->deleteSelected();
    int named = 0;
    for (int i = 0; i < board->childCount(); ++i)
        if (board->child(i) && !board->child(i)->object()) ++named;
    EXPECT_EQ(named, 3);
}

// Edges follow the cards in the tree, named by the cards they join and their label, selectable
// as on the board; an edge that goes with its card leaves the tree.
TEST(CanvasBoardReach, EdgesAreAccessibleChildrenNamedByWhatTheyJoin) {
    Board b({boardCard("a", 0, 0), boardCard("b", 300, 0), boardCard("c", 0, 300)},
            {boardEdge("e1", "a", "b"), boardEdge("e2", "b", "c")});
    b.data.nodes[0].text = "Seeds";
    b.data.nodes[1].text = "Soil";
    b.data.nodes[2].text = "Crop";
    b.data.edges[1].label = "  feeds ";
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(b.widget.get());
    ASSERT_TRUE(board);
    auto edges = [&] {
        QHash<QString, QAccessibleInterface*> out;
        for (int i = 0; i < board->childCount(); ++i)
            if (QAccessibleInterface* c = board->child(i); c && !c->object() && c->text(QAccessible::Description) == "Connection")
                out.insert(c->text(QAccessible::Name), c);
        return out;
    };
    QHash<QString, QAccessibleInterface*> found = edges();
    ASSERT_EQ(found.keys().size(), 2) << found.keys().join('|').toStdString();
    ASSERT_TRUE(found.contains("From Seeds to Soil"));
    ASSERT_TRUE(found.contains("feeds, from Soil to Crop")) << found.keys().join('|').toStdString();
    QAccessibleInterface* last = found["feeds, from Soil to Crop"];
    EXPECT_EQ(board->indexOfChild(last), board->childCount() - 1);
    EXPECT_EQ(board->child(board->indexOfChild(last)), last);
    EXPECT_EQ(last->role(), QAccessible::ListItem);
    EXPECT_TRUE(board->rect().intersects(last->rect()));
    EXPECT_FALSE(last->state().selected);
    ASSERT_TRUE(last->actionInterface());
    last->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(b.widget->selectedEdgeIds(), QStringList{"e2"});
    EXPECT_TRUE(last->state().selected);

    // Soil goes, and both its edges with it.
    b.widget->setSelectedNodes({"b"});
    b.widget->deleteSelected();
    EXPECT_TRUE(edges().isEmpty()) << edges().keys().join('|').toStdString();

    ScopedLocalization zh("zh");
    CanvasData data;
    data.nodes = {boardCard("a", 0, 0), boardCard("b", 300, 0)};
    data.nodes[0].text = "种子";
    data.nodes[1].text = "土壤";
    data.edges = {boardEdge("e1", "a", "b")};
    InfiniteCanvasWidget z(&data, {});
    z.resize(800, 600);
    QAccessibleInterface* zBoard = QAccessible::queryAccessibleInterface(&z);
    QAccessibleInterface* edge = zBoard->child(zBoard->childCount() - 1);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->text(QAccessible::Name), QString::fromUtf8("从 种子 到 土壤"));
    EXPECT_EQ(edge->text(QAccessible::Description), QString::fromUtf8("连线"));
}

TEST(CanvasBoardReach, CardNamesFollowTheLanguage) {
    ScopedLocalization zh("zh");
    CanvasData data;
    data.nodes = {boardCard("g", 0, 0, 300, 200, "group"), boardCard("t", 400, 0)};
    InfiniteCanvasWidget board(&data, {});
    board.resize(800, 600);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&board);
    ASSERT_TRUE(iface);
    QStringList names, kinds;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* c = iface->child(i); c && !c->object()) {
            names << c->text(QAccessible::Name);
            kinds << c->text(QAccessible::Description);
        }
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("未命名分组"), QString::fromUtf8("空白卡片")}));
    EXPECT_EQ(kinds, (QStringList{QString::fromUtf8("分组"), QString::fromUtf8("文本卡片")}));
}

// A card read from a stored text past the cap tells assistive tools it was cut, in the
// language shown; its name is what it shows.
TEST(CanvasBoardReach, ACutCardSaysSoToAssistiveTools) {
    json::Object stored;
    stored["id"] = "long";
    stored["text"] = json::str(QString(kCanvasTextCap + 5, QLatin1Char('k')));
    const struct {
        const char* locale;
        QString cut, whole;
    } cases[] = {
        {"en", QStringLiteral("Text card, Cut: 100,000 of 100,005 characters"), QStringLiteral("Text card")},
        {"zh", QString::fromUtf8("文本卡片，已截断：100,005 个字符中的 100,000 个"), QString::fromUtf8("文本卡片")},
    };
    for (const auto& c : cases) {
        ScopedLocalization language(c.locale);
        CanvasData data;
        data.nodes = {CanvasNode::fromJson(stored), boardCard("t", 400, 0)};
        InfiniteCanvasWidget board(&data, {});
        board.resize(800, 600);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&board);
        ASSERT_TRUE(iface);
        QStringList kinds;
        qsizetype longName = 0;
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface* card = iface->child(i); card && !card->object()) {
                kinds << card->text(QAccessible::Description);
                longName = std::max(longName, card->text(QAccessible::Name).size());
            }
        EXPECT_EQ(kinds, (QStringList{c.cut, c.whole})) << c.locale;
        EXPECT_EQ(longName, kCanvasTextCap) << c.locale;
    }
}

// What the allocator holds now, small blocks and mapped ones together.
qint64 heldBytes() {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

// The bytes a board still holds after painting, three times at three sizes, a card whose stored
// text has that length (beyond what reading the board holds).
qint64 heldAfterPainting(qsizetype storedLength) {
    CanvasData data;
    {
        json::Object stored;
        stored["id"] = "log";
        stored["type"] = "text";
        stored["width"] = 260;
        stored["height"] = 160;
        stored["text"] = json::str(QStringLiteral("Harbour log. ").repeated(storedLength / 13 + 1).left(storedLength));
        data.nodes = {CanvasNode::fromJson(stored), boardCard("tide", 320, 0)};
    }
    EXPECT_TRUE(data.nodes[0].textIsCut());
    const qint64 before = heldBytes();
    qint64 held = 0;
    InfiniteCanvasWidget board(&data, {});
    board.show();
    for (int width : {800, 900, 700}) {
        board.resize(width, 600);
        EXPECT_FALSE(board.grab().toImage().isNull());
        QApplication::processEvents();
        held = std::max(held, heldBytes() - before);
    }
    EXPECT_EQ(data.nodes[0].toJson().at("text").as_string().size(), std::size_t(storedLength)) << "the stored text stays whole";
    return held;
}

// A card whose stored text runs past the cap paints in memory of what it shows: what the board
// holds after painting does not grow with the stored text, kept once for writing back (each kept
// picture of the card held a copy of it, two bytes a character, and a 50 MB card took the note
// past 2 GB as it opened).
TEST(CanvasBoardReach, ACardPastTheCapPaintsInMemoryOfWhatItShows) {
    heldAfterPainting(kCanvasTextCap + 1);  // the first board of the process loads fonts and caches
    const qint64 small = heldAfterPainting(2 * 1024 * 1024);
    const qint64 large = heldAfterPainting(12 * 1024 * 1024);
    EXPECT_LT(large - small, 2 * 1024 * 1024) << "held after painting: " << small << " and " << large << " bytes";
}

TEST(CanvasBoardReach, AutoLayoutRunsThroughTheRunnerAndLandsAsOneChange) {
    Board b({boardCard("a", 0, 0), boardCard("b", 5, 5), boardCard("c", 10, 10)}, {boardEdge("e1", "a", "b"), boardEdge("e2", "a", "c")});
    b.widget->autoLayout("tree");
    QElapsedTimer t;
    t.start();
    while (b.widget->autoLayoutRunning() && t.elapsed() < 10000) QTest::qWait(5);
    drainBoardEvents();
    ASSERT_FALSE(b.widget->autoLayoutRunning());
    EXPECT_EQ(b.changes, 1);
    ASSERT_FALSE(b.messages.isEmpty());
    EXPECT_TRUE(b.messages.last().contains("Ctrl+Z")) << b.messages.last().toStdString();
    // The three cards no longer overlap.
    EXPECT_FALSE(b.data.nodes[0].bounds().intersects(b.data.nodes[1].bounds()));
    EXPECT_FALSE(b.data.nodes[1].bounds().intersects(b.data.nodes[2].bounds()));

    // A layout may end before the call returns (a small board) or later; what it hands back goes
    // in only over the board it was made from, unchanged since.
    Board edited({boardCard("a", 0, 0), boardCard("b", 5, 5)}, {boardEdge("e1", "a", "b")});
    const json::Object before = edited.data.toJson();
    LayoutRunner::BoardLayout laid{edited.data, {}};
    laid.board.nodes[1].x = 400;
    laid.outcome.changed = true;
    edited.data.nodes[0].text = "typed meanwhile";
    edited.widget->takeAutoLayout(&edited.data, before, laid, {});
    EXPECT_EQ(edited.changes, 0);
    EXPECT_EQ(edited.data.nodes[1].x, 5);
    ASSERT_FALSE(edited.messages.isEmpty());
    EXPECT_TRUE(edited.messages.last().contains("changed")) << edited.messages.last().toStdString();
    // Another board put in meanwhile, a failing engine, or a cancelled run: nothing changes.
    CanvasData other = edited.data;
    edited.widget->takeAutoLayout(&other, edited.data.toJson(), laid, {});
    edited.widget->takeAutoLayout(&edited.data, edited.data.toJson(), laid, "layout engine failed");
    EXPECT_EQ(edited.messages.last(), "layout engine failed");
    edited.widget->takeAutoLayout(&edited.data, edited.data.toJson(), std::nullopt, {});
    EXPECT_EQ(edited.changes, 0);
    EXPECT_EQ(edited.data.nodes[1].x, 5);
    // Over the same, unchanged board it goes in as one change.
    edited.widget->takeAutoLayout(&edited.data, edited.data.toJson(), laid, {});
    EXPECT_EQ(edited.changes, 1);
    EXPECT_EQ(edited.data.nodes[1].x, 400);

    // A board going while its layout runs is left alone.
    Board gone({boardCard("a", 0, 0), boardCard("b", 5, 5)}, {boardEdge("e1", "a", "b")});
    gone.widget->autoLayout("force");
    const int atCall = gone.changes;
    gone.widget.reset();
    QTest::qWait(50);
    drainBoardEvents();
    EXPECT_EQ(gone.changes, atCall);
}

TEST(CanvasBoardReach, ToolbarKeepsNeighboursConnectionPointsClear) {
    const QSizeF view(800, 600);
    const QRectF sel(300, 200, 200, 100);
    // The toolbar's box above: top 156, 36 high, about 296 wide around x 400.
    const QPointF above(402, 180);   // a neighbour's bottom point just above the selection
    const QPointF below(402, 320);   // one just below it
    const QPointF aside(700, 180);   // clear of both boxes
    struct Case {
        QList<QPointF> points;
        double top;
    };
    const std::vector<Case> cases{
        {{}, 156},
        {{aside}, 156},
        {{above}, 308},                 // above covers a point, below is clear
        {{above, below}, 156},          // both cover one: the rule's side stays
        {{above, QPointF(380, 170), below}, 308},  // below covers fewer
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeSelectionToolbar(sel, 1, false, view, c.points).y(), c.top) << c.points.size();
    // At the top of the view the toolbar goes below; a point there sends it back above only
    // when there is room above (here there is none).
    const QRectF high(300, 30, 200, 100);
    EXPECT_EQ(placeSelectionToolbar(high, 1, false, view).y(), 138);
    EXPECT_EQ(placeSelectionToolbar(high, 1, false, view, {QPointF(400, 150)}).y(), 138);
    const QRectF room(300, 60, 200, 100);
    EXPECT_EQ(placeSelectionToolbar(room, 1, false, view).y(), 16);
    EXPECT_EQ(placeSelectionToolbar(room, 1, false, view, {QPointF(400, 30)}).y(), 168);
    // The real width decides: a narrow toolbar misses a point the estimate would cover.
    EXPECT_EQ(placeSelectionToolbar(sel, 1, false, view, {QPointF(540, 180)}, 120).y(), 156);
}

TEST(CanvasBoardReach, ToolbarOnTheBoardStepsOffANeighboursPoint) {
    // "top" sits right above "sel": its bottom connection point is where the toolbar would go.
    Board b({boardCard("top", 350, 100, 100, 50), boardCard("sel", 350, 190, 100, 50)});
    b.widget->setSelectedNodes({"sel"});
    drainBoardEvents();
    CanvasSelectionToolbar* bar = b.widget->selectionToolbar();
    ASSERT_TRUE(bar && bar->isVisible());
    const QPointF point = b.widget->view().toScreen(QPointF(400, 150));
    EXPECT_FALSE(QRectF(bar->geometry()).adjusted(-7, -7, 7, 7).contains(point));
    EXPECT_GT(bar->y(), b.widget->view().toScreen(QPointF(0, 240)).y());
}

TEST(CanvasBoardReach, EdgePanelStaysInTheShownPartOfATallBoard) {
    ScopedLocalization en("en");
    QScrollArea area;
    area.resize(820, 400);
    auto* inner = new QWidget;
    inner->setFixedSize(800, 1200);
    area.setWidget(inner);
    Board b({boardCard("a", 0, 0), boardCard("b", 300, 0)}, {boardEdge("e", "a", "b")}, {800, 1200}, inner);
    b.widget->move(0, 0);
    b.widget->show();
    area.show();
    drainBoardEvents();
    b.widget->setSelectedEdges({"e"});
    drainBoardEvents();
    CanvasEdgePropertyPanel* panel = b.widget->edgePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    const auto shownPart = [&] { return b.widget->visibleRegion().boundingRect(); };
    EXPECT_TRUE(shownPart().contains(panel->geometry())) << panel->y();
    // Scrolling the note down moves the shown part, and the panel with it.
    area.verticalScrollBar()->setValue(500);
    drainBoardEvents();
    EXPECT_GE(panel->y(), 500);
    EXPECT_TRUE(shownPart().contains(panel->geometry())) << panel->y();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    drainBoardEvents();
    EXPECT_EQ(panel->geometry().bottom() + 1, 1200 - 12);
}

// The board's height follows the note's view (a status line showing under the page shrinks
// it): the panel stays at the shown corner, whole, as long as its edge stays selected.
TEST(CanvasBoardReach, EdgePanelFollowsTheBoardAsItsHeightChanges) {
    ScopedLocalization en("en");
    QWidget holder;
    holder.resize(800, 700);
    Board b({boardCard("a", 0, 0), boardCard("b", 300, 0)}, {boardEdge("e", "a", "b")}, {800, 600}, &holder);
    holder.show();
    drainBoardEvents();
    b.widget->setSelectedEdges({"e"});
    drainBoardEvents();
    CanvasEdgePropertyPanel* panel = b.widget->edgePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    for (const int height : {600, 430, 680, 360}) {
        b.widget->resize(800, height);
        drainBoardEvents();
        ASSERT_TRUE(panel->isVisible()) << height;
        EXPECT_EQ(panel->geometry().bottom() + 1, height - 12) << height;
        EXPECT_TRUE(b.widget->rect().contains(panel->geometry())) << height;
    }
    // A move inside the holder keeps it with the board as well.
    b.widget->move(0, 40);
    drainBoardEvents();
    EXPECT_EQ(panel->geometry().bottom() + 1, 360 - 12);
    EXPECT_EQ(b.widget->selectedEdgeIds(), QStringList{"e"});
}

TEST(CanvasBoardReach, SubmenusAreWideEnoughForTheirLongestEntry) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(lang));
        CanvasData data;
        InfiniteCanvasWidget board(&data, {});
        board.resize(1000, 700);
        board.show();
        drainBoardEvents();
        board.showContextMenu(board.mapToGlobal(QPoint(300, 100)), {300, 100});
        drainBoardEvents();
        CanvasContextMenu* menu = board.contextMenu();
        ASSERT_TRUE(menu);
        const QString label = localizedOrEnglish("Auto layout", QString::fromUtf8("自动布局"));
        int index = -1;
        for (int i = 0; i < menu->entries().size(); ++i)
            if (menu->entries()[i].label == label) index = i;
        ASSERT_GE(index, 0) << lang;
        menu->openSubmenu(index);
        QWidget* sub = menu->submenuPanel();
        ASSERT_TRUE(sub);
        QFont f = QApplication::font();
        f.setPixelSize(13);
        const QFontMetricsF fm(f);
        for (const CanvasMenuEntry& e : menu->entries()[index].submenu) {
            if (e.isDivider) continue;
            // The row's label box: 46 in, 16 off the right edge.
            EXPECT_LE(fm.horizontalAdvance(e.label), sub->width() - 46 - 16) << lang << " " << e.label.toStdString();
        }
        EXPECT_GE(sub->width(), 210);
        EXPECT_TRUE(QRect(QPoint(0, 0), menu->size()).contains(sub->geometry()));
        menu->closeAll(std::nullopt);
        drainBoardEvents();
    }
    // A wide submenu near the right edge opens to the left by its own width.
    QList<CanvasMenuEntry> wide{CanvasMenuEntry::item(A::copy, CanvasIcon::copy, QString(30, QLatin1Char('W')))};
    const int w = canvasMenuPanelWidth(wide, 210);
    EXPECT_GT(w, 300);
    EXPECT_EQ(placeCanvasSubmenu(wide, {600, 100}, 40, {1000, 720}).x(), 600 - w + 4);
}

}  // namespace skerrow
