// The note's decoration layer over a real scroll area: where decorations sit and what they
// catch, the cached pictures, the accessible children, selection with handles and toolbar, the keyboard forms, copy and paste, the opacity gesture's
// end, Alt's pick cycle and the spoken names. The host applies each report to its list and
// hands the layer the new list, as the editor pane does.

#include "widgets/decorations/decoration_layer.h"

#include "config/s.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "core/decoration/decoration_clipboard.h"
#include "widgets/color_swatch.h"
#include "widgets/decorations/decoration_color_swatch_panel.h"
#include "widgets/decorations/decoration_edit_panels.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/decorations/sticky_note_inline_editor.h"
#include "gtest_qtry.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <numbers>

using namespace skerrow;

namespace {

Decoration deco(const char* id, DecorationKind kind, const char* resource, double x, double y, double scale = 1,
                double rotation = 0, qint64 z = 0, const char* extras = nullptr) {
    Decoration d;
    d.id = QString::fromLatin1(id);
    d.kind = kind;
    d.resourceId = QString::fromLatin1(resource);
    d.anchor.rel = AnchorRelation::free;
    d.anchor.dx = x;
    d.anchor.dy = y;
    d.transform = DecorationTransform(scale, rotation, z, 1.0);
    if (extras) d.extras = json::parseObject(QString::fromUtf8(extras));
    return d;
}

class DecorationLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(600, 500);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        DecorationLayer::Callbacks c;
        c.dragStart = [this](const Decoration& d) { log << QStringLiteral("dragStart ") + d.id; };
        c.dragUpdate = [this](const Decoration& d, QPointF delta) { change(d.id, [&](Decoration& x) { x.anchor.dx += delta.x(); x.anchor.dy += delta.y(); }); };
        c.dragEnd = [this](const Decoration& d) { log << QStringLiteral("dragEnd ") + d.id; };
        c.remove = [this](const Decoration& d) {
            log << QStringLiteral("remove ") + d.id;
            list.removeIf([&](const Decoration& x) { return x.id == d.id; });
            layer->setDecorations(list);
        };
        c.selectionChange = [this](bool on) { log << (on ? QStringLiteral("selected") : QStringLiteral("unselected")); };
        c.transformUpdate = [this](const Decoration& d, const DecorationTransform& t) { change(d.id, [&](Decoration& x) { x.transform = t; }); };
        c.transformEnd = [this](const Decoration& d) { log << QStringLiteral("transformEnd ") + d.id; };
        c.extrasUpdate = [this](const Decoration& d, const json::Object& e) {
            change(d.id, [&](Decoration& x) { x.extras = e; });
            log << QStringLiteral("extras ") + d.id;
        };
        c.anchorToggle = [this](const Decoration& d, bool floating) { log << QStringLiteral("anchor %1 %2").arg(d.id).arg(floating); };
        c.layerOrder = [this](const Decoration& d, DecorationZOrderOp op) { log << QStringLiteral("order %1 %2").arg(d.id, zOrderOpDebugText(op)); };
        c.paste = [this](const Decoration& d) { log << QStringLiteral("paste ") + d.id; };
        c.copy = [](const Decoration& d) { DecorationClipboard::instance().copy(d); };
        c.copied = [] { return DecorationClipboard::instance().tryPaste(); };
        c.viewportPoint = [](const Decoration&) { return std::optional<QPointF>(); };  // every block gone
        layer = std::make_unique<DecorationLayer>(&view, c);
    }
    void TearDown() override { layer.reset(); }
    void change(const QString& id, const std::function<void(Decoration&)>& edit) {
        for (Decoration& d : list)
            if (d.id == id) edit(d);
        layer->setDecorations(list);
    }
    void show(QList<Decoration> l) {
        list = std::move(l);
        layer->setDecorations(list);
    }
    QWidget* canvas() { return layer->canvas(); }
    QRect box(const char* id) {
        const std::optional<QRectF> b = layer->boxFor(QString::fromLatin1(id));
        return b ? b->toAlignedRect() : QRect();
    }
    bool drawn(const char* id) { return layer->boxFor(QString::fromLatin1(id)).has_value(); }
    QImage picture(const char* id) { return layer->pictureOf(QString::fromLatin1(id)); }
    bool focused(const char* id) { return layer->hasFocusOn(QString::fromLatin1(id)); }
    QWidget* viewport() { return view.viewport(); }
    void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(w, Qt::LeftButton, mods, at); }
    void clickViewport(QPoint vp, Qt::KeyboardModifiers mods = {}) {
        QWidget* w = viewport()->childAt(vp);
        ASSERT_NE(w, nullptr) << vp.x() << "," << vp.y();
        click(w, w->mapFrom(viewport(), vp), mods);
    }

    ScopedLocalization english{QStringLiteral("en")};
    QScrollArea view;
    std::unique_ptr<DecorationLayer> layer;
    QList<Decoration> list;
    QStringList log;
};

TEST_F(DecorationLayerTest, ItemsSitOnTheirScaledBoxesAndAGoneBlockHidesOne) {
    Decoration anchored = deco("gone", DecorationKind::sticker, "sticker-star", 0, 0);
    anchored.anchor.rel = AnchorRelation::after;
    anchored.anchor.blockId = QStringLiteral("deleted-block");
    show({deco("note", DecorationKind::stickyNote, "sticky-note-yellow", 200, 150, 2), anchored});
    // 120 x 120 at scale 2: 240 x 240, its top-left 60 left of and above the anchor point.
    EXPECT_EQ(box("note"), QRect(140, 90, 240, 240));
    EXPECT_FALSE(drawn("gone")) << "no point: not drawn";
    EXPECT_EQ(layer->shownIds(), QList<QString>{QStringLiteral("note")});
    EXPECT_EQ(layer->decorations().size(), 2) << "but kept in the list";
}

// A block's widget (a drawing, a board) made in the viewport after the decorations stays under
// them, as the exports draw it.
TEST_F(DecorationLayerTest, ABlockWidgetMadeLaterStaysUnderTheDecorations) {
    show({deco("over", DecorationKind::stickyNote, "sticky-note-yellow", 200, 150)});
    auto* block = new QWidget(viewport());
    block->setGeometry(0, 0, 600, 500);
    block->show();
    const QPoint centre = box("over").center();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewport()->childAt(centre) == canvas(); }));
    EXPECT_EQ(viewport()->childAt(QPoint(20, 20)), block) << "beside the note the block takes the press";
}

// One picture per decoration: a drag step or a turn repaints from the pictures already drawn;
// a change of a visual input (colour, opacity, scale) draws that decoration's picture once, and a
// user sticker's picture arriving draws that sticker anew.
TEST_F(DecorationLayerTest, PicturesAreDrawnOncePerLookAndADragDrawsNone) {
    show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100, 1, 0, 0, R"({"tint_color":"#112233"})"),
          deco("note", DecorationKind::stickyNote, "sticky-note-yellow", 300, 100),
          deco("mine", DecorationKind::sticker, "user-walk-photo", 100, 300)});
    canvas()->repaint();
    ASSERT_EQ(layer->pictureBuilds(), 3);
    const QImage starLook = picture("star");
    const int settled = layer->pictureBuilds();
    ASSERT_EQ(settled, 3) << "a look at the page draws nothing new";

    QWidget* w = canvas();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(110, 110));
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(w, QPoint(110 + 5 * i, 110 + 3 * i));
        w->repaint();
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(140, 128));
    w->repaint();
    EXPECT_EQ(box("star").topLeft(), QPoint(130, 118)) << "the star followed the pointer";
    EXPECT_EQ(layer->pictureBuilds(), settled) << "a drag draws no new picture";

    const struct {
        const char* what;
        std::function<void(Decoration&)> edit;
        int built;
    } steps[] = {
        {"turned", [](Decoration& d) { d.transform = DecorationTransform(1, 0.5, 0, 1); }, 0},
        {"moved to the front", [](Decoration& d) { d.transform = DecorationTransform(1, 0.5, 7, 1); }, 0},
        {"recoloured", [](Decoration& d) { d.extras = json::parseObject(QStringLiteral(R"({"tint_color":"#AA0000"})")); }, 1},
        {"faded", [](Decoration& d) { d.transform = DecorationTransform(1, 0.5, 7, 0.5); }, 1},
        {"scaled", [](Decoration& d) { d.transform = DecorationTransform(2, 0.5, 7, 0.5); }, 1},
    };
    for (const auto& step : steps) {
        const int before = layer->pictureBuilds();
        change(QStringLiteral("star"), step.edit);
        canvas()->repaint();
        EXPECT_EQ(layer->pictureBuilds() - before, step.built) << step.what;
    }
    EXPECT_NE(picture("star"), starLook);

    // The arrival of one user sticker's picture (the host lays the layer out again) draws only
    // that sticker again; a layout with nothing new draws nothing.
    const DecorationResources was = decorationResources();
    QImage arrived(8, 8, QImage::Format_ARGB32_Premultiplied);
    arrived.fill(Qt::magenta);
    bool loaded = false;
    DecorationResources r;
    r.userSticker = [&](const QString&, const QString&, const QString&) {
        return loaded ? UserStickerPicture{UserStickerLoadState::loaded, arrived} : UserStickerPicture{};
    };
    installDecorationResources(r);
    layer->relayout();
    canvas()->repaint();
    const int before = layer->pictureBuilds();
    layer->relayout();
    canvas()->repaint();
    EXPECT_EQ(layer->pictureBuilds(), before);
    loaded = true;
    layer->relayout();
    canvas()->repaint();
    EXPECT_EQ(layer->pictureBuilds() - before, 1);
    installDecorationResources(was);
}

// Assistive technology sees each drawn decoration as a child of the layer, by its spoken name,
// its box on screen, selected and focused as the keyboard moves; a hidden one is not listed.
// (The focus events themselves need a platform bridge: the decorations walk reads them.)

TEST_F(DecorationLayerTest, EachDecorationIsAnAccessibleChildThatTakesTheFocus) {
    Decoration gone = deco("gone", DecorationKind::sticker, "sticker-moon", 0, 0);
    gone.anchor.rel = AnchorRelation::after;
    gone.anchor.blockId = QStringLiteral("deleted-block");
    show({deco("stamp", DecorationKind::stamp, "stamp-done", 100, 100, 1, 0, 2, R"({"text":"DONE"})"), gone,
          deco("note", DecorationKind::stickyNote, "sticky-note-yellow", 300, 100, 1, 0, 1, R"({"text":"buy milk"})")});
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(canvas());
    ASSERT_NE(iface, nullptr);
    ASSERT_EQ(iface->childCount(), 2) << "the one whose block is gone is not listed";
    // Bottom first: the note (z 1), then the stamp (z 2).
    QAccessibleInterface* note = iface->child(0);
    QAccessibleInterface* stamp = iface->child(1);
    ASSERT_TRUE(note && stamp);
    EXPECT_EQ(note->text(QAccessible::Name), QStringLiteral("Sticky note: buy milk"));
    EXPECT_EQ(stamp->text(QAccessible::Name), QStringLiteral("Stamp: DONE"));
    EXPECT_EQ(stamp->parent()->object(), canvas());
    EXPECT_EQ(iface->indexOfChild(stamp), 1);
    EXPECT_EQ(iface->child(1), stamp) << "one interface per decoration, kept";
    EXPECT_EQ(stamp->rect(), QRect(canvas()->mapToGlobal(box("stamp").topLeft()), box("stamp").size()));
    EXPECT_EQ(iface->childAt(stamp->rect().center().x(), stamp->rect().center().y()), stamp);
    EXPECT_FALSE(stamp->state().invisible);
    EXPECT_FALSE(stamp->state().focused);

    layer->focusDecoration(QStringLiteral("stamp"));
    EXPECT_TRUE(stamp->state().focused);
    EXPECT_TRUE(stamp->state().selected);
    EXPECT_FALSE(note->state().focused);
    EXPECT_EQ(iface->focusChild(), stamp);
    // Tab steps in stored order: from the stamp to the note, which takes the focus.
    QTest::keyClick(canvas(), Qt::Key_Tab);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("note"));
    EXPECT_EQ(iface->focusChild(), note);
    EXPECT_TRUE(note->state().focused);
    EXPECT_FALSE(stamp->state().focused);
    EXPECT_FALSE(stamp->state().selected);

    // A removed decoration's child goes with it.
    const QAccessible::Id stampId = QAccessible::uniqueId(stamp);
    list.removeIf([](const Decoration& d) { return d.id == QLatin1String("stamp"); });
    layer->setDecorations(list);
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("Sticky note: buy milk"));
    EXPECT_EQ(QAccessible::accessibleInterface(stampId), nullptr);
}

// A locked decoration is drawn but takes no press: the press is left to the text below.
// Made in one language, the layer is named in the next after a switch.
TEST_F(DecorationLayerTest, TheLayersNameFollowsALanguageSwitch) {
    EXPECT_EQ(canvas()->accessibleName(), QStringLiteral("Decorations"));
    ScopedLocalization chinese{QStringLiteral("zh")};
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(canvas(), &change);
    EXPECT_EQ(canvas()->accessibleName(), QStringLiteral("装饰"));
}

TEST_F(DecorationLayerTest, ALockedDecorationIsDrawnButLetsThePressThrough) {
    Decoration locked = deco("locked", DecorationKind::sticker, "sticker-star", 100, 100);
    locked.locked = true;
    show({locked});
    ASSERT_TRUE(drawn("locked"));
    canvas()->repaint();
    EXPECT_EQ(layer->pictureBuilds(), 1);
    EXPECT_EQ(layer->decorationAt(QPointF(118, 118)), std::nullopt);
    // The viewport (the text) is where an ignored press goes on to.
    struct Seen : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } seen;
    viewport()->installEventFilter(&seen);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(118, 118));
    EXPECT_EQ(seen.presses, 1);
    EXPECT_TRUE(layer->selectedId().isEmpty());
    viewport()->removeEventFilter(&seen);
    seen.presses = 0;
    // An unlocked one at the same place keeps its press.
    locked.locked = false;
    show({locked});
    viewport()->installEventFilter(&seen);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(118, 118));
    viewport()->removeEventFilter(&seen);
    EXPECT_EQ(seen.presses, 0);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("locked"));
}

TEST_F(DecorationLayerTest, ATurnedTapeIsHitAlongItsLengthOnly) {
    // Tape 93.6 x 19.8, turned 45 degrees about its centre near (146.8, 109.9).
    show({deco("tape", DecorationKind::sticker, "tape-washi", 100, 100, 1, std::numbers::pi / 4, 0, R"({"render":"tape"})")});
    QWidget* tape = canvas();
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(viewport()->childAt(QPoint(147, 110)), tape) << "the centre";
    EXPECT_EQ(viewport()->childAt(QPoint(175, 138)), tape) << "along the turned strip";
    EXPECT_NE(viewport()->childAt(QPoint(104, 103)), tape) << "the upright box's empty corner lets the press through";
    EXPECT_NE(viewport()->childAt(QPoint(190, 103)), tape);
}

TEST_F(DecorationLayerTest, AClickSelectsWithHandlesAndToolbarAndAPressOutsideClears) {
    show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100)});
    EXPECT_EQ(layer->handles(), nullptr);
    clickViewport({118, 118});
    EXPECT_EQ(layer->selectedId(), QStringLiteral("star"));
    ASSERT_NE(layer->handles(), nullptr);
    EXPECT_EQ(layer->handles()->inputs().box, QRectF(100, 100, 36, 36));
    ASSERT_NE(layer->toolbar(), nullptr);
    EXPECT_TRUE(layer->toolbar()->isVisible());
    EXPECT_TRUE(focused("star"));
    EXPECT_TRUE(canvas()->hasFocus());
    // A press on a handle or the toolbar keeps the selection; one elsewhere ends it.
    QTest::mousePress(layer->handles()->handle(SelectionHandle::scaleTopLeft), Qt::LeftButton);
    QTest::mouseRelease(layer->handles()->handle(SelectionHandle::scaleTopLeft), Qt::LeftButton);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("star"));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_TRUE(layer->selectedId().isEmpty());
    EXPECT_EQ(layer->handles(), nullptr);
    EXPECT_EQ(layer->toolbar(), nullptr);
    EXPECT_EQ(log.filter(QStringLiteral("selected")), (QStringList{"selected", "unselected"}));
}

// After a scale or a turn by its handles the decoration keeps the keyboard, as after a move:
// Delete takes the decoration away, not a character of the text the keyboard had gone to.
TEST_F(DecorationLayerTest, AfterAScaleOrATurnTheKeyboardStaysOnTheDecoration) {
    auto* text = new QLineEdit(viewport());
    text->setGeometry(300, 300, 120, 24);
    text->show();
    for (const SelectionHandle which : {SelectionHandle::scaleBottomRight, SelectionHandle::rotate}) {
        SCOPED_TRACE(int(which));
        log.clear();
        text->setText(QStringLiteral("Tulips"));
        text->setCursorPosition(0);
        DecorationClipboard::instance().copy(deco("other", DecorationKind::sticker, "sticker-heart", 0, 0));
        show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100)});
        clickViewport({118, 118});
        ASSERT_NE(layer->handles(), nullptr);
        QWidget* handle = layer->handles()->handle(which);
        ASSERT_NE(handle, nullptr);
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseMove(handle, handle->rect().center() + QPoint(12, 12));
        text->setFocus();  // where the keyboard went during the drag
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center() + QPoint(12, 12));
        EXPECT_TRUE(log.contains(QStringLiteral("transformEnd star")));
        EXPECT_TRUE(canvas()->hasFocus());
        EXPECT_TRUE(focused("star"));
        EXPECT_NE(list.first().transform, DecorationTransform(1, 0, 0, 1.0)) << "the drag changed nothing";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        const std::optional<Decoration> copied = DecorationClipboard::instance().tryPaste();
        ASSERT_TRUE(copied.has_value());
        EXPECT_EQ(copied->resourceId, QStringLiteral("sticker-star"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        EXPECT_TRUE(log.contains(QStringLiteral("remove star")));
        EXPECT_EQ(text->text(), QStringLiteral("Tulips"));
    }
}

TEST_F(DecorationLayerTest, ADragFadesTheItemHidesTheChromeAndEndsOnce) {
    show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100)});
    QWidget* w = canvas();
    // The pointer's path in viewport points; the decoration follows it.
    auto at = [&](QPoint vp) { return w->mapFrom(viewport(), vp); };
    QTest::mousePress(w, Qt::LeftButton, {}, at({110, 110}));
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(w, at(QPoint(110 + 4 * i, 110 + 2 * i)));
    EXPECT_EQ(layer->handles(), nullptr) << "no handles while dragging";
    QTest::mouseRelease(w, Qt::LeftButton, {}, at({130, 120}));
    EXPECT_EQ(log.count(QStringLiteral("dragStart star")), 1);
    EXPECT_EQ(log.count(QStringLiteral("dragEnd star")), 1);
    EXPECT_NEAR(list[0].anchor.dx, 120, 0.5);
    EXPECT_NEAR(list[0].anchor.dy, 110, 0.5);
    EXPECT_NE(layer->handles(), nullptr) << "selected again after the drag";
}

TEST_F(DecorationLayerTest, TheKeyboardStepsMovesCopiesPastesAndDeletes) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100), deco("b", DecorationKind::sticker, "sticker-heart", 300, 100)});
    layer->focusDecoration(QStringLiteral("a"));
    QTest::keyClick(canvas(), Qt::Key_Tab);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("b"));
    EXPECT_TRUE(focused("b"));
    QTest::keyClick(canvas(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("a"));

    // Three presses and a Shift press, then the release: one gesture.
    log.clear();
    for (int i = 0; i < 3; ++i) QTest::keyPress(canvas(), Qt::Key_Right);
    QTest::keyPress(canvas(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyRelease(canvas(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(list[0].anchor.dx, 103);
    EXPECT_DOUBLE_EQ(list[0].anchor.dy, 110);
    EXPECT_EQ(log, (QStringList{"dragStart a", "dragEnd a"}));

    log.clear();
    QTest::keyClick(canvas(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(DecorationClipboard::instance().tryPaste(), list[0]);
    QTest::keyClick(canvas(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"paste a"});

    QTest::keyClick(canvas(), Qt::Key_Delete);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, QStringLiteral("b"));
    EXPECT_TRUE(layer->selectedId().isEmpty());

    // Escape hands the keyboard back to the text.
    layer->focusDecoration(QStringLiteral("b"));
    QTest::keyClick(canvas(), Qt::Key_Escape);
    EXPECT_TRUE(layer->selectedId().isEmpty());
    EXPECT_FALSE(focused("b"));
    EXPECT_FALSE(canvas()->hasFocus());
}

TEST_F(DecorationLayerTest, AltF10EntersTheToolbar) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100)});
    layer->focusDecoration(QStringLiteral("a"));
    ASSERT_NE(layer->toolbar(), nullptr);
    EXPECT_FALSE(layer->toolbar()->holdsFocus());
    QTest::keyClick(canvas(), Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(layer->toolbar()->holdsFocus());
    EXPECT_EQ(layer->selectedId(), QStringLiteral("a")) << "the selection stays while the toolbar has the keyboard";
}

TEST_F(DecorationLayerTest, KeysTheLayerDoesNotTakeStayTheEditors) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100)});
    layer->focusDecoration(QStringLiteral("a"));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    QApplication::sendEvent(canvas(), &letter);
    EXPECT_FALSE(letter.isAccepted());
    DecorationClipboard::instance() = DecorationClipboard();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(canvas(), &paste);
    EXPECT_FALSE(paste.isAccepted()) << "nothing copied: the editor's own paste runs";
}

TEST_F(DecorationLayerTest, TheOpacitySliderEndsItsGestureOnRelease) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100)});
    layer->focusDecoration(QStringLiteral("a"));
    QSlider* slider = layer->toolbar()->opacitySlider();
    slider->setSliderDown(true);
    slider->setValue(40);
    EXPECT_DOUBLE_EQ(list[0].transform.opacity(), 0.4);
    EXPECT_FALSE(log.contains(QStringLiteral("transformEnd a"))) << "held: shown, not stored";
    slider = layer->toolbar()->opacitySlider();
    slider->setSliderDown(false);
    EXPECT_GE(log.count(QStringLiteral("transformEnd a")), 1);
    log.clear();
    // A key step on the control is a gesture of its own.
    layer->toolbar()->opacitySlider()->setValue(55);
    EXPECT_DOUBLE_EQ(list[0].transform.opacity(), 0.55);
    EXPECT_EQ(log.count(QStringLiteral("transformEnd a")), 1);
}

TEST_F(DecorationLayerTest, ToolbarColoursOrderAndAnchor) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100, 1, 0, 0, R"({"tint_color":"#112233"})")});
    layer->focusDecoration(QStringLiteral("a"));
    DecorationSelectionToolbar* bar = layer->toolbar();
    bar->inputs().onColor({QStringLiteral("#abcdef"), DecorationColorPurpose::stickerTint});
    EXPECT_EQ(json::optString(*list[0].extras, "tint_color"), QStringLiteral("#ABCDEF"));
    layer->toolbar()->inputs().onColor({QString(), DecorationColorPurpose::stickerTint});
    ASSERT_TRUE(list[0].extras);
    EXPECT_FALSE(list[0].extras->contains("tint_color")) << "an empty choice removes the key";
    layer->toolbar()->inputs().onForward(true);
    layer->toolbar()->inputs().onBackward(false);
    layer->toolbar()->inputs().onAnchor(true);
    EXPECT_TRUE(log.contains(QStringLiteral("order a DecorationZOrderOp.toFront")));
    EXPECT_TRUE(log.contains(QStringLiteral("order a DecorationZOrderOp.backward")));
    EXPECT_TRUE(log.contains(QStringLiteral("anchor a 0"))) << "anchored is not floating";
}

TEST_F(DecorationLayerTest, AStickyNoteIsTypedInPlaceByDoubleClickOrEnter) {
    show({deco("n", DecorationKind::stickyNote, "sticky-note-yellow", 100, 100, 1, 0, 0, R"({"text":"buy milk","bg_color":"#F8BBD0"})"),
          deco("s", DecorationKind::sticker, "sticker-star", 300, 100)});
    QTest::mouseDClick(canvas(), Qt::LeftButton, {}, box("n").topLeft() + QPoint(20, 20));
    StickyNoteInlineEditor* editor = layer->stickyEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("buy milk"));
    EXPECT_EQ(editor->geometry(), QRect(100, 100, 120, 120)) << "over the note's box";
    EXPECT_FALSE(drawn("n")) << "the text box takes the note's place";
    EXPECT_TRUE(editor->hasFocus());
    // Escape: nothing stored, the note shows again.
    QTest::keyClicks(editor, QStringLiteral(" and bread"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->stickyEditor(), nullptr);
    EXPECT_EQ(json::optString(*list[0].extras, "text"), QStringLiteral("buy milk"));
    EXPECT_TRUE(drawn("n"));

    // Enter opens it again; the keyboard leaving it stores the text once.
    layer->focusDecoration(QStringLiteral("n"));
    QTest::keyClick(canvas(), Qt::Key_Return);
    editor = layer->stickyEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral(" and eggs"));
    log.clear();
    layer->focusDecoration(QStringLiteral("s"));
    QTRY_VERIFY(log.contains(QStringLiteral("extras n")));
    EXPECT_EQ(log.count(QStringLiteral("extras n")), 1);
    EXPECT_EQ(json::optString(*list[0].extras, "text"), QStringLiteral("buy milk and eggs"));
    EXPECT_EQ(json::optString(*list[0].extras, "bg_color"), QStringLiteral("#F8BBD0")) << "the other extras kept";

    QTest::mouseDClick(canvas(), Qt::LeftButton, {}, box("s").topLeft() + QPoint(5, 5));
    EXPECT_EQ(layer->stickyEditor(), nullptr) << "a sticker has no text to type";
}

TEST(StickyNoteInlineEditorTest, ColoursSizeAndReportingOnce) {
    ScopedLocalization english(QStringLiteral("en"));
    struct ColourCase {
        const char* extras;
        QColor bg;
    };
    const ColourCase colours[] = {
        {R"({"bg_color":"pink"})", QColor(0xFF, 0xEB, 0x3B)},
        {R"({"bg_color":"#80F8BBD0"})", QColor(0xF8, 0xBB, 0xD0, 128)},
        {nullptr, QColor(0xFF, 0xEB, 0x3B)},
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(StickyNoteInlineEditor::backgroundOf(deco("n", DecorationKind::stickyNote, "", 0, 0, 1, 0, 0, c.extras)), c.bg)
            << (c.extras ? c.extras : "none");
    EXPECT_EQ(StickyNoteInlineEditor::textColorOf(deco("n", DecorationKind::stickyNote, "", 0, 0)), QColor(0x21, 0x21, 0x21));

    QWidget host;
    host.resize(400, 400);
    QLineEdit elsewhere(&host);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    int commits = 0, cancels = 0;
    QString committed;
    auto* big = new StickyNoteInlineEditor(deco("n", DecorationKind::stickyNote, "", 0, 0, 1.5), [&](const QString& t) { ++commits; committed = t; },
                                           [&] { ++cancels; }, 1.0, &host);
    big->show();
    EXPECT_EQ(big->size(), QSize(180, 180));
    EXPECT_EQ(big->font().pixelSize(), 21);
    QTRY_VERIFY(big->hasFocus());
    EXPECT_TRUE(big->toPlainText().isEmpty());
    EXPECT_EQ(big->textCursor().position(), 0);
    // Leaving unchanged still reports the text, once.
    elsewhere.setFocus();
    big->setFocus();
    elsewhere.setFocus();
    QTRY_COMPARE(commits, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(committed, QString());

    commits = 0;
    auto* other = new StickyNoteInlineEditor(deco("m", DecorationKind::stickyNote, "", 0, 0, 1, 0, 0, R"({"text":"hi"})"),
                                             [&](const QString&) { ++commits; }, [&] { ++cancels; }, 1.0, &host);
    other->show();
    other->setFocus();
    EXPECT_EQ(other->textCursor().position(), 2) << "the caret at the end";
    QTest::keyClick(other, Qt::Key_Escape);
    elsewhere.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(commits, 0) << "Escape, then the focus leaving: only the cancel";
}

TEST_F(DecorationLayerTest, AltClicksWalkDownAStack) {
    // Large enough that the selected one's handles leave the shared middle free.
    show({deco("z1", DecorationKind::sticker, "sticker-star", 100, 100, 3, 0, 1),
          deco("z3", DecorationKind::sticker, "sticker-heart", 110, 110, 3, 0, 3),
          deco("z2", DecorationKind::sticker, "sticker-moon", 105, 105, 3, 0, 2)});
    QStringList picked;
    for (int i = 0; i < 4; ++i) {
        clickViewport({125, 125}, Qt::AltModifier);
        picked << layer->selectedId();
    }
    EXPECT_EQ(picked, (QStringList{"z3", "z2", "z1", "z3"}));
}

TEST_F(DecorationLayerTest, SpokenNamesInBothLanguages) {
    const Decoration note = deco("n", DecorationKind::stickyNote, "sticky-note-yellow", 0, 0, 1, 0, 0, R"({"text":"buy milk"})");
    const Decoration stamp = deco("s", DecorationKind::sticker, "stamp-done", 0, 0, 1, 0, 0, R"({"render":"stamp","text":"DONE"})");
    const Decoration star = deco("t", DecorationKind::sticker, "sticker-star", 0, 0);
    // Stored without text or render (an older note, the agent): read by the label it shows.
    const Decoration bare = deco("b", DecorationKind::stamp, "stamp-urgent", 0, 0);
    EXPECT_EQ(DecorationLayer::spokenName(note), QStringLiteral("Sticky note: buy milk"));
    EXPECT_EQ(DecorationLayer::spokenName(stamp), QStringLiteral("Stamp: DONE"));
    EXPECT_EQ(DecorationLayer::spokenName(bare), QStringLiteral("Stamp: URG!"));
    EXPECT_EQ(DecorationLayer::spokenName(star), QStringLiteral("Sticker: Star"));
    // A sticker the catalogue does not know is read by its id.
    EXPECT_EQ(DecorationLayer::spokenName(deco("u", DecorationKind::sticker, "sticker-unknown", 0, 0)),
              QStringLiteral("Sticker: sticker-unknown"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(DecorationLayer::spokenName(star), QStringLiteral("贴纸：星星"));
    EXPECT_EQ(DecorationLayer::spokenName(note), QStringLiteral("便签：buy milk"));
    EXPECT_EQ(DecorationLayer::spokenName(stamp), QStringLiteral("印章：DONE"));
}

TEST_F(DecorationLayerTest, AWheelOverADecorationScrollsTheNoteWithinItsRange) {
    auto* tall = new QWidget;
    tall->setFixedSize(560, 3000);
    view.setWidget(tall);
    show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100)});
    QWidget* star = canvas();
    ASSERT_NE(star, nullptr);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        const QPointF at = QPointF(box("star").topLeft()) + QPointF(10, 10);
        QWheelEvent e(at, star->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(star, &e);
        return e.isAccepted();
    };
    // A notch down: the lines the system sets, as the note's own wheel scrolls.
    EXPECT_TRUE(wheel({}, {0, -120}));
    EXPECT_EQ(bar->value(), QApplication::wheelScrollLines() * bar->singleStep());
    const int afterNotch = bar->value();
    // A touchpad's pixels as given, up and down.
    EXPECT_TRUE(wheel({0, -40}, {0, -40}));
    EXPECT_EQ(bar->value(), afterNotch + 40);
    EXPECT_TRUE(wheel({0, 25}, {0, 25}));
    EXPECT_EQ(bar->value(), afterNotch + 15);
    // Clamped at the end; a sideways wheel is not the decoration's.
    EXPECT_TRUE(wheel({0, -100000}, {0, -100000}));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(wheel({30, 0}, {30, 0}));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(DecorationLayerTest, ADecorationPulledIntoACanvasBlockShowsTheDashedHintAndItsTooltip) {
    layer->callbacks().viewportPoint = [](const Decoration& d) {
        return std::optional<QPointF>(QPointF(d.id == QLatin1String("inside") ? 100 : 300, 200));
    };
    layer->callbacks().blockType = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("canvas-1")) return QStringLiteral("canvas");
        return QStringLiteral("paragraph");
    };
    Decoration inside = deco("inside", DecorationKind::sticker, "sticker-star", 0, -30);
    inside.anchor.rel = AnchorRelation::after;
    inside.anchor.blockId = QStringLiteral("canvas-1");
    Decoration below = inside;
    below.id = QStringLiteral("below");
    below.anchor.dy = 30;
    Decoration text = inside;
    text.id = QStringLiteral("text");
    text.anchor.blockId = QStringLiteral("para-1");
    show({inside, below, text});

    const auto orangeOnTopEdge = [&](const char* id) {
        const QImage image = picture(id);
        EXPECT_FALSE(image.isNull()) << id;
        int n = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, 2);
            if (c.alpha() > 100 && c.red() > 200 && c.green() > 90 && c.green() < 150 && c.blue() < 60) ++n;
        }
        return n;
    };
    EXPECT_GT(orangeOnTopEdge("inside"), 5);
    EXPECT_EQ(orangeOnTopEdge("below"), 0);
    EXPECT_EQ(orangeOnTopEdge("text"), 0);
    // The hint is the decoration's accessible description and its tooltip.
    QAccessibleInterface* layerAccessible = QAccessible::queryAccessibleInterface(canvas());
    ASSERT_NE(layerAccessible, nullptr);
    const auto described = [&](const char* id) {
        const qsizetype at = layer->shownIds().indexOf(QString::fromLatin1(id));
        QAccessibleInterface* child = at < 0 ? nullptr : layerAccessible->child(int(at));
        return child ? child->text(QAccessible::Description) : QStringLiteral("(none)");
    };
    EXPECT_EQ(described("inside"), DecorationLayer::canvasHintText());
    EXPECT_EQ(described("below"), QString());
    QHelpEvent tip(QEvent::ToolTip, box("inside").center(), canvas()->mapToGlobal(box("inside").center()));
    QApplication::sendEvent(canvas(), &tip);
    EXPECT_EQ(QToolTip::text(), DecorationLayer::canvasHintText());
    QToolTip::hideText();
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(DecorationLayer::canvasHintText(), QStringLiteral("导出时位置可能不准。请挪到画板/白板下方，或在画板编辑态内添加"));
}

// One look for the toolbar of every host: what it offers follows from the decoration alone.
TEST(DecorationToolbarLook, EditKindColoursAndTheTurnedBoxFollowTheDecoration) {
    struct Case {
        Decoration d;
        DecorationSelectionToolbar::EditKind edit;
        bool showColor;
        DecorationColorPurpose purpose;
    };
    using K = DecorationSelectionToolbar::EditKind;
    const Case cases[] = {
        {deco("n", DecorationKind::stickyNote, "sticky-note-pink", 0, 0), K::stickyNote, true, DecorationColorPurpose::stickyBg},
        {deco("s", DecorationKind::stamp, "stamp-done", 0, 0), K::stamp, true, DecorationColorPurpose::stickerTint},
        {deco("r", DecorationKind::sticker, "stamp-ok", 0, 0, 1, 0, 0, R"({"render":"stamp"})"), K::stamp, true,
         DecorationColorPurpose::stickerTint},
        {deco("p", DecorationKind::sticker, "user-1234", 0, 0), K::photo, false, DecorationColorPurpose::stickerTint},
        {deco("t", DecorationKind::sticker, "sticker-star", 0, 0), K::none, true, DecorationColorPurpose::stickerTint},
    };
    for (const Case& c : cases) {
        const DecorationSelectionToolbar::Inputs in = decorationToolbarLook(c.d, QRectF(0, 0, 100, 20), Qt::white);
        EXPECT_EQ(in.edit, c.edit) << c.d.id.toStdString();
        EXPECT_EQ(in.showColor, c.showColor) << c.d.id.toStdString();
        EXPECT_EQ(in.colorPurpose, c.purpose) << c.d.id.toStdString();
        EXPECT_FALSE(in.showAnchor) << "the note's layer adds its anchor itself";
    }
    // A quarter turn: the bar keeps clear of the standing box.
    const Decoration turned = deco("p", DecorationKind::sticker, "user-1", 0, 0, 1, std::numbers::pi / 2, 0,
                                   R"({"polaroid_filter":"sepia","render":"polaroid","text":"Beach"})");
    const DecorationSelectionToolbar::Inputs in = decorationToolbarLook(turned, QRectF(0, 0, 100, 20), Qt::white);
    EXPECT_NEAR(in.box.left(), 40, 1e-6);
    EXPECT_NEAR(in.box.top(), -40, 1e-6);
    EXPECT_NEAR(in.box.width(), 20, 1e-6);
    EXPECT_NEAR(in.box.height(), 100, 1e-6);
    EXPECT_EQ(in.filter, QStringLiteral("sepia")) << "the older filter key when the newer is missing";
    EXPECT_TRUE(in.polaroid);
    EXPECT_EQ(in.caption, QStringLiteral("Beach"));
}

// The stamp editor previews on the page; Done stores the edit once, Escape leaves the stamp as it was.
TEST_F(DecorationLayerTest, TheStampEditorPreviewsThenStoresOnDoneOrDropsOnEscape) {
    show({deco("st", DecorationKind::sticker, "stamp-done", 100, 100, 1, 0, 0, R"({"render":"stamp","text":"DONE"})")});
    const QImage stored = picture("st");
    const auto openEditor = [&]() -> QLineEdit* {
        layer->focusDecoration(QStringLiteral("st"));
        layer->toolbar()->edit();
        QWidget* card = layer->toolbar()->stampEditor();
        return card ? card->findChild<QLineEdit*>() : nullptr;
    };
    QLineEdit* text = openEditor();
    ASSERT_NE(text, nullptr);
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "LATE");
    EXPECT_FALSE(log.contains(QStringLiteral("extras st"))) << "a preview stores nothing";
    EXPECT_EQ(list[0].extraText("text"), QStringLiteral("DONE"));
    EXPECT_NE(picture("st"), stored) << "the page shows the typed text";
    QTest::keyClick(text, Qt::Key_Return);  // Done
    EXPECT_EQ(log.count(QStringLiteral("extras st")), 1) << "one stored step";
    EXPECT_EQ(list[0].extraText("text"), QStringLiteral("LATE"));
    const QImage late = picture("st");
    QTRY_VERIFY(layer->toolbar()->stampEditor() == nullptr);  // the closed card has gone

    text = openEditor();
    ASSERT_NE(text, nullptr);
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "NOPE");
    EXPECT_NE(picture("st"), late);
    ASSERT_NE(layer->toolbar()->stampEditor(), nullptr);
    QTest::keyClick(layer->toolbar()->stampEditor(), Qt::Key_Escape);
    QTRY_VERIFY(layer->toolbar()->stampEditor() == nullptr);
    EXPECT_EQ(log.count(QStringLiteral("extras st")), 1) << "Escape stores nothing";
    EXPECT_EQ(list[0].extraText("text"), QStringLiteral("LATE"));
    EXPECT_EQ(picture("st"), late) << "and the page shows the stored stamp again";
}

// A colour tried in the panel shows on the page and stores nothing; Escape puts the stored look
// back. The panels open beside the decoration (right when there is room, else left), clear of it,
// and draw on the page's paper.
TEST_F(DecorationLayerTest, TheColourPanelPreviewsAndPanelsSitBesideTheDecoration) {
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    view.setPalette(dark);
    show({deco("a", DecorationKind::sticker, "sticker-star", 60, 200),
          deco("st", DecorationKind::stamp, "stamp-done", 470, 200, 1, 0, 0, R"({"text":"DONE"})")});
    layer->focusDecoration(QStringLiteral("a"));
    const QImage stored = picture("a");
    QWidget* card = layer->toolbar()->openColorMenu();
    ASSERT_NE(card, nullptr);
    const QRect sticker = box("a");
    EXPECT_EQ(card->x(), sticker.right() + 1 + 10) << "right of the sticker";
    EXPECT_FALSE(card->geometry().intersects(sticker));
    EXPECT_LT(card->grab().toImage().pixelColor(card->width() / 2, card->height() - 4).lightnessF(), 0.5) << "on the dark paper";
    DecorationColorSwatchPanel* panel = layer->toolbar()->colorPanel();
    ASSERT_TRUE(panel->swatches()[0]->hasFocus()) << "the keyboard starts on the marked (clear) swatch";
    QTest::keyClick(panel->swatches()[0], Qt::Key_Right);
    QTest::keyClick(panel->swatches()[1], Qt::Key_Right);
    EXPECT_NE(picture("a"), stored) << "the tried colour shows";
    EXPECT_FALSE(log.contains(QStringLiteral("extras a"))) << "and is not stored";
    QTest::keyClick(panel->swatches()[2], Qt::Key_Escape);
    QTRY_VERIFY(layer->toolbar()->colorPanel() == nullptr);
    EXPECT_EQ(picture("a"), stored) << "Escape puts it back";
    EXPECT_FALSE(log.contains(QStringLiteral("extras a")));

    layer->focusDecoration(QStringLiteral("st"));
    layer->toolbar()->edit();
    QWidget* stampCard = layer->toolbar()->stampEditor();
    ASSERT_NE(stampCard, nullptr);
    const QRect stamp = box("st");
    EXPECT_EQ(stampCard->geometry().right() + 1, stamp.left() - 10) << "left of a stamp near the right edge";
    EXPECT_FALSE(stampCard->geometry().intersects(stamp));
}

// A click on a panel's chip is inside the selection's group: the stamp stays selected and the
// panel open, showing the pick. With no room beside the decoration in a narrow editor, the card
// leans aside instead of covering it.
TEST_F(DecorationLayerTest, APanelsChipTakesAClickAndANarrowEditorKeepsTheDecorationInSight) {
    view.resize(560, 600);
    show({deco("st", DecorationKind::stickyNote, "sticky-note-yellow", 220, 250),
          deco("sp", DecorationKind::sticker, "stamp-done", 60, 60, 1, 0, 0, R"({"render":"stamp","text":"DONE"})")});
    layer->focusDecoration(QStringLiteral("st"));
    QWidget* card = layer->toolbar()->openColorMenu();
    ASSERT_NE(card, nullptr);
    const QRect note = box("st");
    EXPECT_LT(card->geometry().intersected(note).width(), note.width() / 2) << "the note stays mostly in sight";

    layer->focusDecoration(QStringLiteral("sp"));
    layer->toolbar()->edit();
    StampEditPanel* panel = layer->toolbar()->stampPanel();
    ASSERT_NE(panel, nullptr);
    const QImage before = picture("sp");
    QTest::mouseClick(panel->shapeChip(QStringLiteral("hexagon")), Qt::LeftButton);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("sp"));
    ASSERT_EQ(layer->toolbar()->stampPanel(), panel) << "the panel stays open";
    EXPECT_EQ(panel->shape(), QStringLiteral("hexagon"));
    EXPECT_NE(picture("sp"), before) << "the page shows the hexagon";
    EXPECT_FALSE(log.contains(QStringLiteral("extras sp")));
}

}  // namespace
