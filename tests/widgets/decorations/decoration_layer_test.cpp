// The note's decoration layer over a real scroll area: where items sit and what they catch,
// selection with handles and toolbar, the keyboard forms, copy and paste, the opacity gesture's
// end, Alt's pick cycle and the spoken names. The host applies each report to its list and
// hands the layer the new list, as the editor pane does.

#include "widgets/decorations/decoration_layer.h"

#include "config/s.h"
#include "core/decoration/decoration_clipboard.h"
#include "widgets/color_swatch.h"
#include "widgets/decorations/decoration_color_swatch_panel.h"
#include "widgets/decorations/decoration_edit_panels.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/decorations/sticky_note_inline_editor.h"
#include "gtest_qtry.h"

#include <QApplication>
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
    QWidget* item(const char* id) { return layer->itemFor(QString::fromLatin1(id)); }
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
    ASSERT_NE(item("note"), nullptr);
    EXPECT_EQ(item("note")->geometry(), QRect(140, 90, 240, 240));
    EXPECT_FALSE(item("gone")->isVisible()) << "no point: not drawn";
    EXPECT_EQ(layer->decorations().size(), 2) << "but kept in the list";
}

// A block's widget (a drawing, a board) made in the viewport after the decorations stays under
// them, as the exports draw it.
TEST_F(DecorationLayerTest, ABlockWidgetMadeLaterStaysUnderTheDecorations) {
    show({deco("over", DecorationKind::stickyNote, "sticky-note-yellow", 200, 150)});
    ASSERT_NE(item("over"), nullptr);
    auto* block = new QWidget(viewport());
    block->setGeometry(0, 0, 600, 500);
    block->show();
    const QPoint centre = item("over")->geometry().center();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QWidget* top = viewport()->childAt(centre);
        return top && (top == item("over") || item("over")->isAncestorOf(top));
    }));
}

TEST_F(DecorationLayerTest, ATurnedTapeIsHitAlongItsLengthOnly) {
    // Tape 93.6 x 19.8, turned 45 degrees about its centre near (146.8, 109.9).
    show({deco("tape", DecorationKind::sticker, "tape-washi", 100, 100, 1, std::numbers::pi / 4, 0, R"({"render":"tape"})")});
    QWidget* tape = item("tape");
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
    EXPECT_TRUE(item("star")->hasFocus());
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

TEST_F(DecorationLayerTest, ADragFadesTheItemHidesTheChromeAndEndsOnce) {
    show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100)});
    QWidget* w = item("star");
    // The pointer's path in viewport points; the item follows it.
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
    QTest::keyClick(item("a"), Qt::Key_Tab);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("b"));
    EXPECT_TRUE(item("b")->hasFocus());
    QTest::keyClick(item("b"), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("a"));

    // Three presses and a Shift press, then the release: one gesture.
    log.clear();
    for (int i = 0; i < 3; ++i) QTest::keyPress(item("a"), Qt::Key_Right);
    QTest::keyPress(item("a"), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyRelease(item("a"), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(list[0].anchor.dx, 103);
    EXPECT_DOUBLE_EQ(list[0].anchor.dy, 110);
    EXPECT_EQ(log, (QStringList{"dragStart a", "dragEnd a"}));

    log.clear();
    QTest::keyClick(item("a"), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(DecorationClipboard::instance().tryPaste(), list[0]);
    QTest::keyClick(item("a"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"paste a"});

    QTest::keyClick(item("a"), Qt::Key_Delete);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, QStringLiteral("b"));
    EXPECT_TRUE(layer->selectedId().isEmpty());

    // Escape hands the keyboard back to the text.
    layer->focusDecoration(QStringLiteral("b"));
    QTest::keyClick(item("b"), Qt::Key_Escape);
    EXPECT_TRUE(layer->selectedId().isEmpty());
    EXPECT_FALSE(item("b")->hasFocus());
}

TEST_F(DecorationLayerTest, AltF10EntersTheToolbar) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100)});
    layer->focusDecoration(QStringLiteral("a"));
    ASSERT_NE(layer->toolbar(), nullptr);
    EXPECT_FALSE(layer->toolbar()->holdsFocus());
    QTest::keyClick(item("a"), Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(layer->toolbar()->holdsFocus());
    EXPECT_EQ(layer->selectedId(), QStringLiteral("a")) << "the selection stays while the toolbar has the keyboard";
}

TEST_F(DecorationLayerTest, KeysTheLayerDoesNotTakeStayTheEditors) {
    show({deco("a", DecorationKind::sticker, "sticker-star", 100, 100)});
    layer->focusDecoration(QStringLiteral("a"));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    QApplication::sendEvent(item("a"), &letter);
    EXPECT_FALSE(letter.isAccepted());
    DecorationClipboard::instance() = DecorationClipboard();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(item("a"), &paste);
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
    QTest::mouseDClick(item("n"), Qt::LeftButton, {}, QPoint(20, 20));
    StickyNoteInlineEditor* editor = layer->stickyEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("buy milk"));
    EXPECT_EQ(editor->geometry(), QRect(100, 100, 120, 120)) << "over the note's box";
    EXPECT_FALSE(item("n")->isVisible()) << "the text box takes the note's place";
    EXPECT_TRUE(editor->hasFocus());
    // Escape: nothing stored, the note shows again.
    QTest::keyClicks(editor, QStringLiteral(" and bread"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->stickyEditor(), nullptr);
    EXPECT_EQ(json::optString(*list[0].extras, "text"), QStringLiteral("buy milk"));
    EXPECT_TRUE(item("n")->isVisible());

    // Enter opens it again; the keyboard leaving it stores the text once.
    layer->focusDecoration(QStringLiteral("n"));
    QTest::keyClick(item("n"), Qt::Key_Return);
    editor = layer->stickyEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral(" and eggs"));
    log.clear();
    layer->focusDecoration(QStringLiteral("s"));
    QTRY_VERIFY(log.contains(QStringLiteral("extras n")));
    EXPECT_EQ(log.count(QStringLiteral("extras n")), 1);
    EXPECT_EQ(json::optString(*list[0].extras, "text"), QStringLiteral("buy milk and eggs"));
    EXPECT_EQ(json::optString(*list[0].extras, "bg_color"), QStringLiteral("#F8BBD0")) << "the other extras kept";

    QTest::mouseDClick(item("s"), Qt::LeftButton, {}, QPoint(5, 5));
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
    EXPECT_EQ(DecorationLayer::spokenName(note), QStringLiteral("Sticky note: buy milk"));
    EXPECT_EQ(DecorationLayer::spokenName(stamp), QStringLiteral("Stamp: DONE"));
    EXPECT_EQ(DecorationLayer::spokenName(star), QStringLiteral("Sticker: sticker-star"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(DecorationLayer::spokenName(note), QStringLiteral("便签：buy milk"));
    EXPECT_EQ(DecorationLayer::spokenName(stamp), QStringLiteral("印章：DONE"));
}

TEST_F(DecorationLayerTest, AWheelOverADecorationScrollsTheNoteWithinItsRange) {
    auto* tall = new QWidget;
    tall->setFixedSize(560, 3000);
    view.setWidget(tall);
    show({deco("star", DecorationKind::sticker, "sticker-star", 100, 100)});
    QWidget* star = item("star");
    ASSERT_NE(star, nullptr);
    star->raise();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        const QPointF at(10, 10);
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
        QWidget* w = item(id);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        const QImage image = w->grab().toImage();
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
    EXPECT_EQ(item("inside")->toolTip(), DecorationLayer::canvasHintText());
    EXPECT_EQ(item("below")->toolTip(), item("below")->accessibleName());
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
    const QImage stored = item("st")->grab().toImage();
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
    EXPECT_NE(item("st")->grab().toImage(), stored) << "the page shows the typed text";
    QTest::keyClick(text, Qt::Key_Return);  // Done
    EXPECT_EQ(log.count(QStringLiteral("extras st")), 1) << "one stored step";
    EXPECT_EQ(list[0].extraText("text"), QStringLiteral("LATE"));
    const QImage late = item("st")->grab().toImage();
    QTRY_VERIFY(layer->toolbar()->stampEditor() == nullptr);  // the closed card has gone

    text = openEditor();
    ASSERT_NE(text, nullptr);
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "NOPE");
    EXPECT_NE(item("st")->grab().toImage(), late);
    ASSERT_NE(layer->toolbar()->stampEditor(), nullptr);
    QTest::keyClick(layer->toolbar()->stampEditor(), Qt::Key_Escape);
    QTRY_VERIFY(layer->toolbar()->stampEditor() == nullptr);
    EXPECT_EQ(log.count(QStringLiteral("extras st")), 1) << "Escape stores nothing";
    EXPECT_EQ(list[0].extraText("text"), QStringLiteral("LATE"));
    EXPECT_EQ(item("st")->grab().toImage(), late) << "and the page shows the stored stamp again";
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
    const QImage stored = item("a")->grab().toImage();
    QWidget* card = layer->toolbar()->openColorMenu();
    ASSERT_NE(card, nullptr);
    const QRect box = item("a")->geometry();
    EXPECT_EQ(card->x(), box.right() + 1 + 10) << "right of the sticker";
    EXPECT_FALSE(card->geometry().intersects(box));
    EXPECT_LT(card->grab().toImage().pixelColor(card->width() / 2, card->height() - 4).lightnessF(), 0.5) << "on the dark paper";
    DecorationColorSwatchPanel* panel = layer->toolbar()->colorPanel();
    ASSERT_TRUE(panel->swatches()[0]->hasFocus()) << "the keyboard starts on the marked (clear) swatch";
    QTest::keyClick(panel->swatches()[0], Qt::Key_Right);
    QTest::keyClick(panel->swatches()[1], Qt::Key_Right);
    EXPECT_NE(item("a")->grab().toImage(), stored) << "the tried colour shows";
    EXPECT_FALSE(log.contains(QStringLiteral("extras a"))) << "and is not stored";
    QTest::keyClick(panel->swatches()[2], Qt::Key_Escape);
    QTRY_VERIFY(layer->toolbar()->colorPanel() == nullptr);
    EXPECT_EQ(item("a")->grab().toImage(), stored) << "Escape puts it back";
    EXPECT_FALSE(log.contains(QStringLiteral("extras a")));

    layer->focusDecoration(QStringLiteral("st"));
    layer->toolbar()->edit();
    QWidget* stampCard = layer->toolbar()->stampEditor();
    ASSERT_NE(stampCard, nullptr);
    const QRect stamp = item("st")->geometry();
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
    const QRect note = item("st")->geometry();
    EXPECT_LT(card->geometry().intersected(note).width(), note.width() / 2) << "the note stays mostly in sight";

    layer->focusDecoration(QStringLiteral("sp"));
    layer->toolbar()->edit();
    StampEditPanel* panel = layer->toolbar()->stampPanel();
    ASSERT_NE(panel, nullptr);
    const QImage before = item("sp")->grab().toImage();
    QTest::mouseClick(panel->shapeChip(QStringLiteral("hexagon")), Qt::LeftButton);
    EXPECT_EQ(layer->selectedId(), QStringLiteral("sp"));
    ASSERT_EQ(layer->toolbar()->stampPanel(), panel) << "the panel stays open";
    EXPECT_EQ(panel->shape(), QStringLiteral("hexagon"));
    EXPECT_NE(item("sp")->grab().toImage(), before) << "the page shows the hexagon";
    EXPECT_FALSE(log.contains(QStringLiteral("extras sp")));
}

}  // namespace
