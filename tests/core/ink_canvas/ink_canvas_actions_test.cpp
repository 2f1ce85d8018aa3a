// The ink canvas's edits besides drawing: selection, clipboard, deletion, clear, the key
// table and the menus, on the state alone.

#include "config/s.h"
#include "core/ink_canvas/font_catalogue.h"
#include "core/ink_canvas/ink_canvas_state.h"
#include "models/ink_canvas/ink_stroke_clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>

namespace skerrow {
namespace {

struct RecordingStorage : InkCanvasStorage {
    int saves = 0;
    QList<InkStroke> lastStrokes;
    QList<InkEntity> lastEntities;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>& strokes,
                     const QList<InkEntity>& entities) override {
        ++saves;
        lastStrokes = strokes;
        lastEntities = entities;
        return blobId.value_or(QStringLiteral("res_ink_new"));
    }
};

InkStroke line(qint64 id, QPointF from, QPointF to, int layer = 0) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 10; ++i) {
        const QPointF p = from + (to - from) * (i / 10.0);
        pts.push_back({.x = p.x(), .y = p.y()});
    }
    return InkStroke{.id = id, .layerId = layer, .width = 3, .points = InkPointList(std::move(pts))};
}

TextBoxEntity textBox(qint64 id, InkRect box, int layer = 0) {
    TextBoxEntity t;
    t.id = id;
    t.layerId = layer;
    t.bbox = box;
    t.text = QStringLiteral("Hello 你好");
    return t;
}

ShapeFillEntity fill(qint64 id, int layer = 0) {
    ShapeFillEntity f;
    f.id = id;
    f.layerId = layer;
    f.color = 0x80FF0000u;
    f.polygon = {{300, 300}, {340, 300}, {340, 340}};
    return f;
}

Decoration sticker(const QString& id) {
    Decoration d;
    d.id = id;
    d.resourceId = QStringLiteral("sticker:star");
    return d;
}

struct Fixture {
    RecordingStorage storage;
    InkCanvasState state;
    QList<InkCanvasAttrs> requested;
    explicit Fixture(InkCanvasAttrs attrs = stored())
        : state(QStringLiteral("n1"), QStringLiteral("b1"), attrs, &storage) {
        InkStrokeClipboard::clear();
        QObject::connect(&state, &InkCanvasState::attrsChangeRequested,
                         [this](const InkCanvasAttrs& a) { requested.append(a); });
        if (state.startLoad())
            state.finishLoaded({line(1, {10, 10}, {60, 10}), line(2, {10, 100}, {60, 100}), line(3, {200, 200}, {260, 240})},
                               {textBox(4, {100, 20, 180, 50}), fill(5)});
        state.setEditing(true);
        state.setTool(InkTool::select);
    }
    static InkCanvasAttrs stored() {
        InkCanvasAttrs a;
        a.strokeBlobId = QStringLiteral("res_ink_old");
        a.strokeCount = 3;
        return a;
    }
    QList<qint64> strokeIds() const {
        QList<qint64> out;
        for (const InkStroke& s : state.strokes()) out.append(s.id);
        return out;
    }
    InkKeyResult key(int k, bool ctrl = false, bool shift = false,
                     InkKeyInput::Type type = InkKeyInput::Type::down) {
        return state.handleKey({.key = k, .type = type, .ctrl = ctrl, .shift = shift}, QPointF(100, 100));
    }
};

TEST(InkCanvasActions, MarqueeTakesItemsOnEditableLayersOnly) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.strokeCount = 2;
    attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A")},
                    InkLayer{.id = 1, .name = QStringLiteral("B"), .locked = true}};
    RecordingStorage storage;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
    ASSERT_TRUE(s.startLoad());
    s.finishLoaded({line(1, {10, 10}, {60, 10}), line(2, {10, 30}, {60, 30}, 1)}, {textBox(3, {20, 40, 50, 60})});
    s.setEditing(true);
    s.beginMarquee({0, 0});
    s.updateMarquee({100, 100});
    s.endMarquee();
    EXPECT_EQ(s.selectedStrokeIds(), (QSet<qint64>{1}));  // 2 is on the locked layer
    EXPECT_EQ(s.selectedEntityIds(), (QSet<qint64>{3}));
    EXPECT_FALSE(s.marqueeRect());
    // A rectangle that meets no point of a stroke (only its bounds' margin) takes nothing.
    s.beginMarquee({61, 0});
    s.updateMarquee({64, 40});
    EXPECT_FALSE(s.hasSelection());
}

TEST(InkCanvasActions, SnackBarsSayOneStrokeInTheSingular) {
    struct Case {
        const char* lang;
        int n;
        const char* copied;
        const char* pasted;
        const char* deleted;
    };
    for (const Case& c : {Case{"en", 1, "Copied 1 stroke", "Pasted 1 stroke", "Deleted 1 stroke"},
                          Case{"en", 2, "Copied 2 strokes", "Pasted 2 strokes", "Deleted 2 strokes"},
                          Case{"en", 0, "Copied 0 strokes", "Pasted 0 strokes", "Deleted 0 strokes"},
                          Case{"zh", 1, "已复制 1 笔", "已粘贴 1 笔", "已删除 1 笔"},
                          Case{"zh", 3, "已复制 3 笔", "已粘贴 3 笔", "已删除 3 笔"}}) {
        const ScopedLocalization lang{QString::fromLatin1(c.lang)};
        EXPECT_EQ(inkCopiedMessage(c.n), QString::fromUtf8(c.copied));
        EXPECT_EQ(inkPastedMessage(c.n), QString::fromUtf8(c.pasted));
        EXPECT_EQ(inkDeletedMessage(c.n), QString::fromUtf8(c.deleted));
    }
}

TEST(InkCanvasActions, LeavingTheSelectToolDropsTheSelectionAndItsMarquee) {
    // Every way off the select tool: a tool button, a rail pen button, a pen preset.
    const std::function<void(InkCanvasState&)> leave[] = {
        [](InkCanvasState& s) { s.setTool(InkTool::pen); },
        [](InkCanvasState& s) { s.setTool(InkTool::fill); },
        [](InkCanvasState& s) { s.tapRailPen(InkTool::pencil); },
        [](InkCanvasState& s) { s.pickPenPreset(QStringLiteral("marker")); },
    };
    for (const auto& go : leave) {
        Fixture f;
        f.state.setSelection({1, 2}, {4});
        f.state.beginMarquee({0, 0});
        f.state.updateMarquee({5, 5});
        int changes = 0;
        QObject::connect(&f.state, &InkCanvasState::changed, [&] { ++changes; });
        go(f.state);
        EXPECT_NE(f.state.tool(), InkTool::select);
        EXPECT_FALSE(f.state.hasSelection());
        EXPECT_FALSE(f.state.selectionBounds());
        EXPECT_FALSE(f.state.marqueeRect());
        EXPECT_EQ(changes, 1);  // one rebuild
    }
    // The select mode's flip keeps it.
    Fixture f;
    f.state.setSelection({1}, {});
    f.state.setLassoSelect(true);
    EXPECT_EQ(f.state.selectedStrokeIds(), (QSet<qint64>{1}));
}

TEST(InkCanvasActions, CopyPasteTwiceLandsAtTheSameOffsetWithFreshIdsAndUndoesOneAtATime) {
    Fixture f;
    f.state.setSelection({1}, {4});
    EXPECT_EQ(f.state.copySelection(), 2);
    const InkCanvasState::PasteResult first = f.state.paste();
    const InkCanvasState::PasteResult second = f.state.paste();
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(second.count, 2);
    ASSERT_EQ(f.state.strokes().size(), 5);
    const InkStroke& a = f.state.strokes()[3];
    const InkStroke& b = f.state.strokes()[4];
    EXPECT_NE(a.id, b.id);
    EXPECT_GT(a.id, 5);
    EXPECT_DOUBLE_EQ(a.points.front().x, 26);
    EXPECT_DOUBLE_EQ(b.points.front().x, 26);  // from the copied items, not from the first paste
    EXPECT_DOUBLE_EQ(b.points.front().y, 26);
    ASSERT_EQ(f.state.entities().size(), 4);
    const TextBoxEntity* t = f.state.entities().last().as<TextBoxEntity>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->bbox, (InkRect{116, 36, 196, 66}));
    EXPECT_EQ(t->text, QStringLiteral("Hello 你好"));
    // The second copy is what is selected now.
    EXPECT_EQ(f.state.selectedStrokeIds(), (QSet<qint64>{b.id}));
    EXPECT_EQ(f.state.selectedEntityIds(), (QSet<qint64>{t->id}));
    EXPECT_EQ(f.storage.lastStrokes.size(), 5);
    EXPECT_EQ(f.requested.last().strokeCount, 5);
    f.state.undo();
    EXPECT_EQ(f.state.strokes().size(), 4);
    EXPECT_EQ(f.state.entities().size(), 3);
    EXPECT_FALSE(f.state.hasSelection());  // the undone items are no longer selected
}

TEST(InkCanvasActions, CopyOfNothingOrOfGoneIdsKeepsTheClipboard) {
    Fixture f;
    f.state.setSelection({2}, {});
    ASSERT_EQ(f.state.copySelection(), 1);
    f.state.setSelection({}, {});
    EXPECT_EQ(f.state.copySelection(), 0);
    f.state.setSelection({999}, {998});
    EXPECT_EQ(f.state.copySelection(), 0);
    ASSERT_EQ(InkStrokeClipboard::strokes().size(), 1);
    EXPECT_EQ(InkStrokeClipboard::strokes().first().id, 2);
    InkStrokeClipboard::clear();
    const int saves = f.storage.saves;
    EXPECT_EQ(f.state.paste().count, 0);
    EXPECT_EQ(f.storage.saves, saves);
    EXPECT_FALSE(f.state.canUndo());
}

TEST(InkCanvasActions, PasteOntoALockedOrHiddenLayerIsRefused) {
    struct Case {
        bool locked, visible;
        QString message;
    };
    for (const Case& c : {Case{true, true, inkLockedLayerMessage()}, Case{false, false, inkHiddenLayerPasteMessage()}}) {
        InkCanvasAttrs attrs = Fixture::stored();
        attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A")},
                        InkLayer{.id = 1, .name = QStringLiteral("B"), .visible = c.visible, .locked = c.locked}};
        attrs.activeLayerId = 1;
        Fixture f(attrs);
        f.state.setSelection({1}, {});
        ASSERT_EQ(f.state.copySelection(), 1);
        const InkCanvasState::PasteResult r = f.state.paste();
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.refusal, c.message);
        EXPECT_EQ(f.state.strokes().size(), 3);
        EXPECT_FALSE(f.state.canUndo());
    }
}

TEST(InkCanvasActions, PastedItemsGoToTheActiveLayer) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A")}, InkLayer{.id = 7, .name = QStringLiteral("B")}};
    attrs.activeLayerId = 7;
    Fixture f(attrs);
    f.state.setSelection({1}, {5});
    f.state.copySelection();
    ASSERT_EQ(f.state.paste().count, 2);
    EXPECT_EQ(f.state.strokes().last().layerId, 7);
    EXPECT_EQ(f.state.entities().last().layerId(), 7);
}

TEST(InkCanvasActions, DeleteTakesStrokesAndEntitiesInOneStep) {
    Fixture f;
    f.state.setSelection({1, 3}, {4});
    EXPECT_EQ(f.state.deleteSelection(), 3);
    EXPECT_EQ(f.strokeIds(), (QList<qint64>{2}));
    EXPECT_EQ(f.state.entities().size(), 1);
    EXPECT_FALSE(f.state.hasSelection());
    EXPECT_EQ(f.requested.last().strokeCount, 1);
    f.state.undo();
    EXPECT_EQ(f.strokeIds(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(f.state.entities().size(), 2);
    // Ids that match nothing: no step, the selection stays.
    f.state.setSelection({42}, {});
    const int saves = f.storage.saves;
    EXPECT_EQ(f.state.deleteSelection(), 0);
    EXPECT_EQ(f.storage.saves, saves);
    EXPECT_EQ(f.state.selectedStrokeIds(), (QSet<qint64>{42}));
}

TEST(InkCanvasActions, CutWithNothingSelectedChangesNothing) {
    Fixture f;
    f.state.setSelection({2}, {});
    f.state.copySelection();
    f.state.clearSelection();
    EXPECT_EQ(f.state.cutSelection(), 0);
    EXPECT_EQ(f.state.strokes().size(), 3);
    EXPECT_EQ(InkStrokeClipboard::strokes().first().id, 2);
    f.state.setSelection({3}, {});
    EXPECT_EQ(f.state.cutSelection(), 1);
    EXPECT_EQ(InkStrokeClipboard::strokes().first().id, 3);
    EXPECT_EQ(f.strokeIds(), (QList<qint64>{1, 2}));
}

TEST(InkCanvasActions, ClearTakesDecorationsAndItsUndoBringsEverythingBack) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.decorations = {sticker(QStringLiteral("d1")), sticker(QStringLiteral("d2"))};
    Fixture f(attrs);
    f.state.clearDrawing();
    EXPECT_TRUE(f.state.strokes().isEmpty());
    EXPECT_TRUE(f.state.entities().isEmpty());
    EXPECT_TRUE(f.storage.lastStrokes.isEmpty());
    ASSERT_FALSE(f.requested.isEmpty());
    EXPECT_EQ(f.requested.last().strokeCount, 0);
    EXPECT_TRUE(f.requested.last().decorations.isEmpty());
    EXPECT_EQ(f.requested.last().strokeBlobId, QStringLiteral("res_ink_old"));  // the blob id stays
    const qsizetype afterClear = f.requested.size();
    f.state.undo();
    EXPECT_EQ(f.state.strokes().size(), 3);
    EXPECT_EQ(f.state.entities().size(), 2);
    ASSERT_EQ(f.requested.size(), afterClear + 1);  // one attribute change: count and decorations together
    EXPECT_EQ(f.requested.last().strokeCount, 3);
    EXPECT_EQ(f.requested.last().decorations.size(), 2);
    f.state.redo();
    EXPECT_TRUE(f.state.strokes().isEmpty());
    EXPECT_TRUE(f.requested.last().decorations.isEmpty());
}

TEST(InkCanvasActions, ClearOfANeverSavedDrawingWritesNothing) {
    InkCanvasAttrs attrs;
    attrs.decorations = {sticker(QStringLiteral("d1"))};
    RecordingStorage storage;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
    QList<InkCanvasAttrs> requested;
    QObject::connect(&s, &InkCanvasState::attrsChangeRequested, [&](const InkCanvasAttrs& a) { requested.append(a); });
    EXPECT_FALSE(s.startLoad());
    s.clearDrawing();
    EXPECT_EQ(storage.saves, 0);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested.first().decorations.isEmpty());
    EXPECT_FALSE(requested.first().strokeBlobId);
    s.undo();  // the decorations come back
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested.last().decorations.size(), 1);
}

TEST(InkCanvasActions, KeyTable) {
    using T = InkKeyInput::Type;
    Fixture f;
    // Space pans while held, in edit mode only.
    EXPECT_TRUE(f.key(Qt::Key_Space).handled);
    EXPECT_TRUE(f.state.spacePan());
    EXPECT_TRUE(f.key(Qt::Key_Space, false, false, T::up).handled);
    EXPECT_FALSE(f.state.spacePan());
    // Held keys other than space do nothing more.
    EXPECT_FALSE(f.key(Qt::Key_Z, true, false, T::repeat).handled);
    EXPECT_EQ(f.state.strokes().size(), 3);
    // Copy and paste with the select tool; Shift turns the letters off.
    f.state.setSelection({1, 2}, {});
    EXPECT_FALSE(f.key(Qt::Key_C, true, true).handled);
    InkKeyResult r = f.key(Qt::Key_C, true);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.snack, inkCopiedMessage(2));
    r = f.key(Qt::Key_V, true);
    EXPECT_EQ(r.snack, inkPastedMessage(2));
    EXPECT_EQ(f.state.strokes().size(), 5);
    // Delete, then Escape clears a selection before it leaves edit mode.
    r = f.key(Qt::Key_Delete);
    EXPECT_EQ(r.snack, inkDeletedMessage(2));
    EXPECT_EQ(f.state.strokes().size(), 3);
    f.state.setSelection({3}, {});
    r = f.key(Qt::Key_Escape);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.leaveEditing);
    EXPECT_FALSE(f.state.hasSelection());
    r = f.key(Qt::Key_Escape);
    EXPECT_TRUE(r.leaveEditing);
    // Undo and redo in all their spellings.
    EXPECT_TRUE(f.key(Qt::Key_Z, true).handled);
    EXPECT_EQ(f.state.strokes().size(), 5);  // the delete undone
    EXPECT_TRUE(f.key(Qt::Key_Y, true).handled);
    EXPECT_EQ(f.state.strokes().size(), 3);
    f.key(Qt::Key_Z, true);
    EXPECT_TRUE(f.key(Qt::Key_Z, true, true).handled);
    EXPECT_EQ(f.state.strokes().size(), 3);
    // Zoom about the centre by 1.1.
    const double before = f.state.view().scale;
    EXPECT_TRUE(f.key(Qt::Key_Equal, true).handled);
    EXPECT_NEAR(f.state.view().scale, before * 1.1, 1e-9);
    EXPECT_TRUE(f.key(Qt::Key_Minus, true).handled);
    EXPECT_NEAR(f.state.view().scale, before, 1e-9);
    // Plain letters are not the drawing's.
    EXPECT_FALSE(f.key(Qt::Key_C).handled);
}

TEST(InkCanvasActions, KeysNeedEditModeAndTheSelectToolForTheSelectionLetters) {
    Fixture f;
    f.state.setTool(InkTool::pen);
    f.state.setSelection({1}, {});
    EXPECT_FALSE(f.key(Qt::Key_C, true).handled);
    EXPECT_FALSE(f.key(Qt::Key_Delete).handled);
    EXPECT_TRUE(f.key(Qt::Key_Z, true).handled);
    // In the fullscreen view Escape is left to the view, which closes.
    f.state.setFullscreen(true);
    EXPECT_FALSE(f.key(Qt::Key_Escape).handled);
    f.state.setFullscreen(false);
    f.state.setEditing(false);
    EXPECT_FALSE(f.key(Qt::Key_Z, true).handled);
    EXPECT_FALSE(f.key(Qt::Key_Space).handled);
    // Asking does not act.
    f.state.setEditing(true);
    f.state.setTool(InkTool::select);
    f.state.setSelection({1}, {});
    EXPECT_TRUE(f.state.handleKey({.key = Qt::Key_Delete}, {}, false).handled);
    EXPECT_EQ(f.state.strokes().size(), 3);
}

TEST(InkCanvasActions, MenuRowsAreEnabledByTheDrawingsState) {
    RecordingStorage storage;
    InkCanvasAttrs onlyText = Fixture::stored();
    onlyText.strokeCount = 0;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), onlyText, &storage);
    InkStrokeClipboard::clear();
    ASSERT_TRUE(s.startLoad());
    s.finishLoaded({}, {textBox(1, {0, 0, 40, 20})});  // a text box and no stroke
    s.setEditing(true);
    auto enabled = [](const QList<InkMenuRow>& rows, const char* id) {
        for (const InkMenuRow& r : rows)
            if (r.id == QLatin1String(id)) return r.enabled;
        ADD_FAILURE() << id;
        return false;
    };
    InkMenuConditions c = s.menuConditions();
    QList<InkMenuRow> edit = inkEditMenuRows(c);
    // A drawing of only a text box can be exported and cleared.
    for (const char* id : {"copyPng", "exportPng", "exportJpg", "exportSvg", "clear"}) EXPECT_TRUE(enabled(edit, id)) << id;
    for (const char* id : {"selectionCut", "selectionCopy", "selectionDelete", "paste", "undo", "redo"})
        EXPECT_FALSE(enabled(edit, id)) << id;
    EXPECT_TRUE(enabled(edit, "toggleEditing"));
    s.setSelection({}, {1});
    s.copySelection();
    c = s.menuConditions();
    edit = inkEditMenuRows(c);
    EXPECT_TRUE(enabled(edit, "paste"));
    EXPECT_TRUE(enabled(edit, "selectionCut"));
    // Align marks follow the attribute; the block menu has no clear.
    c.align = QStringLiteral("left");
    const QList<InkMenuRow> block = inkBlockMenuRows(c);
    for (const InkMenuRow& r : block) {
        EXPECT_NE(r.id, QStringLiteral("clear"));
        if (r.id == QLatin1String("align_left")) {
            EXPECT_EQ(r.trailing, QStringLiteral("✓"));
        }
        if (r.id == QLatin1String("align_center")) {
            EXPECT_TRUE(r.trailing.isEmpty());
        }
    }
    EXPECT_EQ(inkActionForMenuId(QStringLiteral("edit")), InkContextAction::toggleEditing);
    EXPECT_EQ(inkActionForMenuId(QStringLiteral("delete")), InkContextAction::deleteBlock);
    EXPECT_EQ(inkActionForMenuId(QStringLiteral("exportSvg")), InkContextAction::exportSvg);
    EXPECT_FALSE(inkActionForMenuId(QStringLiteral("align_left")));
}

TEST(InkCanvasActions, ADrawingOfOnlyStickersCanBeCopiedExportedAsAPictureAndCleared) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.strokeCount = 0;
    attrs.decorations = {sticker(QStringLiteral("d1"))};
    RecordingStorage storage;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
    ASSERT_TRUE(s.startLoad());
    s.finishLoaded({}, {});
    s.setEditing(true);
    EXPECT_FALSE(s.hasContent());
    EXPECT_TRUE(s.hasPicture());
    const InkMenuConditions c = s.menuConditions();
    struct Case {
        const char* id;
        bool enabled;
    };
    // The SVG carries no decorations, so it stays off.
    for (const Case& k : {Case{"copyPng", true}, Case{"exportPng", true}, Case{"exportJpg", true},
                          Case{"exportSvg", false}, Case{"clear", true}}) {
        bool found = false;
        for (const InkMenuRow& r : inkEditMenuRows(c))
            if (r.id == QLatin1String(k.id)) {
                found = true;
                EXPECT_EQ(r.enabled, k.enabled) << k.id;
            }
        EXPECT_TRUE(found) << k.id;
    }
    for (const InkMenuRow& r : inkBlockMenuRows(c)) {
        if (r.id == QLatin1String("copyPng")) {
            EXPECT_TRUE(r.enabled);
        }
    }
    // Nothing at all: every picture row off.
    InkCanvasAttrs empty = Fixture::stored();
    empty.strokeCount = 0;
    InkCanvasState e(QStringLiteral("n"), QStringLiteral("b2"), empty, &storage);
    ASSERT_TRUE(e.startLoad());
    e.finishLoaded({}, {});
    for (const InkMenuRow& r : inkEditMenuRows(e.menuConditions())) {
        if (r.id == QLatin1String("copyPng") || r.id == QLatin1String("clear")) {
            EXPECT_FALSE(r.enabled) << r.id.toStdString();
        }
    }
}

TEST(InkCanvasActions, FitAllIsEnabledOnlyOnceTheViewMoved) {
    Fixture f;
    f.state.layoutViewport(QSizeF(400, 300));
    f.state.resetView();
    EXPECT_FALSE(f.state.menuConditions().viewMoved);
    f.state.zoomByFactor({10, 10}, 1.5);
    EXPECT_TRUE(f.state.menuConditions().viewMoved);
    f.state.perform(InkContextAction::resetView);
    EXPECT_FALSE(f.state.menuConditions().viewMoved);
}

TEST(InkCanvasActions, AlignIsStoredEvenWhenUnchanged) {
    Fixture f;
    const qsizetype n = f.requested.size();
    f.state.setAlign(QStringLiteral("center"));
    ASSERT_EQ(f.requested.size(), n + 1);
    EXPECT_EQ(f.requested.last().align, QStringLiteral("center"));
}

TEST(InkCanvasLayers, AddUpToTenNamedByCountAndActive) {
    Fixture f;
    for (int i = 2; i <= 10; ++i) ASSERT_TRUE(f.state.addLayer()) << i;
    EXPECT_FALSE(f.state.addLayer());
    const QList<InkLayer> layers = f.state.effectiveLayers();
    ASSERT_EQ(layers.size(), 10);
    EXPECT_EQ(layers.last().name, QStringLiteral("Layer 10"));
    EXPECT_EQ(f.state.effectiveActiveLayerId(), layers.last().id);
    EXPECT_EQ(f.requested.last().layers.size(), 10);
    EXPECT_EQ(f.requested.last().activeLayerId, layers.last().id);
}

TEST(InkCanvasLayers, UndoingADeletionBringsTheLayerBackAtItsPlace) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A")}, InkLayer{.id = 1, .name = QStringLiteral("B")},
                    InkLayer{.id = 2, .name = QStringLiteral("C")}};
    attrs.activeLayerId = 1;
    RecordingStorage storage;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
    ASSERT_TRUE(s.startLoad());
    s.finishLoaded({line(1, {0, 0}, {10, 10}, 1), line(2, {0, 0}, {10, 10}, 1), line(3, {0, 0}, {10, 10}, 0)},
                   {fill(4, 1)});
    ASSERT_TRUE(s.deleteLayer(1));
    EXPECT_EQ(s.strokes().size(), 1);
    EXPECT_TRUE(s.entities().isEmpty());
    EXPECT_EQ(s.effectiveLayers().size(), 2);
    EXPECT_EQ(s.effectiveActiveLayerId(), 0) << "the first remaining layer";
    // Another layer hidden: the restored items must still show, on their own layer.
    s.toggleLayerVisible(2);
    s.undo();
    const QList<InkLayer> layers = s.effectiveLayers();
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers[1].id, 1);
    EXPECT_EQ(layers[1].name, QStringLiteral("B"));
    EXPECT_FALSE(layers[2].visible);
    EXPECT_EQ(s.strokes().size(), 3);
    EXPECT_EQ(s.visibleStrokes().size(), 3);
    EXPECT_EQ(s.visibleExtras().size(), 1);
    s.redo();
    EXPECT_EQ(s.effectiveLayers().size(), 2);
    EXPECT_EQ(s.strokes().size(), 1);
}

TEST(InkCanvasLayers, EmptyDeletionAndLastLayer) {
    Fixture f;
    ASSERT_TRUE(f.state.addLayer());
    const int added = f.state.effectiveActiveLayerId();
    const int saves = f.storage.saves;
    ASSERT_TRUE(f.state.deleteLayer(added));
    EXPECT_EQ(f.storage.saves, saves) << "nothing on it: no save";
    EXPECT_FALSE(f.state.canUndo());
    EXPECT_EQ(f.requested.last().layers.size(), 1);
    EXPECT_FALSE(f.state.deleteLayer(f.state.effectiveLayers().first().id));
}

TEST(InkCanvasLayers, MergeMovesItemsAndOnlyRenderingChangesDropTiles) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.strokeCount = 1;
    attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A")}, InkLayer{.id = 1, .name = QStringLiteral("B")}};
    RecordingStorage storage;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
    ASSERT_TRUE(s.startLoad());
    s.finishLoaded({line(1, {0, 0}, {10, 10}, 1)}, {textBox(2, {0, 0, 10, 10}, 1)});
    s.applyLayersChange({.layers = {attrs.layers[0]}, .activeLayerId = 0, .mergedFromLayerId = 1, .mergedToLayerId = 0});
    EXPECT_EQ(s.strokes().first().layerId, 0);
    EXPECT_EQ(s.entities().first().layerId(), 0);
    EXPECT_FALSE(s.canUndo());
    InkLayer a = attrs.layers[0], renamed = a, locked = a, hidden = a;
    renamed.name = QStringLiteral("X");
    locked.locked = true;
    hidden.visible = false;
    EXPECT_FALSE(inkLayerRenderingChanged({a}, {renamed}));
    EXPECT_FALSE(inkLayerRenderingChanged({a}, {locked}));
    EXPECT_TRUE(inkLayerRenderingChanged({a}, {hidden}));
    EXPECT_TRUE(inkLayerRenderingChanged({a}, {a, renamed}));
    EXPECT_FALSE(s.renameLayer(0, QStringLiteral("   ")));
    EXPECT_FALSE(s.renameLayer(0, QStringLiteral("A")));
    EXPECT_TRUE(s.renameLayer(0, QStringLiteral(" Ink ")));
    EXPECT_EQ(s.effectiveLayers().first().name, QStringLiteral("Ink"));
}

struct TextFixture : Fixture {
    TextFixture() : Fixture() { state.setTool(InkTool::text); }
    qsizetype textBoxes() const {
        return std::count_if(state.entities().begin(), state.entities().end(),
                             [](const InkEntity& e) { return e.as<TextBoxEntity>() != nullptr; });
    }
};

TEST(InkCanvasText, ANewBoxHasTheToolsDefaults) {
    TextFixture f;
    ASSERT_TRUE(f.state.handleTextTap({100, 50}).isEmpty());
    ASSERT_TRUE(f.state.textDraft());
    const TextBoxEntity& d = *f.state.textDraft();
    EXPECT_EQ(d.bbox, (InkRect{100, 50, 352, 86}));
    EXPECT_EQ(d.fontSize, 18);
    EXPECT_EQ(d.color, 0xFF111111u);
    EXPECT_EQ(d.fontWeight, 400);
    EXPECT_EQ(d.textAlign, 0);
    EXPECT_FALSE(d.fontFamily);
    EXPECT_FALSE(f.state.textEditTarget());
}

TEST(InkCanvasText, CommitCancelAndEmptyText) {
    TextFixture f;
    const int saves = f.storage.saves;
    f.state.handleTextTap({300, 400});
    f.state.setDraftText(QStringLiteral("Hello 你好"));
    f.state.cancelTextEdit();
    EXPECT_EQ(f.storage.saves, saves) << "Escape stores nothing";
    EXPECT_FALSE(f.state.canUndo());
    f.state.handleTextTap({300, 400});
    f.state.commitTextEdit();  // empty: nothing
    EXPECT_EQ(f.storage.saves, saves);
    f.state.handleTextTap({300, 400});
    f.state.setDraftText(QStringLiteral("Hello 你好"));
    f.state.commitTextEdit();
    EXPECT_EQ(f.storage.saves, saves + 1);
    ASSERT_EQ(f.textBoxes(), 2);
    const TextBoxEntity* last = f.state.entities().last().as<TextBoxEntity>();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, QStringLiteral("Hello 你好"));
    // Reopened without a change: nothing stored; emptied: the box goes, undo brings it back.
    f.state.handleTextTap({310, 410});
    ASSERT_TRUE(f.state.textEditTarget());
    EXPECT_EQ(f.state.draftText(), QStringLiteral("Hello 你好"));
    f.state.commitTextEdit();
    EXPECT_EQ(f.storage.saves, saves + 1);
    f.state.handleTextTap({310, 410});
    f.state.setDraftText(QString());
    f.state.commitTextEdit();
    EXPECT_EQ(f.textBoxes(), 1);
    f.state.undo();
    EXPECT_EQ(f.textBoxes(), 2);
}

TEST(InkCanvasText, HitTestTakesTheTopmostBoxOfTheActiveLayerUnrotated) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.strokeCount = 0;  // text boxes only
    attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A")}, InkLayer{.id = 1, .name = QStringLiteral("B")}};
    RecordingStorage storage;
    InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
    ASSERT_TRUE(s.startLoad());
    TextBoxEntity turned = textBox(3, {0, 0, 100, 20});
    turned.rotation = 1.5707963;
    s.finishLoaded({}, {textBox(1, {0, 0, 100, 50}), textBox(2, {10, 10, 60, 40}), textBox(4, {0, 0, 200, 200}, 1), turned});
    EXPECT_EQ(s.hitTestTextBox({20, 15})->id, 3);
    EXPECT_EQ(s.hitTestTextBox({20, 30})->id, 2);
    EXPECT_EQ(s.hitTestTextBox({5, 45})->id, 1);
    EXPECT_FALSE(s.hitTestTextBox({150, 150})) << "a box on another layer is never hit";
    EXPECT_FALSE(s.hitTestTextBox({50, 55})) << "inside the turned area only";
}

TEST(InkCanvasText, DragsMoveResizeAndTurnTheDraft) {
    TextFixture f;
    f.state.handleTextTap({100, 100});
    f.state.beginTextDrag(InkCanvasState::TextDragKind::left);
    f.state.updateTextDrag({200, 0});  // would be 52 wide: taken
    EXPECT_DOUBLE_EQ(f.state.textDraft()->bbox.left, 300);
    f.state.updateTextDrag({13, 0});  // 39 wide: ignored
    EXPECT_DOUBLE_EQ(f.state.textDraft()->bbox.left, 300);
    f.state.updateTextDrag({-20, 0});  // back within the limits: resumes
    EXPECT_DOUBLE_EQ(f.state.textDraft()->bbox.left, 293);
    f.state.endTextDrag();
    // A box turned a quarter: a ring drag to the right moves it right.
    f.state.updateDraft(f.state.textDraft()->copyWith({.rotation = 1.5707963267948966}));
    const InkRect before = f.state.textDraft()->bbox;
    f.state.beginTextDrag(InkCanvasState::TextDragKind::body);
    f.state.updateTextDrag({50, 0});
    f.state.endTextDrag();
    EXPECT_DOUBLE_EQ(f.state.textDraft()->bbox.left, before.left + 50);
    EXPECT_DOUBLE_EQ(f.state.textDraft()->bbox.top, before.top);
    // The rotation handle a quarter turn around the centre adds pi/2.
    f.state.updateDraft(f.state.textDraft()->copyWith({.rotation = 0.0}));
    const InkRect b = f.state.textDraft()->bbox;
    const QPointF centre((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    const double r = (b.height() / 2) + 24;
    f.state.beginTextDrag(InkCanvasState::TextDragKind::rotate);
    f.state.updateTextDrag({r, r});  // from above the centre to its right
    EXPECT_NEAR(f.state.textDraft()->rotation, 1.5707963267948966, 1e-9);
    Q_UNUSED(centre);
}

TEST(InkCanvasText, LeavingEditModeOrTheToolKeepsTheTypedText) {
    TextFixture f;
    f.state.handleTextTap({100, 100});
    f.state.setDraftText(QStringLiteral("kept"));
    f.state.setEditing(false);
    EXPECT_FALSE(f.state.textDraft());
    EXPECT_EQ(f.textBoxes(), 2);
    f.state.setEditing(true);
    f.state.handleTextTap({400, 400});
    f.state.setDraftText(QStringLiteral("also kept"));
    f.state.setTool(InkTool::pen);
    EXPECT_EQ(f.textBoxes(), 3);
    f.state.setTool(InkTool::text);
    f.state.handleTextTap({600, 600});
    f.state.setDraftText(QStringLiteral("fullscreen"));
    f.state.setFullscreen(true);
    EXPECT_EQ(f.textBoxes(), 4);
}

TEST(InkCanvasText, ALockedLayerRefusesTheTap) {
    InkCanvasAttrs attrs = Fixture::stored();
    attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("A"), .locked = true}};
    TextFixture f;
    f.state.setLocalLayers(attrs.layers, 0);
    EXPECT_EQ(f.state.handleTextTap({10, 10}), inkLockedLayerMessage());
    EXPECT_FALSE(f.state.textDraft());
}

TEST(InkTextToolbar, StepperBoldAndPlacement) {
    TextBoxEntity b = textBox(1, {100, 100, 300, 140});
    struct Step {
        double from, by;
        std::optional<double> to;
    };
    for (const Step& c : {Step{18, 2, 20}, Step{18, -2, 16}, Step{95, 2, 96}, Step{96, 2, std::nullopt}, Step{9, -2, 8},
                          Step{17.5, 2, 19.5}}) {
        b.fontSize = c.from;
        const std::optional<TextBoxEntity> r = inkTextSizeStep(b, c.by);
        ASSERT_EQ(r.has_value(), c.to.has_value()) << c.from << " " << c.by;
        if (r) {
            EXPECT_EQ(r->fontSize, *c.to);
        }
    }
    EXPECT_EQ(inkTextSizeLabel(17.5), QStringLiteral("18"));
    EXPECT_EQ(inkTextSizeLabel(19.5), QStringLiteral("20"));
    b.fontWeight = 500;
    EXPECT_EQ(inkTextToggleBold(b).fontWeight, 700);
    b.fontWeight = 650;
    EXPECT_EQ(inkTextToggleBold(b).fontWeight, 400);
    EXPECT_TRUE(inkTextToggleItalic(b).italic);
    EXPECT_EQ(inkTextAligned(b, 2).textAlign, 2);
    EXPECT_EQ(inkTextToolbarRect({100, 100, 300, 140}, 2000), QRectF(20, 58, 360, 36));
    EXPECT_EQ(inkTextToolbarRect({1900, 20, 1990, 60}, 2000), QRectF(1632, 66, 360, 36)) << "below, inside the canvas";
}

// A turned box reaches above and below its stored box: the toolbar keeps clear of what is drawn.
TEST(InkTextToolbar, StandsClearOfATurnedBox) {
    const InkRect box{100, 400, 352, 436};
    struct Case {
        double rotation;
        InkRect bounds;
    };
    const double half = std::numbers::pi / 2;
    for (const Case& c : {Case{0, box}, Case{half, {208, 292, 244, 544}}, Case{-half, {208, 292, 244, 544}},
                          Case{std::numbers::pi, box}}) {
        const InkRect b = inkTurnedBounds(box, c.rotation);
        EXPECT_NEAR(b.left, c.bounds.left, 1e-9) << c.rotation;
        EXPECT_NEAR(b.top, c.bounds.top, 1e-9) << c.rotation;
        EXPECT_NEAR(b.right, c.bounds.right, 1e-9) << c.rotation;
        EXPECT_NEAR(b.bottom, c.bounds.bottom, 1e-9) << c.rotation;
    }
    const InkRect turned = inkTurnedBounds(box, half);
    EXPECT_EQ(inkTextToolbarRect(turned, 2000), QRectF(46, 250, 360, 36)) << "above the turned box's top, not over it";
    EXPECT_LE(inkTextToolbarRect(turned, 2000).bottom(), turned.top);
    // Turned by 45 degrees the box's corners reach (252 + 36) / sqrt 2 / 2 out of its centre.
    const InkRect diag = inkTurnedBounds(box, half / 2);
    EXPECT_NEAR(diag.height(), (252 + 36) / std::numbers::sqrt2, 1e-9);
}

TEST(FontCatalogue, SearchByGroupsAndTheDefault) {
    ASSERT_EQ(fontCatalogueFamilies().size(), 61);
    auto families = [](const QList<FontCatalogueRow>& rows) {
        QStringList out;
        for (const FontCatalogueRow& r : rows)
            out << (r.kind == FontCatalogueRow::Kind::header ? QStringLiteral("#") + r.text : r.text);
        return out;
    };
    EXPECT_EQ(families(fontCatalogueSearch(QStringLiteral("MONO"), std::nullopt)),
              (QStringList{QStringLiteral("#Monospace"), QStringLiteral("JetBrains Mono"), QStringLiteral("SF Mono"),
                           QStringLiteral("Ubuntu Mono"), QStringLiteral("DejaVu Sans Mono")}));
    const QList<FontCatalogueRow> noto = fontCatalogueSearch(QStringLiteral("noto"), std::nullopt);
    EXPECT_EQ(std::count_if(noto.begin(), noto.end(), [](const FontCatalogueRow& r) { return r.kind == FontCatalogueRow::Kind::header; }), 4);
    EXPECT_EQ(families(fontCatalogueSearch(QStringLiteral("  yahei "), std::nullopt)),
              (QStringList{QStringLiteral("#Chinese (Simplified)"), QStringLiteral("Microsoft YaHei UI"),
                           QStringLiteral("Microsoft YaHei")}));
    const QList<FontCatalogueRow> system = fontCatalogueSearch(QStringLiteral("system"), std::nullopt);
    ASSERT_EQ(system.size(), 2);
    EXPECT_EQ(system.first().kind, FontCatalogueRow::Kind::defaultEntry);
    EXPECT_TRUE(system.first().selected);
    const QList<FontCatalogueRow> all = fontCatalogueSearch(QString(), QStringLiteral("Consolas"));
    for (const FontCatalogueRow& r : all) EXPECT_EQ(r.selected, r.text == QLatin1String("Consolas")) << r.text.toStdString();
    EXPECT_TRUE(fontCatalogueSearch(QStringLiteral("zzzz"), std::nullopt).isEmpty());
}


// ---- decorations

struct DecorationFixture : Fixture {
    DecorationFixture() : Fixture(withCanvas()) {}
    static InkCanvasAttrs withCanvas() {
        InkCanvasAttrs a = stored();
        a.width = 2000;
        a.height = 1500;
        return a;
    }
    static Decoration at(const QString& id, double dx, double dy, qint64 z = 0) {
        Decoration d = sticker(id);
        d.anchor.dx = dx;
        d.anchor.dy = dy;
        d.transform = DecorationTransform(1, 0, z, 1);
        return d;
    }
    void place(QList<Decoration> list) {
        InkCanvasAttrs a = state.attrs();
        a.decorations = std::move(list);
        state.setAttrs(a);
        requested.clear();
    }
};

// Placed from the picker, a sticker keeps its own size on the screen: at a 25 % fit it is
// stored four times as large (centred all the same), zoomed in smaller, within 0.1..10.
TEST(InkCanvasDecorations, PlacedAtItsShownSizeWhateverTheZoom) {
    struct Case {
        double zoom, scale, stored;
    };
    for (const Case c : {Case{0.25, 1, 4}, Case{1, 1, 1}, Case{2, 1, 0.5}, Case{8, 1, 0.125}, Case{0.25, 3, 10}, Case{8, 0.5, 0.1}}) {
        SCOPED_TRACE(c.zoom);
        SCOPED_TRACE(c.scale);
        DecorationFixture f;
        f.state.setView(InkViewTransform{.scale = c.zoom, .translation = QPointF(-40, 12)});
        Decoration d = sticker(QString());
        d.transform = DecorationTransform(c.scale, 0.3, 0, 0.9);
        const QString id = f.state.addDecorationAtShownSize(d);
        const std::optional<Decoration> placed = f.state.findDecoration(id);
        ASSERT_TRUE(placed.has_value());
        EXPECT_DOUBLE_EQ(placed->transform.scale(), c.stored);
        EXPECT_DOUBLE_EQ(placed->transform.rotation(), 0.3);
        EXPECT_DOUBLE_EQ(placed->transform.opacity(), 0.9);
        EXPECT_DOUBLE_EQ(placed->anchor.dx, 1000 - 18 * c.stored);
        EXPECT_DOUBLE_EQ(placed->anchor.dy, 750 - 18 * c.stored);
        EXPECT_EQ(f.state.selectedDecorationIds(), QStringList{id});
    }
}

TEST(InkCanvasDecorations, AddedInTheMiddleSelectedAndStoredWithUniqueIds) {
    DecorationFixture f;
    // A 36 x 36 sticker on a 2000 x 1500 drawing: its corner at (982, 732).
    const QString id = f.state.addDecoration(sticker(QString()));
    EXPECT_TRUE(id.startsWith(QLatin1String("ideco-")));
    ASSERT_EQ(f.state.decorations().size(), 1);
    EXPECT_EQ(f.state.decorations()[0].anchor.dx, 982);
    EXPECT_EQ(f.state.decorations()[0].anchor.dy, 732);
    EXPECT_EQ(f.state.decorations()[0].anchor.rel, AnchorRelation::free);
    EXPECT_EQ(f.state.selectedDecorationIds(), QStringList{id});
    ASSERT_EQ(f.requested.size(), 1);
    EXPECT_EQ(f.requested.last().decorations, f.state.decorations());
    // Added at once, many times over: no two share the clock's id.
    QSet<QString> ids{id};
    for (int i = 0; i < 50; ++i) ids.insert(f.state.addDecoration(sticker(QString())));
    EXPECT_EQ(ids.size(), 51);
    // An id of its own stays; one already taken does not.
    EXPECT_EQ(f.state.addDecoration(sticker(QStringLiteral("mine"))), QStringLiteral("mine"));
    EXPECT_NE(f.state.addDecoration(sticker(QStringLiteral("mine"))), QStringLiteral("mine"));
}

TEST(InkCanvasDecorations, HitTestTakesTheFrontmostAndFollowsTheRotation) {
    DecorationFixture f;
    Decoration back = DecorationFixture::at(QStringLiteral("back"), 100, 100, 5);
    Decoration front = DecorationFixture::at(QStringLiteral("front"), 110, 110, 1);
    f.place({back, front});
    EXPECT_EQ(f.state.hitTestDecoration({120, 120}), QStringLiteral("back"));  // higher z, listed first
    EXPECT_EQ(f.state.hitTestDecoration({144, 144}), QStringLiteral("front"));
    EXPECT_EQ(f.state.hitTestDecoration({300, 300}), std::nullopt);
    // Tape (93.6 x 19.8) turned a quarter: a point below its middle is on it, one at its end is not.
    Decoration tape = DecorationFixture::at(QStringLiteral("tape"), 500, 500);
    tape.kind = DecorationKind::tape;
    tape.extras = json::Object{{"render", "tape"}};  // drawn and sized as tape by its render extra
    tape.transform = DecorationTransform(1, std::numbers::pi / 2, 0, 1);
    f.place({tape});
    const QPointF centre(500 + 46.8, 500 + 9.9);
    EXPECT_EQ(f.state.hitTestDecoration(centre + QPointF(0, 40)), QStringLiteral("tape"));
    EXPECT_EQ(f.state.hitTestDecoration(centre + QPointF(40, 0)), std::nullopt);
}

TEST(InkCanvasDecorations, EditsAreStoreStepsAndGoneIdsChangeNothing) {
    DecorationFixture f;
    Decoration d = DecorationFixture::at(QStringLiteral("d"), 10, 10);
    d.extras = json::Object{{"tint_color", "#FF0000"}};
    f.place({d, DecorationFixture::at(QStringLiteral("e"), 50, 50, 1)});
    // Clearing the only colour leaves no extras at all.
    f.state.setDecorationColor(QStringLiteral("d"), InkCanvasState::DecorationColorPurpose::stickerTint, QString());
    EXPECT_FALSE(f.state.findDecoration(QStringLiteral("d"))->extras.has_value());
    f.state.setDecorationColor(QStringLiteral("d"), InkCanvasState::DecorationColorPurpose::stickyBg,
                               QStringLiteral("#00FF00"));
    EXPECT_EQ(json::optString(*f.state.findDecoration(QStringLiteral("d"))->extras, "bg_color"),
              QStringLiteral("#00FF00"));
    // A polaroid edit of the filter alone keeps the caption and frame.
    f.state.editPolaroid(QStringLiteral("d"), QStringLiteral("Trip"), std::nullopt, true);
    f.state.editPolaroid(QStringLiteral("d"), std::nullopt, QStringLiteral("warm"), std::nullopt);
    const json::Object extras = *f.state.findDecoration(QStringLiteral("d"))->extras;
    EXPECT_EQ(json::optString(extras, "text"), QStringLiteral("Trip"));
    EXPECT_EQ(json::optString(extras, "render"), QStringLiteral("polaroid"));
    EXPECT_EQ(json::optString(extras, "photo_filter"), QStringLiteral("warm"));
    EXPECT_EQ(json::optString(extras, "polaroid_filter"), QStringLiteral("warm"));
    f.state.editStamp(QStringLiteral("d"), std::nullopt, std::nullopt, QStringLiteral("circle"), QStringLiteral("OK"));
    EXPECT_EQ(json::optString(*f.state.findDecoration(QStringLiteral("d"))->extras, "stamp_shape"),
              QStringLiteral("circle"));
    // Brought to the front over e.
    f.state.changeDecorationLayer(QStringLiteral("d"), DecorationZOrderOp::toFront);
    EXPECT_GT(f.state.findDecoration(QStringLiteral("d"))->transform.zIndex(),
              f.state.findDecoration(QStringLiteral("e"))->transform.zIndex());
    EXPECT_EQ(f.requested.size(), 6);
    EXPECT_EQ(f.requested.last().decorations, f.state.decorations());
    const qsizetype steps = f.requested.size();
    f.state.deleteDecoration(QStringLiteral("gone"));
    f.state.updateDecoration(DecorationFixture::at(QStringLiteral("gone"), 1, 1));
    f.state.changeDecorationLayer(QStringLiteral("gone"), DecorationZOrderOp::forward);
    EXPECT_EQ(f.requested.size(), steps);
    EXPECT_EQ(f.state.decorations().size(), 2);
}

TEST(InkCanvasDecorations, ADragIsStoredOnceAtItsEnd) {
    DecorationFixture f;
    f.place({DecorationFixture::at(QStringLiteral("d"), 100, 100)});
    f.state.beginDecorationDrag(QStringLiteral("d"));
    EXPECT_EQ(f.state.selectedDecorationIds(), QStringList{QStringLiteral("d")});
    for (int i = 0; i < 10; ++i) f.state.dragDecoration({2, 1});
    EXPECT_EQ(f.state.decorations()[0].anchor.dx, 120);  // shown moved
    EXPECT_TRUE(f.requested.isEmpty());                 // not stored yet
    f.state.endDecorationDrag();
    ASSERT_EQ(f.requested.size(), 1);
    EXPECT_EQ(f.requested.last().decorations[0].anchor.dx, 120);
    EXPECT_EQ(f.requested.last().decorations[0].anchor.dy, 110);
    EXPECT_EQ(f.state.attrs().decorations[0].anchor.dx, 120);
}

TEST(InkCanvasDecorations, KeysDeleteOrLeaveTheSelectionAndStickyNotesEdit) {
    DecorationFixture f;
    Decoration note = DecorationFixture::at(QStringLiteral("note"), 10, 10);
    note.kind = DecorationKind::stickyNote;
    f.place({note, DecorationFixture::at(QStringLiteral("s"), 300, 300)});
    f.state.setTool(InkTool::pen);  // any tool
    f.state.selectDecoration(QStringLiteral("s"));
    EXPECT_TRUE(f.key(Qt::Key_Escape).handled);
    EXPECT_TRUE(f.state.selectedDecorationIds().isEmpty());
    EXPECT_TRUE(f.state.editing());  // the first Escape only drops the selection
    f.state.selectDecoration(QStringLiteral("s"));
    EXPECT_EQ(f.key(Qt::Key_Delete).snack, inkDeletedMessage(1));
    EXPECT_EQ(f.state.decorations().size(), 1);
    EXPECT_EQ(f.state.strokes().size(), 3);  // the strokes stay
    // A sticky note: edited, committed with its text, the edit over.
    f.state.enterStickyNoteEdit(QStringLiteral("note"));
    EXPECT_EQ(f.state.editingStickyNoteId(), QStringLiteral("note"));
    f.state.commitStickyNoteEdit(QStringLiteral("note"), QStringLiteral("Hello 你好"));
    EXPECT_FALSE(f.state.editingStickyNoteId());
    EXPECT_EQ(json::optString(*f.state.findDecoration(QStringLiteral("note"))->extras, "text"),
              QStringLiteral("Hello 你好"));
    // Only sticky notes are edited so; leaving edit mode ends a selection.
    f.state.enterStickyNoteEdit(QStringLiteral("s"));
    EXPECT_FALSE(f.state.editingStickyNoteId());
    f.state.selectDecoration(QStringLiteral("note"));
    f.state.setEditing(false);
    EXPECT_TRUE(f.state.selectedDecorationIds().isEmpty());
}


TEST(InkCanvasDecorations, AnOpenStickyNoteKeepsWhatWasTypedWhenLeftAnyWay) {
    for (const char* how : {"leave edit mode", "tap outside", "Delete"}) {
        DecorationFixture f;
        Decoration note = DecorationFixture::at(QStringLiteral("note"), 10, 10);
        note.kind = DecorationKind::stickyNote;
        note.extras = json::Object{{"text", "old"}};
        f.place({note});
        f.state.enterStickyNoteEdit(QStringLiteral("note"));
        EXPECT_EQ(f.state.stickyDraft(), QStringLiteral("old"));
        f.state.setStickyDraft(QStringLiteral("typed 你好"));
        if (QLatin1String(how) == QLatin1String("leave edit mode"))
            f.state.setEditing(false);
        else if (QLatin1String(how) == QLatin1String("tap outside"))
            f.state.clearDecorationSelection();
        else
            f.key(Qt::Key_Delete);
        EXPECT_FALSE(f.state.editingStickyNoteId()) << how;
        EXPECT_EQ(json::optString(*f.state.findDecoration(QStringLiteral("note"))->extras, "text"),
                  QStringLiteral("typed 你好"))
            << how;
        ASSERT_EQ(f.requested.size(), 1) << how;
    }
    // Cancelled: as it was, nothing stored.
    DecorationFixture f;
    Decoration note = DecorationFixture::at(QStringLiteral("note"), 10, 10);
    note.kind = DecorationKind::stickyNote;
    f.place({note});
    f.state.enterStickyNoteEdit(QStringLiteral("note"));
    f.state.setStickyDraft(QStringLiteral("typed"));
    f.state.cancelStickyNoteEdit();
    EXPECT_TRUE(f.requested.isEmpty());
}

}  // namespace
}  // namespace skerrow
