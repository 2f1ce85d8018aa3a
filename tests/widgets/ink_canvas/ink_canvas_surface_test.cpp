#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <QApplication>
#include <QPointingDevice>
#include <QScreen>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <QBackingStore>
#include <QPaintEvent>
#include <QtGui/private/qeventpoint_p.h>
#include <qpa/qplatformbackingstore.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace skerrow {
namespace {

struct RecordingStorage : InkCanvasStorage {
    int saves = 0;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        ++saves;
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

// Real widget delivery through the surface: a 400 x 300 canvas shown 1:1.
class InkCanvasSurfaceTest : public ::testing::Test {
protected:
    InkCanvasSurfaceTest() {
        InkCanvasAttrs a;
        a.width = 400;
        a.height = 300;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        surface_ = std::make_unique<InkCanvasSurface>(state_);
        surface_->setRawSampling(true);
        surface_->resize(400, 300);
        surface_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(surface_.get()));
    }

    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(surface_.get(), button, {}, from);
        QTest::mouseMove(surface_.get(), (from + to) / 2, 20);
        QTest::mouseRelease(surface_.get(), button, {}, to, 20);
    }

    RecordingStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    std::unique_ptr<InkCanvasSurface> surface_;
};

TEST_F(InkCanvasSurfaceTest, PreviewDrawsNothingEditingDraws) {
    drag(Qt::LeftButton, {20, 20}, {120, 20});
    EXPECT_TRUE(state_->strokes().isEmpty()) << "a preview takes no strokes";
    state_->setEditing(true);
    drag(Qt::LeftButton, {20, 20}, {120, 20});
    ASSERT_EQ(state_->strokes().size(), 1);
    EXPECT_EQ(storage_.saves, 1);
    EXPECT_EQ(surface_->accessibleName(), QStringLiteral("Drawing, 1 stroke"));
}

TEST_F(InkCanvasSurfaceTest, RoutingTable) {
    state_->setEditing(true);
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool nav;
        int strokes;
        bool moved;
    };
    const Case cases[] = {
        {"left draws", Qt::LeftButton, false, 1, false},
        {"middle pans", Qt::MiddleButton, false, 0, true},
        {"left in hand mode pans", Qt::LeftButton, true, 0, true},
    };
    for (const Case& c : cases) {
        state_->setView({});
        const qsizetype before = state_->strokes().size();
        state_->setNavMode(c.nav);
        drag(c.button, {50, 50}, {150, 90});
        EXPECT_EQ(state_->strokes().size() - before, c.strokes) << c.name;
        EXPECT_EQ(!state_->viewIsIdentity(), c.moved) << c.name;
    }
}

TEST_F(InkCanvasSurfaceTest, EraserThenUndoAndRedoKeys) {
    state_->setEditing(true);
    drag(Qt::LeftButton, {20, 100}, {300, 100});
    state_->setTool(InkTool::eraserVector);
    drag(Qt::LeftButton, {150, 60}, {150, 140});
    EXPECT_TRUE(state_->strokes().isEmpty());
    QTest::keyClick(surface_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state_->strokes().size(), 1);
    QTest::keyClick(surface_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state_->strokes().isEmpty());
}

TEST_F(InkCanvasSurfaceTest, CtrlWheelAndKeysZoomOnlyWhileEditing) {
    const QPoint at(200, 150);
    QWheelEvent wheel(at, surface_->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &wheel);
    EXPECT_EQ(state_->view().scale, 1.0);
    state_->setEditing(true);
    QWheelEvent again(at, surface_->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &again);
    EXPECT_NEAR(state_->view().scale, 1.1, 1e-9);
    QTest::keyClick(surface_.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(state_->view().scale, 1.21, 1e-9);
    // The plain wheel zooms too, one step an event about the pointer; sideways does nothing.
    QWheelEvent down(at, surface_->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &down);
    EXPECT_NEAR(state_->view().scale, 1.1, 1e-9);
    const QPointF translation = state_->view().translation;
    QWheelEvent sideways(at, surface_->mapToGlobal(at), {}, QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &sideways);
    EXPECT_NEAR(state_->view().scale, 1.1, 1e-9);
    EXPECT_EQ(state_->view().translation, translation);
}

TEST_F(InkCanvasSurfaceTest, TwoFingersNeverDraw) {
    state_->setEditing(true);
    std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
    QTest::touchEvent(surface_.get(), screen.get()).press(0, QPoint(100, 100));
    QTest::touchEvent(surface_.get(), screen.get()).stationary(0).press(1, QPoint(200, 100));
    QTest::touchEvent(surface_.get(), screen.get()).move(0, QPoint(60, 100)).move(1, QPoint(260, 100));
    QTest::touchEvent(surface_.get(), screen.get()).release(0, QPoint(60, 100)).release(1, QPoint(260, 100));
    EXPECT_TRUE(state_->strokes().isEmpty());
    EXPECT_FALSE(state_->liveStroke());
    EXPECT_EQ(storage_.saves, 0);
}

// Touch and stylus events as the window system hands them over, with their own times.
class InkCanvasSurfaceDevicesTest : public InkCanvasSurfaceTest {
protected:
    void pen(QEvent::Type type, QPointF at, quint64 ms) {
        const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent e(type, &pen_, at, surface_->mapToGlobal(at), 0.6, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                       held);
        e.setTimestamp(ms);
        QApplication::sendEvent(surface_.get(), &e);
    }
    void penStroke(QPointF from, QPointF to, quint64 ms) {
        pen(QEvent::TabletPress, from, ms);
        pen(QEvent::TabletMove, (from + to) / 2, ms + 20);
        pen(QEvent::TabletRelease, to, ms + 40);
    }
    void touch(QEvent::Type type, QList<std::pair<int, QPointF>> points, QEventPoint::State state, quint64 ms) {
        QList<QEventPoint> list;
        for (const auto& [id, pos] : points)
            list.append(QMutableEventPoint::withTimeStamp(ulong(ms), id, state, pos, pos, surface_->mapToGlobal(pos)));
        QTouchEvent e(type, &screen_, Qt::NoModifier, list);
        e.setTimestamp(ms);
        QApplication::sendEvent(surface_.get(), &e);
    }
    void fingerStroke(QPointF from, QPointF to, quint64 ms) {
        touch(QEvent::TouchBegin, {{1, from}}, QEventPoint::Pressed, ms);
        touch(QEvent::TouchUpdate, {{1, (from + to) / 2}}, QEventPoint::Updated, ms + 20);
        touch(QEvent::TouchEnd, {{1, to}}, QEventPoint::Released, ms + 40);
    }
    // Fingers that go down together and lift at once, without moving.
    void fingersTap(int fingers, QPointF at, quint64 ms) {
        QList<std::pair<int, QPointF>> points;
        for (int i = 0; i < fingers; ++i) points.append({i + 1, at + QPointF(60 * i, 0)});
        touch(QEvent::TouchBegin, points, QEventPoint::Pressed, ms);
        touch(QEvent::TouchEnd, points, QEventPoint::Released, ms + 60);
    }

    QPointingDevice pen_{QStringLiteral("test pen"), 5, QInputDevice::DeviceType::Stylus,
                         QPointingDevice::PointerType::Pen,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
    QPointingDevice screen_{QStringLiteral("test touch"), 6, QInputDevice::DeviceType::TouchScreen,
                            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0};
};

// A hand resting on the screen just after the pen lifts draws nothing; a finger a while later does.
TEST_F(InkCanvasSurfaceDevicesTest, PalmRejectionAfterThePenLifts) {
    state_->finishLoaded({}, {});
    state_->setEditing(true);
    penStroke({40, 40}, {200, 60}, 10'000);
    ASSERT_EQ(state_->strokes().size(), 1);
    EXPECT_GT(state_->strokes().back().points.front().pressure.value_or(0), 0.5) << "the stylus gives its pressure";
    const quint64 penUp = 10'040;
    const struct {
        quint64 after;
        int added;
    } cases[] = {{50, 0}, {390, 0}, {450, 1}, {2000, 1}};
    quint64 lastPen = penUp;
    for (const auto& c : cases) {
        const qsizetype before = state_->strokes().size();
        fingerStroke({60, 150}, {220, 180}, lastPen + c.after);
        EXPECT_EQ(state_->strokes().size() - before, c.added) << c.after << " ms after the pen lifted";
        EXPECT_FALSE(state_->liveStroke()) << c.after;
        penStroke({40, 250}, {80, 260}, lastPen + c.after + 3000);  // the pen again, far later
        lastPen = lastPen + c.after + 3040;
    }
}

// Two fingers tapped undo, three redo, only in edit mode; a tap of one finger is a dot, no undo.
TEST_F(InkCanvasSurfaceDevicesTest, FingerTapsUndoAndRedoWhileEditing) {
    state_->finishLoaded({}, {});
    state_->setEditing(true);
    fingerStroke({40, 40}, {200, 60}, 1000);
    fingerStroke({40, 120}, {200, 140}, 2000);
    ASSERT_EQ(state_->strokes().size(), 2);
    fingersTap(2, {100, 200}, 3000);
    EXPECT_EQ(state_->strokes().size(), 1) << "two fingers undo the last stroke";
    fingersTap(2, {100, 200}, 4000);
    EXPECT_TRUE(state_->strokes().isEmpty());
    fingersTap(3, {100, 200}, 5000);
    EXPECT_EQ(state_->strokes().size(), 1) << "three fingers redo";
    fingersTap(1, {300, 250}, 6000);
    EXPECT_EQ(state_->strokes().size(), 2) << "one finger taps a dot";
    // The preview takes no taps: nothing is undone behind the reader's back.
    state_->setEditing(false);
    const int saves = storage_.saves;
    fingersTap(2, {100, 200}, 7000);
    fingersTap(3, {100, 200}, 8000);
    EXPECT_EQ(state_->strokes().size(), 2);
    EXPECT_EQ(storage_.saves, saves);
}

// A decoration takes the press before the pen: a tap selects it, a drag moves it in canvas
// units (one stored change), and with it selected a press elsewhere only drops the selection.
TEST_F(InkCanvasSurfaceTest, DecorationsAreSelectedAndMovedBeforeThePenDraws) {
    Decoration star;
    star.id = QStringLiteral("star");
    star.resourceId = QStringLiteral("sticker:star");
    star.anchor.dx = 40;
    star.anchor.dy = 40;  // a 36 x 36 box at (40, 40)
    InkCanvasAttrs a = state_->attrs();
    a.decorations = {star};
    state_->setAttrs(a);
    QList<InkCanvasAttrs> requested;
    QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested,
                     [&requested](const InkCanvasAttrs& next) { requested.append(next); });
    state_->setEditing(true);
    state_->setView({.scale = 2, .translation = QPointF(0, 0)});  // the star covers (80..152) on screen
    QTest::mouseClick(surface_.get(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(state_->selectedDecorationIds(), QStringList{QStringLiteral("star")});
    EXPECT_TRUE(state_->strokes().isEmpty());
    // Ten pixels right at zoom 2: five canvas units, stored once.
    QTest::mousePress(surface_.get(), Qt::LeftButton, {}, QPoint(100, 100));
    for (int x = 102; x <= 110; x += 2) QTest::mouseMove(surface_.get(), QPoint(x, 100));
    QTest::mouseRelease(surface_.get(), Qt::LeftButton, {}, QPoint(110, 100));
    ASSERT_EQ(requested.size(), 1);
    EXPECT_DOUBLE_EQ(requested.last().decorations[0].anchor.dx, 45);
    EXPECT_DOUBLE_EQ(requested.last().decorations[0].anchor.dy, 40);
    EXPECT_TRUE(state_->strokes().isEmpty());
    // A stroke away from it drops the selection and draws nothing; the next one draws.
    drag(Qt::LeftButton, {300, 250}, {380, 250});
    EXPECT_TRUE(state_->selectedDecorationIds().isEmpty());
    EXPECT_TRUE(state_->strokes().isEmpty());
    drag(Qt::LeftButton, {300, 250}, {380, 250});
    EXPECT_EQ(state_->strokes().size(), 1);
    // Selected again, Delete takes it (and leaves the stroke).
    QTest::mouseClick(surface_.get(), Qt::LeftButton, {}, QPoint(100, 100));
    surface_->setFocus();
    QTest::keyClick(surface_.get(), Qt::Key_Delete);
    EXPECT_TRUE(state_->decorations().isEmpty());
    EXPECT_EQ(state_->strokes().size(), 1);
}

// A double click on a sticky note opens its editor at the note; what is typed is stored by a
// click outside, and Escape in it leaves the note as it was.
// A built-in sticker, see-through as they come, shows on a drawing placed away from its
// window's corner (as in a note): its box is painted, not left as paper.
TEST(InkCanvasSurfaceInWindow, ABuiltInStickerIsPaintedWhereItIs) {
    RecordingStorage storage;
    InkCanvasAttrs a;
    a.width = 400;
    a.height = 300;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("s"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(560, 420);
    InkCanvasSurface surface(state, &window);
    surface.setGeometry(120, 90, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    state->setView({});
    const QImage before = window.grab().toImage();
    Decoration star;
    star.id = QStringLiteral("star");
    star.resourceId = QStringLiteral("star");
    star.anchor.dx = 100;
    star.anchor.dy = 100;
    star.transform = DecorationTransform(2, 0, 0, 0.85);  // 72 x 72
    a.decorations = {star};
    state->setAttrs(a);
    const QImage after = window.grab().toImage();
    auto changedIn = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += before.pixel(x, y) != after.pixel(x, y);
        return n;
    };
    EXPECT_GT(changedIn(QRect(220, 190, 72, 72)), 72 * 72 / 10) << "the star's box looks like the paper";
    EXPECT_EQ(changedIn(QRect(340, 280, 72, 72)), 0) << "painted off its place";
}

TEST_F(InkCanvasSurfaceTest, StickyNoteOpensOnADoubleClickAndAClickOutsideStoresIt) {
    Decoration note;
    note.id = QStringLiteral("note");
    note.kind = DecorationKind::stickyNote;
    note.anchor.dx = 20;
    note.anchor.dy = 20;  // 120 x 120 at (20, 20)
    InkCanvasAttrs a = state_->attrs();
    a.decorations = {note};
    state_->setAttrs(a);
    state_->setEditing(true);
    state_->setView({});
    QTest::mouseDClick(surface_.get(), Qt::LeftButton, {}, QPoint(60, 60));
    QPlainTextEdit* editor = surface_->stickyEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), QRect(20, 20, 120, 120));
    QTest::keyClicks(editor, QStringLiteral("Hello"));
    QTest::mouseClick(surface_.get(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(surface_->stickyEditor(), nullptr);
    EXPECT_TRUE(state_->strokes().isEmpty());  // the click only closed the note
    EXPECT_EQ(json::optString(*state_->findDecoration(QStringLiteral("note"))->extras, "text"), QStringLiteral("Hello"));
    QTest::mouseDClick(surface_.get(), Qt::LeftButton, {}, QPoint(60, 60));
    ASSERT_NE(surface_->stickyEditor(), nullptr);
    QTest::keyClicks(surface_->stickyEditor(), QStringLiteral(" world"));
    QTest::keyClick(surface_->stickyEditor(), Qt::Key_Escape);
    EXPECT_EQ(surface_->stickyEditor(), nullptr);
    EXPECT_TRUE(state_->editing());
    EXPECT_EQ(json::optString(*state_->findDecoration(QStringLiteral("note"))->extras, "text"), QStringLiteral("Hello"));
}

TEST_F(InkCanvasSurfaceTest, RightClickAsksForTheMenu) {
    QList<QPoint> asked;
    QObject::connect(surface_.get(), &InkCanvasSurface::contextMenuRequested, [&](QPoint p) { asked.append(p); });
    QTest::mouseClick(surface_.get(), Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_EQ(asked.size(), 1);
}


// Inside a window, away from its corner (as a block lies in the editor): strokes drawn through
// the surface's input show under the pointer in the window's own pixels, first replayed, then
// from the tile images made between frames.
TEST(InkCanvasSurfaceInWindow, StrokeShowsUnderThePointerAtAnOffset) {
    RecordingStorage storage;
    InkCanvasAttrs a;
    a.width = 800;
    a.height = 600;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("w"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(900, 700);
    auto* surface = new InkCanvasSurface(state, &window);
    surface->setRawSampling(true);
    surface->setGeometry(310, 230, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    state->setEditing(true);
    state->resetView();
    ASSERT_LT(state->view().scale, 1.0) << "the canvas is fitted into the smaller view";
    const QPoint from(60, 160), to(340, 160);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    for (int x = from.x() + 20; x < to.x(); x += 20) QTest::mouseMove(surface, QPoint(x, from.y()), 5);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to, 5);
    ASSERT_EQ(state->strokes().size(), 1);
    const QPointF expected = state->view().toCanvas(QPointF(200, 160));
    bool onLine = false;
    for (const InkPoint& pt : state->strokes().front().points)
        onLine = onLine || std::abs(pt.y - expected.y()) < 1;
    EXPECT_TRUE(onLine) << "the view maps the pointer onto the stroke";

    auto darkUnder = [&](const char* when) {
        surface->repaint();
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        int dark = 0;
        for (int x = 100; x <= 300; x += 20) {
            bool found = false;
            for (int dy = -3; dy <= 3 && !found; ++dy) {
                const QPoint at = surface->mapTo(&window, QPoint(x, 160 + dy)) * shot.devicePixelRatio();
                found = qGray(shot.pixel(at)) < 200;  // the paper is white; a thin line antialiases to grey
            }
            dark += found;
        }
        EXPECT_GE(dark, 10) << when << ": the line is painted where it was drawn";
    };
    darkUnder("replayed");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();  // the tiles become images
    darkUnder("from images");
}

// Records the size of every repaint the surface gets.
struct PaintSizes : QObject {
    std::vector<int> areas;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent*>(e)->rect();
            areas.push_back(r.width() * r.height());
        }
        return false;
    }
};

// A stroke drawn sample by sample repaints only around its end, zoomed or not, on light and dark
// paper, and what the screen holds then is what a whole repaint shows.
TEST_F(InkCanvasSurfaceTest, ALiveStrokeRepaintsOnlyWhatChanged) {
    std::vector<InkPoint> base;
    for (int i = 0; i < 40; ++i) base.push_back({.x = 20.0 + i * 9, .y = 40 + 30 * std::sin(i * 0.3)});
    state_->finishLoaded({InkStroke{.id = 1, .width = 5, .points = InkPointList(base)}}, {});
    state_->setEditing(true);
    for (const auto& [paper, zoom] : {std::pair{QColor(Qt::white), 1.0}, std::pair{QColor(0x20, 0x22, 0x25), 1.7}}) {
        surface_->setPaperColor(paper);
        state_->setView({.scale = zoom, .translation = QPointF(-11.5, -7.25)});
        QCoreApplication::sendPostedEvents(surface_.get(), QEvent::UpdateRequest);
        PaintSizes sizes;
        surface_->installEventFilter(&sizes);
        std::vector<InkPoint> pts;
        const qint64 id = state_->allocateId();
        for (int i = 0; i < 120; ++i) {
            const double a = i * 0.11;
            pts.push_back({.x = 120 + 80 * std::cos(a) + i * 0.8, .y = 150 + 60 * std::sin(1.4 * a), .pressure = 0.3 + 0.5 * std::abs(std::sin(a))});
            state_->onStrokeUpdate(InkStroke{.id = id, .color = 0xFFE53935u, .width = 7, .points = InkPointList(pts)});
            QCoreApplication::sendPostedEvents(surface_.get(), QEvent::UpdateRequest);
        }
        surface_->removeEventFilter(&sizes);
        const QImage screen = surface_->backingStore()->handle()->toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = surface_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = screen.pixel(x, y), b = whole.pixel(x, y);
                differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))}) > 2;
            }
        EXPECT_EQ(differing, 0) << "zoom " << zoom;
        ASSERT_GE(sizes.areas.size(), 50u);  // samples the outline skips change nothing
        std::sort(sizes.areas.begin(), sizes.areas.end());
        EXPECT_LT(sizes.areas[sizes.areas.size() * 9 / 10], 400 * 300 / 20) << "zoom " << zoom;
        state_->onStrokeCancelled();
    }
}

}  // namespace
}  // namespace skerrow
