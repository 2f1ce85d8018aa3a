#include "ui/graph/graph_view.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "ui/graph/graph_page.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

using Notes = std::vector<GraphNoteInput>;

std::shared_ptr<const Notes> makeNotes(int n) {
    auto out = std::make_shared<Notes>();
    for (int i = 0; i < n; ++i) out->push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), 0, {}});
    return out;
}

GraphLinkTable star(int n) {
    GraphLinkTable t;
    for (int i = 1; i < n; ++i) t.links["n0"] << QStringLiteral("n%1").arg(i);
    return t;
}

void turn() { QCoreApplication::processEvents(); }

// Tags that are all roots: each note's first tag is its group.
class FixedTagRoots final : public GraphTagSource {
public:
    explicit FixedTagRoots(QStringList roots) : roots_(std::move(roots)) {}
    bool isLoaded() const override { return true; }
    QStringList roots() const override { return roots_; }
    QStringList ancestors(const QString&) const override { return {}; }

private:
    QStringList roots_;
};

// Ticks the clock in 16 ms steps until the layout run ends (or the limit).
void runLayout(ManualClock& clock, GraphView& view, int maxTicks = 400) {
    for (int i = 0; i < maxTicks && view.isAnimating(); ++i) clock.advance(16);
}

// Pixels in the hue of the hover's lit edges (the current note's blue): in a graph of uniform
// colours with no current note and no search nothing else is drawn in it.
int litPixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgb(argb.pixel(x, y));
            if (c.hsvSaturationF() >= 0.15f && c.hsvHue() >= 224 && c.hsvHue() <= 245) ++n;
        }
    return n;
}

void hoverNode(GraphView& view, const QString& id) {
    const QPointF at = view.nodeViewCentre(*view.graphData()->getNode(id));
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

class GraphViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        links = star(6);
        view = std::make_unique<GraphView>(&links, nullptr, &events);
        view->resize(800, 600);
        view->show();
        GraphViewInputs in;
        in.notes = makeNotes(6);
        in.onNodeOpen = [this](const QString& id) { opened << id; };
        view->setInputs(in);
        turn();  // the layout starts after the frame
    }

    ScopedLocalization en{QStringLiteral("en_US")};
    ScopedManualClock clock;
    GraphLinkTable links;
    DerivedIndexEvents events;
    std::unique_ptr<GraphView> view;
    QStringList opened;
};

}  // namespace

TEST_F(GraphViewTest, LayoutRunsOnTheClockSettlesAndFits) {
    ASSERT_TRUE(view->isAnimating());
    EXPECT_EQ(view->layoutRuns(), 1);
    EXPECT_TRUE(view->painterInputs().layoutRunning);  // frames of a running layout take the draft edges
    log::Capture capture;
    runLayout(*clock, *view);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_FALSE(view->painterInputs().layoutRunning);
    EXPECT_FALSE(view->isTicking());
    EXPECT_TRUE(capture.contains("[GraphView] Layout done (converged) in "));
    // The fit flies for 350 ms, then shows every node inside the view.
    EXPECT_TRUE(view->flightRunning());
    clock->advance(400);
    EXPECT_FALSE(view->flightRunning());
    for (const GraphNode& n : view->graphData()->nodes()) {
        const QPointF c = view->nodeViewCentre(n);
        EXPECT_GE(c.x(), 40 - n.radius * view->scale() - 1);
        EXPECT_LE(c.x(), 760 + n.radius * view->scale() + 1);
    }
    EXPECT_EQ(*fitCamera(*view->graphData(), QSizeF(800, 600)), (GraphCamera{view->scale(), view->offset()}));
}

TEST_F(GraphViewTest, ALayoutThatDoesNotSettleStopsAtFiveSeconds) {
    log::Capture capture;
    clock->advance(16);
    clock->setNowMs(clock->nowMs() + 5000);  // the run has gone on for five seconds
    clock->advance(16);
    EXPECT_FALSE(view->isAnimating());
    ASSERT_TRUE(capture.contains("[GraphView] Layout done (timeout) in "));
}

TEST_F(GraphViewTest, FlightsEndWhereTheyAim) {
    runLayout(*clock, *view);
    clock->advance(400);
    view->resetView();
    clock->advance(175);
    EXPECT_NE(view->scale(), 1.0);  // half way
    clock->advance(200);
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    EXPECT_EQ(view->offset(), QPointF(0, 0));
    const GraphNode& n = view->graphData()->nodes()[2];
    view->centerOnNode(n.id);
    clock->advance(400);
    EXPECT_NEAR(view->nodeViewCentre(n).x(), 400, 1e-6);
    EXPECT_NEAR(view->nodeViewCentre(n).y(), 300, 1e-6);
    const int before = view->viewNotifier();
    view->centerOnNode("no such node");
    clock->advance(400);
    EXPECT_EQ(view->viewNotifier(), before);
}

TEST_F(GraphViewTest, ResizeAfterTheLayoutOnlyMovesTheBoundary) {
    runLayout(*clock, *view);
    clock->advance(400);
    const GraphCamera camera{view->scale(), view->offset()};
    const QPointF first(view->graphData()->nodes()[0].x, view->graphData()->nodes()[0].y);
    view->resize(1000, 700);
    turn();
    clock->advance(100);
    EXPECT_EQ(view->layoutRuns(), 1);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ((GraphCamera{view->scale(), view->offset()}), camera);
    EXPECT_EQ(QPointF(view->graphData()->nodes()[0].x, view->graphData()->nodes()[0].y), first);
    EXPECT_EQ(view->viewSize(), QSizeF(1000, 700));
}

TEST_F(GraphViewTest, NothingTicksWhileHiddenAndTheRunGoesOnWhenShown) {
    clock->advance(32);
    ASSERT_TRUE(view->isTicking());
    view->hide();
    EXPECT_FALSE(view->isTicking());
    const QPointF at(view->graphData()->nodes()[1].x, view->graphData()->nodes()[1].y);
    const int notifier = view->viewNotifier();
    clock->advance(10000);  // no timer of the view is left on the clock
    EXPECT_EQ(view->viewNotifier(), notifier);
    EXPECT_EQ(QPointF(view->graphData()->nodes()[1].x, view->graphData()->nodes()[1].y), at);
    EXPECT_TRUE(view->isAnimating());
    view->show();
    EXPECT_TRUE(view->isTicking());
    clock->advance(16);
    EXPECT_GT(view->viewNotifier(), notifier);
    // The hidden time does not count against the five seconds.
    log::Capture capture;
    runLayout(*clock, *view);
    EXPECT_TRUE(capture.contains("(converged)"));
}

TEST_F(GraphViewTest, IndexEventsAreCoalescedAndRebuildEventsIgnored) {
    runLayout(*clock, *view);
    const int builds = view->graphBuilds();
    events.post(DerivedIndexEvent::rebuildStarted);
    events.post(DerivedIndexEvent::rebuildFailed("disk"));
    turn();
    clock->advance(1000);
    EXPECT_EQ(view->graphBuilds(), builds);
    events.post(DerivedIndexEvent::noteUpdated("n1"));
    turn();
    clock->advance(200);
    events.post(DerivedIndexEvent::noteUpdated("n2"));
    turn();
    clock->advance(200);
    events.post(DerivedIndexEvent::rebuildCompleted(6));
    turn();
    clock->advance(499);
    EXPECT_EQ(view->graphBuilds(), builds);
    clock->advance(1);
    EXPECT_EQ(view->graphBuilds(), builds + 1);
    clock->advance(2000);
    EXPECT_EQ(view->graphBuilds(), builds + 1);
}

// A renamed note keeps the structure: its new title shows at once, its place and size stay.
TEST_F(GraphViewTest, ARenameShowsAfterTheNextIndexUpdate) {
    runLayout(*clock, *view);
    clock->advance(400);
    auto renamed = std::make_shared<Notes>(*makeNotes(6));
    (*renamed)[3].title = QStringLiteral("Renamed note");
    GraphViewInputs in = view->inputs();
    in.refreshNotes = [renamed] { return std::shared_ptr<const Notes>(renamed); };
    view->setInputs(in);
    const auto graph = view->graphData();
    const GraphNode before = *graph->getNode("n3");
    events.post(DerivedIndexEvent::noteUpdated("n3"));
    turn();
    clock->advance(500);
    EXPECT_EQ(view->graphData(), graph) << "same structure: the same graph";
    const GraphNode& after = *graph->getNode("n3");
    EXPECT_EQ(after.title, "Renamed note");
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.radius, before.radius);
    EXPECT_EQ(view->layoutRuns(), 1);
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(GraphViewTest, AStructureChangeDuringARunKeepsPlacedNodes) {
    clock->advance(160);
    const QPointF placed(view->graphData()->nodes()[2].x, view->graphData()->nodes()[2].y);
    links.links["n4"] = {"n5"};
    GraphViewInputs in = view->inputs();
    in.notes = makeNotes(7);
    view->setInputs(in);
    turn();
    EXPECT_EQ(view->layoutRuns(), 2);
    EXPECT_EQ(QPointF(view->graphData()->nodes()[2].x, view->graphData()->nodes()[2].y), placed);
    EXPECT_TRUE(view->isAnimating());
}

TEST_F(GraphViewTest, WheelZoomsAboutThePointerAndDoubleClickOpens) {
    runLayout(*clock, *view);
    clock->advance(400);
    const double scale = view->scale();
    const QPointF pointer(300, 200);
    const QPointF graphPoint = (pointer - view->offset()) / scale;
    QWheelEvent up(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &up);
    EXPECT_DOUBLE_EQ(view->scale(), scale * 1.1);
    EXPECT_NEAR(((pointer - view->offset()) / view->scale()).x(), graphPoint.x(), 1e-9);
    QWheelEvent down(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &down);
    EXPECT_DOUBLE_EQ(view->scale(), scale * 1.1 * 0.9);

    const GraphNode& n = view->graphData()->nodes()[4];
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, view->nodeViewCentre(n).toPoint());
    EXPECT_EQ(opened, QStringList{n.id});
    opened.clear();
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(GraphViewTest, DraggingTheBackgroundPans) {
    runLayout(*clock, *view);
    clock->advance(400);
    const QPointF offset = view->offset();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), view->mapToGlobal(QPointF(45, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(45, 25));
    EXPECT_EQ(view->offset(), offset + QPointF(40, 20));
}

TEST_F(GraphViewTest, HoverFadesInOverTheClock) {
    runLayout(*clock, *view);
    clock->advance(400);
    const GraphNode& hub = view->graphData()->nodes()[0];
    QMouseEvent move(QEvent::MouseMove, view->nodeViewCentre(hub), view->mapToGlobal(view->nodeViewCentre(hub)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    EXPECT_EQ(view->hoveredNodeId(), hub.id);
    EXPECT_EQ(view->painterInputs().highlightedNeighborIds.size(), 5);
    clock->advance(96);
    EXPECT_GT(view->hoverFade(), 0.5);  // out-cubic: past half way early
    EXPECT_LT(view->hoverFade(), 1.0);
    clock->advance(150);
    EXPECT_DOUBLE_EQ(view->hoverFade(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    clock->advance(250);
    EXPECT_DOUBLE_EQ(view->hoverFade(), 0.0);
    EXPECT_TRUE(view->painterInputs().highlightedNeighborIds.isEmpty());
}

// Whether an image shows anything but the paper.
bool inked(const QImage& image, QRgb paper) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (argb.pixel(x, y) != paper) return true;
    return false;
}

// The first frame that shows a graph shows the places of its layout's first tick: not the nodes
// piled at the origin before the run starts, nor the run's start places (tag rings), which the
// first tick scatters.
TEST(GraphViewFirstFrameTest, TheFirstFrameShownIsTheLayoutsFirstTick) {
    ScopedLocalization en{QStringLiteral("en_US")};
    ScopedManualClock clock;
    GraphLinkTable links = star(40);
    auto notes = std::make_shared<Notes>();
    for (int i = 0; i < 40; ++i)
        notes->push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), 0,
                                        {QStringLiteral("tag%1").arg(i % 3)}});
    FixedTagRoots tags({"tag0", "tag1", "tag2"});
    DerivedIndexEvents events;
    GraphView view(&links, &tags, &events);
    GraphViewInputs in;
    in.notes = notes;
    view.setInputs(in);
    view.resize(800, 600);
    view.show();
    const QRgb paper = view.palette().color(QPalette::Window).rgb();
    // Every frame until one shows nodes: where the nodes were when it was drawn.
    std::vector<QPointF> shownAt;
    int ticks = -1;
    for (int i = 0; i < 20 && shownAt.empty(); ++i) {
        if (inked(view.grab().toImage(), paper)) {
            for (const GraphNode& n : view.graphData()->nodes()) shownAt.push_back(QPointF(n.x, n.y));
            ticks = view.layoutWorker() ? view.layoutWorker()->ticksMade() : 0;
            break;
        }
        if (i == 0)
            turn();  // the run starts after the first frame
        else
            clock->advance(16);
    }
    ASSERT_FALSE(shownAt.empty()) << "no frame showed the graph";
    EXPECT_EQ(ticks, 1) << "the first frame showing nodes came before the first tick";
    // The first tick of the same run, made apart from the view.
    auto simulation = makeGraphSimulation(*view.graphData(), GraphNodeShape::dot, QSizeF(800, 600), LayoutResult{}, {});
    simulation->tick();
    for (std::size_t k = 0; k < shownAt.size(); ++k) {
        const QPointF want = simulation->positionAt(simulation->nodeIndex(view.graphData()->nodes()[k].id));
        EXPECT_NEAR(shownAt[k].x(), want.x(), 1e-6) << k;
        EXPECT_NEAR(shownAt[k].y(), want.y(), 1e-6) << k;
    }
}

// While the layout runs, a frame without a layer of the present scene shows the image last shown
// (a layer, or the frame last drawn in full) instead of drawing the graph itself. A hover makes a
// new scene: the ticks ask for its layer and bring it without waiting for a paint, the frames
// meanwhile show the earlier image, and then the hover's. A settled frame is drawn in full.
TEST_F(GraphViewTest, ANewSceneDuringTheLayoutShowsTheLastImageUntilItsLayerComes) {
    ASSERT_TRUE(view->isAnimating());
    const GraphEdgeLayerWorker* layers = view->edgeLayerWorker();
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->mode(), GraphEdgeLayerWorker::Mode::stepped);
    // The first frame of the graph's first run (after its first tick) has nothing to show and
    // draws itself; the frames after it show that until the first layer comes.
    clock->advance(16);
    view->repaint();
    const int full = view->framesDrawnInFull();
    ASSERT_GE(full, 1);
    const auto drawn = view->shownImage();
    ASSERT_TRUE(drawn);
    clock->advance(16);
    view->repaint();
    EXPECT_EQ(view->framesDrawnInFull(), full);
    const auto first = view->painterInputs().edgeImage;
    ASSERT_TRUE(first) << "the layer the first frame asked for came with the tick";
    EXPECT_TRUE(first->withNodes);
    EXPECT_EQ(view->shownImage(), first);

    const auto before = view->shownImage();
    const int generation = layers->generation();
    const int kept = view->keptFramesShown();
    hoverNode(*view, QStringLiteral("n0"));
    ASSERT_EQ(view->hoveredNodeId(), std::optional<QString>(QStringLiteral("n0")));
    clock->advance(16);  // sees the new scene and asks for its layer
    EXPECT_EQ(layers->generation(), generation + 1);
    EXPECT_FALSE(view->painterInputs().edgeImage) << "the earlier scene's layer is not the present one";
    for (int i = 0; i < 2; ++i) view->repaint();
    EXPECT_EQ(view->framesDrawnInFull(), full) << "frames waiting for the layer draw nothing themselves";
    EXPECT_GE(view->keptFramesShown(), kept + 2);
    EXPECT_EQ(view->shownImage(), before);
    EXPECT_EQ(litPixels(view->grab().toImage()), 0);
    clock->advance(16);  // the layer comes, with no paint asking for it
    const auto hovered = view->painterInputs().edgeImage;
    ASSERT_TRUE(hovered);
    EXPECT_EQ(hovered->generation, generation + 1);
    view->repaint();
    EXPECT_EQ(view->shownImage(), hovered);
    // Each frame asks for the next; once faded in, the lit edges show on the layer.
    for (int i = 0; i < 18; ++i) {
        clock->advance(16);
        view->repaint();
    }
    ASSERT_TRUE(view->isAnimating());
    EXPECT_DOUBLE_EQ(view->hoverFade(), 1.0);
    ASSERT_TRUE(view->shownImage());
    EXPECT_EQ(view->shownImage(), view->painterInputs().edgeImage);
    EXPECT_GT(litPixels(view->shownImage()->image), 50);
    EXPECT_EQ(litPixels(before->image), 0);
    EXPECT_EQ(view->framesDrawnInFull(), full);

    // Settled: a frame drawn in full, pixel for pixel as a painter draws it.
    runLayout(*clock, *view);
    ASSERT_FALSE(view->isAnimating());
    const int settledBefore = view->framesDrawnInFull();
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(view->framesDrawnInFull(), settledBefore + 1);
    QImage direct(view->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&direct);
        GraphPainterInputs in = view->painterInputs();
        EXPECT_FALSE(in.layoutRunning);
        EXPECT_FALSE(in.edgeImage);
        in.paintsPaper = true;
        GraphPainter(in, &view->textCache()).paint(p, QSizeF(view->size()));
    }
    EXPECT_EQ(shown, direct.convertToFormat(QImage::Format_ARGB32));
    EXPECT_GT(litPixels(shown), 50);
}

TEST_F(GraphViewTest, NodesAreNamedOverTheAccessibilityTree) {
    for (const char* locale : {"en_US", "zh_CN"}) {
        ScopedLocalization l(QString::fromLatin1(locale));
        view->setInputs(view->inputs());  // texts in the language now
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view.get());
        ASSERT_TRUE(iface);
        QString name = view->accessibleName();
        EXPECT_EQ(name, QString::fromUtf8(std::string(locale) == "en_US" ? "Note graph" : "知识图谱"));
        ASSERT_EQ(iface->childCount(), 6);
        QAccessibleInterface* hub = iface->child(0);
        ASSERT_TRUE(hub);
        EXPECT_EQ(hub->text(QAccessible::Name), "Note 0");
        EXPECT_EQ(hub->text(QAccessible::Description),
                  std::string(locale) == "en_US" ? QStringLiteral("5 outgoing links, 0 incoming links")
                                                 : QStringLiteral("5 条链出，0 条链入"));
        EXPECT_EQ(iface->indexOfChild(hub), 0);
        EXPECT_EQ(iface->child(3)->text(QAccessible::Description).startsWith(QStringLiteral("0")), true);
        EXPECT_EQ(hub->parent(), iface);
    }
}

TEST(GraphPageTest, EscapeClosesAndADoubleClickOpensTheNoteAfterClosing) {
    ScopedLocalization en(QStringLiteral("en_US"));
    ScopedManualClock clock;
    GraphLinkTable links = star(3);
    QWidget host;
    host.resize(900, 700);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QStringList opened;
    QPointer<GraphPage> page = openGraphPage(
        &host, [] { return *makeNotes(3); }, std::nullopt, [&](const QString& id) { opened << id; },
        GraphPageSources{&links, nullptr, nullptr, {}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->geometry(), host.rect());
    EXPECT_TRUE(page->view()->hasFocus() || !QApplication::activeWindow());
    // Tab goes round the page's own controls, never to the screen behind it.
    auto* behind = new QPushButton(QStringLiteral("Behind"), &host);
    behind->show();
    page->raise();
    page->closeButton()->setFocus();
    QTest::keyClick(page->closeButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->view());
    QTest::keyClick(page->view(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), page->closeButton());
    QSignalSpy closed(page.data(), &GraphPage::closed);
    QTest::keyClick(page->view(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(page->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);

    page = openGraphPage(
        &host, [] { return *makeNotes(3); }, QStringLiteral("n1"), [&](const QString& id) { opened << id; },
        GraphPageSources{&links, nullptr, nullptr, {}});
    turn();
    for (int i = 0; i < 400 && page->view()->isAnimating(); ++i) clock->advance(16);
    clock->advance(400);
    const GraphNode& n = page->view()->graphData()->nodes()[2];
    QTest::mouseDClick(page->view(), Qt::LeftButton, Qt::NoModifier, page->view()->nodeViewCentre(n).toPoint());
    EXPECT_EQ(opened, QStringList{"n2"});
    EXPECT_FALSE(page->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
}

// Lets the event loop run until done() holds or ms pass.
static bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

// On the system clock the layout runs on its worker thread: the view's frames take its places,
// a drag reaches the run, a new graph starts a new run whose places fit it, and closing the view
// mid-run ends the thread; while it runs the frames blit edges drawn on another thread.
TEST(GraphViewWorkerTest, LayoutOnItsThreadSettlesTakesDragsAndStopsWithTheView) {
    ScopedLocalization en{QStringLiteral("en_US")};
    GraphLinkTable links = star(40);
    DerivedIndexEvents events;
    auto view = std::make_unique<GraphView>(&links, nullptr, &events);
    view->resize(800, 600);
    view->show();
    GraphViewInputs in;
    in.notes = makeNotes(40);
    view->setInputs(in);
    ASSERT_TRUE(waitFor([&] { return view->layoutWorker() != nullptr; }, 5000));
    EXPECT_EQ(view->layoutWorker()->mode(), GraphLayoutWorker::Mode::thread);
    ASSERT_TRUE(view->isAnimating());
    const QPointF start(view->graphData()->getNode("n7")->x, view->graphData()->getNode("n7")->y);
    // Its frames blit edges drawn on the edge worker's thread.
    ASSERT_TRUE(view->edgeLayerWorker());
    EXPECT_EQ(view->edgeLayerWorker()->mode(), GraphEdgeLayerWorker::Mode::thread);
    ASSERT_TRUE(waitFor([&] { return view->painterInputs().edgeImage || !view->isAnimating(); }, 8000));
    EXPECT_GT(view->edgeLayerWorker()->layersDrawn(), 0);
    // With the nodes and labels on them: such a frame draws none of its own.
    if (const auto image = view->painterInputs().edgeImage) {
        EXPECT_TRUE(image->withNodes);
    }
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }, 8000));
    EXPECT_FALSE(view->painterInputs().edgeImage) << "a settled frame draws its edges in full";
    EXPECT_FALSE(view->layoutWorker()->isRunning());
    EXPECT_GT(view->layoutWorker()->ticksMade(), 0);
    const GraphNode* moved = view->graphData()->getNode("n7");
    EXPECT_NE(QPointF(moved->x, moved->y), start);  // the worker's places reached the graph
    ASSERT_TRUE(waitFor([&] { return !view->flightRunning(); }, 2000));

    // A drag of a settled layout runs it again with the node pinned where it was dropped.
    const GraphNode* n3 = view->graphData()->getNode("n3");
    const QPoint at = view->nodeViewCentre(*n3).toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 20)), view->mapToGlobal(QPointF(at + QPoint(30, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    ASSERT_EQ(view->draggingNodeId(), std::optional<QString>("n3"));
    EXPECT_TRUE(view->isAnimating());
    // Under a drag the frames draw the nodes themselves, so the dragged one keeps up with the
    // pointer: the layers come without them.
    ASSERT_TRUE(waitFor(
        [&] {
            view->repaint();
            return view->painterInputs().edgeImage || !view->isAnimating();
        },
        8000));
    if (const auto image = view->painterInputs().edgeImage) {
        EXPECT_FALSE(image->withNodes);
    }
    const QPointF dropped(view->graphData()->getNode("n3")->x, view->graphData()->getNode("n3")->y);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at + QPoint(30, 20));
    EXPECT_TRUE(view->hasPinnedNodes());
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }, 8000));
    const GraphNode* pinned = view->graphData()->getNode("n3");
    EXPECT_NEAR(pinned->x, dropped.x(), 1e-6);
    EXPECT_NEAR(pinned->y, dropped.y(), 1e-6);

    // A new graph of another size: its run's places are applied to it, never the old run's.
    GraphViewInputs more = view->inputs();
    more.notes = makeNotes(300);
    links = star(300);
    const int ticksBefore = view->layoutWorker()->ticksMade();
    view->setInputs(more);
    ASSERT_TRUE(waitFor([&] { return view->layoutRuns() == 2; }, 5000));
    ASSERT_TRUE(waitFor([&] { return view->layoutWorker()->ticksMade() > ticksBefore + 2; }, 5000));
    ASSERT_EQ(view->graphData()->nodes().size(), 300u);
    for (const GraphNode& n : view->graphData()->nodes()) ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
    // The pin of a node still in the graph stays where it was dropped.
    EXPECT_NEAR(view->graphData()->getNode("n3")->x, dropped.x(), 1e-6);
    // Closed while the run goes on and its edges are drawn: both threads end with the view.
    ASSERT_TRUE(view->isAnimating());
    view->repaint();  // asks for the edges of this frame
    view.reset();
}
