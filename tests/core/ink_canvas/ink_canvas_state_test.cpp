#include "core/ink_canvas/ink_canvas_state.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

namespace skerrow {
namespace {

struct RecordingStorage : InkCanvasStorage {
    struct Save {
        QString noteId;
        std::optional<QString> blobId;
        QList<InkStroke> strokes;
        QList<InkEntity> entities;
    };
    QList<Save> saves;
    QString schedule(const QString& noteId, const std::optional<QString>& blobId, const QList<InkStroke>& strokes,
                     const QList<InkEntity>& entities) override {
        saves.append({noteId, blobId, strokes, entities});
        return blobId.value_or(QStringLiteral("res_ink_new"));
    }
};

InkStroke lineStroke(qint64 id, QPointF from, QPointF to, InkTool tool = InkTool::pen, int layer = 0, int n = 21) {
    std::vector<InkPoint> pts;
    for (int i = 0; i < n; ++i) {
        const QPointF p = from + (to - from) * (double(i) / (n - 1));
        pts.push_back({.x = p.x(), .y = p.y()});
    }
    return InkStroke{.id = id, .layerId = layer, .tool = tool, .width = 4, .points = InkPointList(std::move(pts))};
}

InkStroke strokeThrough(qint64 id, std::vector<QPointF> corners, int perSide, InkTool tool = InkTool::pen) {
    std::vector<InkPoint> pts;
    for (std::size_t k = 0; k + 1 < corners.size(); ++k)
        for (int j = 0; j < perSide; ++j) {
            const QPointF p = corners[k] + (corners[k + 1] - corners[k]) * (double(j) / perSide);
            pts.push_back({.x = p.x(), .y = p.y()});
        }
    pts.push_back({.x = corners.back().x(), .y = corners.back().y()});
    return InkStroke{.id = id, .tool = tool, .width = 3, .points = InkPointList(std::move(pts))};
}

// What the state asked of its host block.
struct Requests {
    QList<InkCanvasAttrs> attrs;
    QList<double> heights;
    explicit Requests(InkCanvasState& state) {
        QObject::connect(&state, &InkCanvasState::attrsChangeRequested,
                         [this](const InkCanvasAttrs& a) { attrs.append(a); });
        QObject::connect(&state, &InkCanvasState::heightRequested, [this](double h) { heights.append(h); });
    }
};

InkStroke eraserAlong(QPointF from, QPointF to, InkTool tool) { return lineStroke(999, from, to, tool); }

QList<qint64> idsOf(const QList<InkStroke>& strokes) {
    QList<qint64> out;
    for (const InkStroke& s : strokes) out.append(s.id);
    return out;
}

struct Fixture {
    RecordingStorage storage;
    InkCanvasState state;
    explicit Fixture(InkCanvasAttrs attrs = {}) : state(QStringLiteral("n1"), QStringLiteral("b1"), attrs, &storage) {}
    void ready(QList<InkStroke> strokes = {}) {
        if (state.startLoad()) state.finishLoaded(std::move(strokes), {});
    }
};

InkCanvasAttrs storedAttrs(int count = 0) {
    InkCanvasAttrs a;
    a.strokeBlobId = QStringLiteral("res_ink_old");
    a.strokeCount = count;
    return a;
}

// ---- loading and ids

TEST(InkCanvasStateTest, LoadingSetsPhaseAndIdCounters) {
    InkCanvasAttrs layered;
    layered.layers = {InkLayer{.id = 3, .name = QStringLiteral("A")}};
    InkCanvasAttrs layeredStored = layered;
    layeredStored.strokeBlobId = QStringLiteral("res_ink_x");
    struct Case {
        const char* name;
        InkCanvasAttrs attrs;
        QList<InkStroke> loaded;
        bool wantsLoad;
        qint64 nextId;
        int nextLayer;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, false, 1, 1},
        {"nothing stored, layers", layered, {}, false, 1, 4},
        {"loaded",
         storedAttrs(2),
         {lineStroke(7, {0, 0}, {10, 0}), lineStroke(3, {0, 0}, {1, 1}, InkTool::pen, 5)},
         true,
         8,
         6},
        {"loaded, attribute layer above strokes'",
         layeredStored,
         {lineStroke(2, {0, 0}, {1, 0}, InkTool::pen, 1)},
         true,
         3,
         4},
    };
    for (const Case& c : cases) {
        RecordingStorage storage;
        InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), c.attrs, &storage);
        EXPECT_EQ(s.phase(), InkLoadPhase::loading) << c.name;
        EXPECT_EQ(s.startLoad(), c.wantsLoad) << c.name;
        if (c.wantsLoad) s.finishLoaded(c.loaded, {});
        EXPECT_EQ(s.phase(), InkLoadPhase::ready) << c.name;
        EXPECT_EQ(s.nextEntityId(), c.nextId) << c.name;
        EXPECT_EQ(s.nextLayerId(), c.nextLayer) << c.name;
        EXPECT_TRUE(storage.saves.isEmpty()) << c.name << ": opening writes nothing";
    }
}

// A drawing that did not load is never saved over, whatever the user does.
TEST(InkCanvasStateTest, DrawingThatDidNotLoadIsNeverSaved) {
    for (int which = 0; which < 4; ++which) {
        InkCanvasAttrs attrs = storedAttrs(5);
        // 3: strokes counted but no stroke data named (a damaged or half-copied block).
        if (which == 3) attrs.strokeBlobId.reset();
        Fixture f(attrs);
        ASSERT_EQ(f.state.startLoad(), which != 3);
        if (which == 3) {
            EXPECT_EQ(f.state.phase(), InkLoadPhase::error);
            EXPECT_TRUE(f.state.strokes().isEmpty());
        }
        if (which == 1) f.state.finishLocked();
        if (which == 2) f.state.finishError(QStringLiteral("bad blob"));
        Requests attrsSpy(f.state);
        f.state.onStrokeComplete(lineStroke(1, {0, 0}, {100, 0}));
        f.state.setTool(InkTool::eraserVector);
        f.state.onEraserStart(eraserAlong({50, -20}, {50, 20}, InkTool::eraserVector));
        f.state.onEraserComplete();
        f.state.undo();
        f.state.redo();
        EXPECT_TRUE(f.storage.saves.isEmpty()) << which;
        EXPECT_EQ(attrsSpy.attrs.size(), 0) << which;
        EXPECT_EQ(f.state.attrs().strokeCount, 5) << which;
    }
    Fixture errored(storedAttrs(1));
    errored.state.startLoad();
    errored.state.finishError(QStringLiteral("bad blob"));
    EXPECT_EQ(errored.state.phase(), InkLoadPhase::error);
    EXPECT_EQ(errored.state.loadError(), QStringLiteral("bad blob"));
    // A late load result cannot turn an error into a ready, empty drawing.
    errored.state.finishLoaded({}, {});
    EXPECT_EQ(errored.state.phase(), InkLoadPhase::error);
}

// The storage answers later, as the vault does; a state gone by then is left alone.
struct DeferredStorage : RecordingStorage {
    QList<std::function<void(InkLoadOutcome)>> pending;
    QStringList flushed;
    void load(const QString&, const QString&, std::function<void(InkLoadOutcome)> done) override {
        pending.append(std::move(done));
    }
    void flush(const QString&, const QString& blobId) override { flushed.append(blobId); }
};

// Block attributes that count strokes the stored drawing does not hold (none named, or a blob
// that reads with fewer) are a damaged drawing: it never opens empty or short and editable, and
// nothing is written over it.
TEST(InkCanvasStateTest, FewerStrokesThanCountedIsDamaged) {
    struct Case {
        const char* name;
        int counted;
        bool blob;
        int read;  // strokes the blob gives
        bool damaged;
    };
    const Case cases[] = {
        {"one counted, no blob", 1, false, 0, true},
        {"two counted, no blob", 2, false, 0, true},
        {"one counted, blob reads empty", 1, true, 0, true},
        {"three counted, blob reads two", 3, true, 2, true},
        {"none counted, no blob", 0, false, 0, false},
        {"two counted, blob reads two", 2, true, 2, false},
        {"one counted, blob reads two (count behind)", 1, true, 2, false},
    };
    for (const Case& c : cases) {
        InkCanvasAttrs attrs = storedAttrs(c.counted);
        if (!c.blob) attrs.strokeBlobId.reset();
        DeferredStorage storage;
        InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), attrs, &storage);
        Requests requests(s);
        s.load();
        ASSERT_EQ(storage.pending.size(), c.blob ? 1 : 0) << c.name;
        if (c.blob) {
            QList<InkStroke> strokes;
            for (int i = 0; i < c.read; ++i) strokes.append(lineStroke(i + 1, {0, i * 10.0}, {50, i * 10.0}));
            storage.pending[0](InkLoadOutcome{.phase = InkLoadPhase::ready, .strokes = strokes});
        }
        EXPECT_EQ(s.phase(), c.damaged ? InkLoadPhase::error : InkLoadPhase::ready) << c.name;
        if (!c.damaged) continue;
        EXPECT_TRUE(s.strokes().isEmpty()) << c.name;
        EXPECT_FALSE(s.loadError().isEmpty()) << c.name;
        // Drawing, erasing and clearing change nothing stored.
        s.onStrokeComplete(lineStroke(50, {0, 0}, {100, 0}));
        s.setTool(InkTool::eraserVector);
        s.onEraserStart(eraserAlong({50, -20}, {50, 20}, InkTool::eraserVector));
        s.onEraserComplete();
        s.clearDrawing();
        EXPECT_TRUE(storage.saves.isEmpty()) << c.name;
        EXPECT_TRUE(requests.attrs.isEmpty()) << c.name;
        EXPECT_EQ(s.attrs(), attrs) << c.name;
    }
}

TEST(InkCanvasStateTest, LoadThroughTheStorage) {
    struct Case {
        const char* name;
        InkLoadOutcome outcome;
        InkLoadPhase phase;
        int strokes;
    };
    const Case cases[] = {
        {"ready", {.phase = InkLoadPhase::ready, .strokes = {lineStroke(4, {0, 0}, {9, 0})}}, InkLoadPhase::ready, 1},
        {"locked", {.phase = InkLoadPhase::locked}, InkLoadPhase::locked, 0},
        {"error", {.phase = InkLoadPhase::error, .error = QStringLiteral("bad")}, InkLoadPhase::error, 0},
    };
    for (const Case& c : cases) {
        DeferredStorage storage;
        InkCanvasState s(QStringLiteral("n"), QStringLiteral("b"), storedAttrs(1), &storage);
        s.load();
        s.load();  // a second view asking again starts nothing more
        ASSERT_EQ(storage.pending.size(), 1) << c.name;
        EXPECT_EQ(s.phase(), InkLoadPhase::loading);
        storage.pending[0](c.outcome);
        EXPECT_EQ(s.phase(), c.phase) << c.name;
        EXPECT_EQ(s.strokes().size(), c.strokes) << c.name;
        s.flush();
        EXPECT_EQ(storage.flushed, QStringList{QStringLiteral("res_ink_old")}) << c.name;
        EXPECT_TRUE(storage.saves.isEmpty()) << c.name;
    }
    DeferredStorage storage;
    auto gone = std::make_unique<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), storedAttrs(1), &storage);
    gone->load();
    gone.reset();
    storage.pending[0](InkLoadOutcome{.phase = InkLoadPhase::ready});  // must not touch the freed state
}

// ---- stroke completion

TEST(InkCanvasStateTest, DefaultInkFollowsThePaper) {
    Fixture f;
    struct Case {
        QColor paper;
        quint32 pen, pencil, marker;
    };
    const Case cases[] = {
        {QColor(0x1E, 0x1E, 0x1E), 0xFFEEEEEEu, 0xFFBDBDBDu, 0xFF3478F6u},
        {QColor(Qt::white), 0xFF111111u, 0xFF2C2C2Cu, 0xFF3478F6u},
        {QColor(0x20, 0x24, 0x30), 0xFFEEEEEEu, 0xFFBDBDBDu, 0xFF3478F6u},
    };
    for (const Case& c : cases) {
        f.state.followPaper(c.paper);
        EXPECT_EQ(f.state.prefsFor(InkTool::pen).color, c.pen) << c.paper.name().toStdString();
        EXPECT_EQ(f.state.prefsFor(InkTool::pencil).color, c.pencil) << c.paper.name().toStdString();
        EXPECT_EQ(f.state.prefsFor(InkTool::marker).color, c.marker) << "a coloured tool keeps its colour";
    }
}

TEST(InkCanvasStateTest, StrokeCompletionSavesRecordsAndReports) {
    Fixture f;
    f.ready();
    Requests attrsSpy(f.state);
    f.state.onStrokeUpdate(lineStroke(1, {0, 0}, {50, 0}));
    ASSERT_TRUE(f.state.liveStroke());
    f.state.onStrokeComplete(lineStroke(1, {0, 0}, {100, 0}));
    EXPECT_FALSE(f.state.liveStroke());
    ASSERT_EQ(f.storage.saves.size(), 1);
    EXPECT_EQ(f.storage.saves[0].noteId, QStringLiteral("n1"));
    EXPECT_FALSE(f.storage.saves[0].blobId);
    ASSERT_EQ(attrsSpy.attrs.size(), 1);
    const auto reported = attrsSpy.attrs[0];
    EXPECT_EQ(reported.strokeBlobId, QStringLiteral("res_ink_new"));
    EXPECT_EQ(reported.strokeCount, 1);
    EXPECT_TRUE(f.state.canUndo());

    // The second stroke saves under the blob the first one made.
    f.state.onStrokeComplete(lineStroke(2, {0, 50}, {100, 50}, InkTool::pencil));
    EXPECT_EQ(f.storage.saves[1].blobId, QStringLiteral("res_ink_new"));
    ASSERT_EQ(f.state.strokes().size(), 2);
    EXPECT_FALSE(f.state.strokes()[0].textured);
    EXPECT_TRUE(f.state.strokes()[1].textured) << "pencil strokes are stored textured";
    EXPECT_EQ(f.state.attrs().strokeCount, 2);
}

TEST(InkCanvasStateTest, ShapeSnapThenGridSnap) {
    const auto rough = strokeThrough(1, {{5, 7}, {205, 7}, {205, 107}, {5, 107}, {5, 9}}, 15);
    std::vector<InkPoint> circlePts;
    for (int i = 0; i <= 60; ++i) {
        const double a = 2 * 3.14159265358979 * i / 60;
        circlePts.push_back({.x = 205 + 100 * std::cos(a), .y = 207 + 100 * std::sin(a)});
    }
    const InkStroke circle{.id = 1, .width = 3, .points = InkPointList(circlePts)};
    struct Case {
        const char* name;
        InkStroke stroke;
        bool shapeSnap;
        bool gridSnap;
        const char* paper;
        bool changed;
        bool onGrid;
    };
    const Case cases[] = {
        {"shape off: circle stays as drawn", circle, false, true, "grid", false, false},
        {"rectangle on dotgrid snapped to the grid", rough, true, true, "dotgrid", true, true},
        {"rectangle on lined paper only snapped to the shape", rough, true, true, "line", true, false},
        {"rectangle with grid snap off", rough, true, false, "grid", true, false},
    };
    for (const Case& c : cases) {
        InkCanvasAttrs a;
        a.shapeSnapEnabled = c.shapeSnap;
        a.snapToGrid = c.gridSnap;
        a.paperStyle = QString::fromLatin1(c.paper);
        Fixture f(a);
        f.ready();
        f.state.onStrokeComplete(c.stroke);
        ASSERT_EQ(f.state.strokes().size(), 1) << c.name;
        const InkStroke& out = f.state.strokes()[0];
        EXPECT_EQ(!(out.points == c.stroke.points), c.changed) << c.name;
        bool allOnGrid = true;
        for (const InkPoint& p : out.points)
            allOnGrid = allOnGrid && std::fmod(std::abs(p.x), 24.0) == 0 && std::fmod(std::abs(p.y), 24.0) == 0;
        EXPECT_EQ(allOnGrid, c.onGrid) << c.name;
    }
}

TEST(InkCanvasStateTest, GridSnapRoundsHalvesAwayFromZeroAndKeepsTheRest) {
    const InkStroke s{
        .id = 4,
        .layerId = 2,
        .tool = InkTool::marker,
        .color = 7,
        .width = 9,
        .points = InkPointList({InkPoint{.x = 12, .y = -12, .pressure = 0.5}, InkPoint{.x = 36.1, .y = 11.9}}),
        .textured = true};
    const InkStroke out = InkCanvasState::snapStrokePointsToGrid(s);
    EXPECT_EQ(out.points[0].x, 24);
    EXPECT_EQ(out.points[0].y, -24);
    EXPECT_EQ(out.points[0].pressure, 0.5);
    EXPECT_EQ(out.points[1].x, 48);
    EXPECT_EQ(out.points[1].y, 0);
    EXPECT_EQ(out.id, 4);
    EXPECT_EQ(out.layerId, 2);
    EXPECT_TRUE(out.textured);
}

// A new stroke is painted onto the tiles under it; taking it back drops only those tiles.
TEST(InkCanvasStateTest, OnlyTilesUnderTheChangedStrokeAreDropped) {
    Fixture f;
    f.ready();
    f.state.tileCache().put(0, 0, QPicture());
    f.state.tileCache().put(1, 1, QPicture());
    f.state.onStrokeComplete(lineStroke(1, {10, 10}, {100, 10}));
    auto inked = [&](int col, int row) {
        QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        EXPECT_TRUE(f.state.tileCache().replay(p, col, row));
        p.end();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
        return n;
    };
    EXPECT_GT(inked(0, 0), 100);
    EXPECT_EQ(inked(1, 1), 0);
    f.state.undo();
    EXPECT_FALSE(f.state.tileCache().contains(0, 0));
    EXPECT_TRUE(f.state.tileCache().wasDroppedByEdit(0, 0));
    EXPECT_TRUE(f.state.tileCache().contains(1, 1));
}

// ---- erasers

TEST(InkCanvasStateTest, ErasersAndTheirUndo) {
    // Stroke 1 crosses x = 50; stroke 2 lies far away.
    const QList<InkStroke> drawing{lineStroke(1, {0, 0}, {100, 0}), lineStroke(2, {0, 300}, {100, 300})};
    {
        Fixture f(storedAttrs(2));
        f.ready(drawing);
        f.state.setTool(InkTool::eraserVector);
        f.state.onEraserStart(eraserAlong({50, -20}, {50, -10}, InkTool::eraserVector));
        f.state.onEraserUpdate(eraserAlong({50, -20}, {50, 20}, InkTool::eraserVector));
        EXPECT_EQ(f.state.eraserHits(), QSet<qint64>{1});
        f.state.onEraserComplete();
        EXPECT_EQ(idsOf(f.state.strokes()), QList<qint64>{2});
        EXPECT_EQ(f.state.attrs().strokeCount, 1);
        f.state.undo();
        EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{1, 2}));
        EXPECT_EQ(f.state.attrs().strokeCount, 2);
    }
    {
        Fixture f(storedAttrs(2));
        f.ready(drawing);
        f.state.setTool(InkTool::eraserPixel);
        f.state.onEraserStart(eraserAlong({50, -20}, {50, 20}, InkTool::eraserPixel));
        f.state.onEraserComplete();
        // A gap in stroke 1: two pieces with new ids where it stood.
        EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{3, 4, 2}));
        EXPECT_EQ(f.state.attrs().strokeCount, 3);
        f.state.undo();
        EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{1, 2}));
        f.state.redo();
        EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{2, 3, 4})) << "id order after a redo";
        EXPECT_EQ(f.state.allocateId(), 5);
    }
}

TEST(InkCanvasStateTest, ShorteningAStrokeStoresButDoesNotTouchTheBlock) {
    Fixture f(storedAttrs(1));
    f.ready({lineStroke(1, {0, 0}, {100, 0})});
    f.state.setTool(InkTool::eraserPixel);
    Requests attrsSpy(f.state);
    f.state.onEraserStart(eraserAlong({100, -20}, {100, 20}, InkTool::eraserPixel));
    f.state.onEraserComplete();
    ASSERT_EQ(f.storage.saves.size(), 1);
    ASSERT_EQ(f.state.strokes().size(), 1);
    EXPECT_NE(f.state.strokes()[0].id, 1) << "the tip's piece replaces the stroke";
    EXPECT_EQ(attrsSpy.attrs.size(), 0);
}

TEST(InkCanvasStateTest, ErasersLeaveHiddenAndLockedLayersAlone) {
    for (const bool hidden : {true, false}) {
        InkCanvasAttrs a = storedAttrs(1);
        a.layers = {InkLayer{.id = 0, .name = QStringLiteral("L"), .visible = !hidden, .locked = !hidden}};
        Fixture f(a);
        f.ready({lineStroke(1, {0, 0}, {100, 0})});
        f.state.setTool(InkTool::eraserVector);
        f.state.onEraserStart(eraserAlong({50, -20}, {50, 20}, InkTool::eraserVector));
        f.state.onEraserComplete();
        EXPECT_EQ(f.state.strokes().size(), 1);
        EXPECT_TRUE(f.storage.saves.isEmpty());
    }
}

TEST(InkCanvasStateTest, ErasingEverythingStoresAnEmptyList) {
    Fixture f(storedAttrs(1));
    f.ready({lineStroke(1, {0, 0}, {100, 0})});
    f.state.setTool(InkTool::eraserVector);
    f.state.onEraserStart(eraserAlong({50, -20}, {50, 20}, InkTool::eraserVector));
    f.state.onEraserComplete();
    ASSERT_EQ(f.storage.saves.size(), 1);
    EXPECT_TRUE(f.storage.saves[0].strokes.isEmpty());
    EXPECT_EQ(f.state.attrs().strokeCount, 0);
}

// ---- diffs

TEST(InkCanvasStateTest, ApplyDiffKeepsIdOrderAndEntitiesAtTheEnd) {
    Fixture f(storedAttrs(3));
    const ShapeFillEntity fillA{.id = 10, .color = 1};
    const ShapeFillEntity fillB{.id = 11, .color = 2};
    ASSERT_TRUE(f.state.startLoad());
    f.state.finishLoaded({lineStroke(5, {0, 0}, {1, 0}), lineStroke(2, {0, 0}, {1, 1}), lineStroke(9, {2, 2}, {3, 3})},
                         {fillA, fillB});
    const InkEntityDiff deletion{.added = {},
                                 .removed = {StrokeEntity::fromStroke(lineStroke(9, {2, 2}, {3, 3})), fillA}};
    f.state.applyDiff(deletion, true);
    EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{2, 5}));
    ASSERT_EQ(f.state.entities().size(), 1);
    f.state.applyDiff(deletion, false);
    EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{2, 5, 9}));
    ASSERT_EQ(f.state.entities().size(), 2);
    EXPECT_EQ(f.state.entities()[1].id(), 10) << "restored entities come back on top";
    // Ids named by a diff but no longer present remove nothing.
    const InkEntityDiff stale{.added = {StrokeEntity::fromStroke(lineStroke(40, {0, 0}, {1, 0}))},
                              .removed = {StrokeEntity::fromStroke(lineStroke(77, {0, 0}, {1, 0}))}};
    f.state.applyDiff(stale, true);
    EXPECT_EQ(idsOf(f.state.strokes()), (QList<qint64>{2, 5, 9, 40}));
    EXPECT_EQ(f.state.allocateId(), 41);
}

// ---- the host's attributes

// An editor undo hands back attributes from before the first stroke: the drawing keeps its blob
// and count, and puts them back in the block.
TEST(InkCanvasStateTest, EditorUndoNeverTakesBackTheBlobOrCount) {
    Fixture f;
    f.ready();
    f.state.onStrokeComplete(lineStroke(1, {0, 0}, {100, 0}));
    InkCanvasAttrs before;  // what the block held when it was inserted
    before.embedHeight = 500;
    Requests attrsSpy(f.state);
    f.state.setAttrs(before);
    EXPECT_EQ(f.state.attrs().strokeBlobId, QStringLiteral("res_ink_new"));
    EXPECT_EQ(f.state.attrs().strokeCount, 1);
    EXPECT_EQ(f.state.attrs().embedHeight, 500.0) << "the rest of the attributes are taken";
    ASSERT_EQ(attrsSpy.attrs.size(), 1);
    EXPECT_EQ(attrsSpy.attrs[0].strokeBlobId, QStringLiteral("res_ink_new"));
    // Attributes that already agree are taken silently.
    f.state.setAttrs(f.state.attrs());
    EXPECT_EQ(attrsSpy.attrs.size(), 1);
}

TEST(InkCanvasStateTest, LocalLayersDropOnlyWhenAttributesDiffer) {
    Fixture f;
    f.ready();
    const QList<InkLayer> local{InkLayer{.id = 4, .name = QStringLiteral("Mine")}};
    f.state.setLocalLayers(local, 4);
    InkCanvasAttrs sameButAlign = f.state.attrs();
    sameButAlign.align = QStringLiteral("left");
    f.state.setAttrs(sameButAlign);
    EXPECT_TRUE(f.state.hasLocalLayers());
    EXPECT_EQ(f.state.attrs().align, QStringLiteral("left")) << "new attributes are always taken";
    InkCanvasAttrs other = f.state.attrs();
    other.paperStyle = QStringLiteral("grid");
    f.state.setAttrs(other);
    EXPECT_FALSE(f.state.hasLocalLayers());
}

TEST(InkCanvasStateTest, VisibilityAndPaintInputs) {
    const InkLayer base{.id = 0, .name = QStringLiteral("A")};
    InkLayer hidden{.id = 1, .name = QStringLiteral("B"), .visible = false};
    InkLayer faint{.id = 2, .name = QStringLiteral("C"), .opacity = 0.5};
    InkLayer hiddenFaint{.id = 1, .name = QStringLiteral("B"), .visible = false, .opacity = 0.5};
    struct Case {
        const char* name;
        QList<InkLayer> layers;
        int visibleStrokes;
        QList<int> order;
        bool tiled;
    };
    const Case cases[] = {
        {"no layers", {}, 3, {}, true},
        {"all opaque and visible", {base, InkLayer{.id = 1}, InkLayer{.id = 2}}, 3, {}, true},
        {"a hidden layer", {base, hidden, InkLayer{.id = 2}}, 2, {}, true},
        {"a translucent visible layer", {base, hidden, faint}, 2, {0, 2}, false},
        {"only a hidden layer translucent", {base, hiddenFaint, InkLayer{.id = 2}}, 2, {0, 2}, false},
    };
    for (const Case& c : cases) {
        InkCanvasAttrs a;
        a.layers = c.layers;
        Fixture f(a);
        f.ready();
        ASSERT_TRUE(f.state.startLoad() == false);
        f.state.onStrokeComplete(lineStroke(1, {0, 0}, {1, 0}, InkTool::pen, 0));
        f.state.onStrokeComplete(lineStroke(2, {0, 0}, {1, 0}, InkTool::pen, 1));
        f.state.onStrokeComplete(lineStroke(3, {0, 0}, {1, 0}, InkTool::pen, 2));
        EXPECT_EQ(f.state.visibleStrokes().size(), c.visibleStrokes) << c.name;
        EXPECT_EQ(f.state.paintLayerOrder(), c.order) << c.name;
        const InkCanvasPainter p = f.state.painter(Qt::white);
        EXPECT_EQ(p.tileCache != nullptr, c.tiled) << c.name;
    }
}

// ---- view

TEST(InkCanvasStateTest, FitTransforms) {
    Fixture f;  // 2000 x 1500
    struct Case {
        QSizeF box;
        double centreScale, centreX;
        double widthScale;
    };
    const Case cases[] = {
        {{808, 608}, 0.4, 4, 0.4},
        {{1008, 608}, 0.4, 104, 0.5},
        {{4008, 4008}, 1.0, 1004, 2.0},  // fit-and-centre never enlarges
        {{4, 4}, 0.0005, 4, 0.0005},     // tiny boxes keep a side of 1
    };
    for (const Case& c : cases) {
        const InkViewTransform centre = f.state.fitAndCenterTransform(c.box);
        EXPECT_NEAR(centre.scale, c.centreScale, 1e-9) << c.box.width();
        if (c.box.width() > 8) {
            EXPECT_NEAR(centre.translation.x(), c.centreX, 1e-9) << c.box.width();
        }
        EXPECT_EQ(centre.translation.y(), 4);
        EXPECT_NEAR(f.state.fitWidthTransform(c.box).scale, c.widthScale, 1e-9) << c.box.width();
    }
    EXPECT_EQ(f.state.fitAndCenterTransform({0, 500}).scale, 1.0) << "an empty box gives the identity";
}

TEST(InkCanvasStateTest, ZoomLimitsAndIdentity) {
    Fixture f;
    f.ready();
    for (int i = 0; i < 40; ++i) f.state.zoomByFactor({100, 100}, 1.5);
    EXPECT_EQ(f.state.view().scale, 8.0);
    EXPECT_EQ(f.state.shownZoom(), 8.0);
    for (int i = 0; i < 40; ++i) f.state.zoomByFactor({100, 100}, 0.5);
    EXPECT_EQ(f.state.view().scale, 0.25);
    f.state.zoomByFactor({0, 0}, -1);
    f.state.zoomByFactor({0, 0}, std::nan(""));
    EXPECT_EQ(f.state.view().scale, 0.25);

    f.state.setView({});
    f.state.setDevicePixelRatio(10);  // so a 0.4 pan is not snapped away
    f.state.setView({.scale = 1, .translation = QPointF(0.4, 0)});
    EXPECT_TRUE(f.state.viewIsIdentity());
    f.state.setView({.scale = 1, .translation = QPointF(0.5, 0)});
    EXPECT_FALSE(f.state.viewIsIdentity());
    EXPECT_FALSE(f.state.layoutViewport({800, 400})) << "a moved view is never fitted";
    EXPECT_EQ(f.state.view().translation.x(), 0.5);
}

TEST(InkCanvasStateTest, ViewSnapsToDevicePixels) {
    Fixture f;
    f.state.setDevicePixelRatio(2);
    f.state.setView({.scale = 1, .translation = QPointF(10.3, -4.8)});
    EXPECT_EQ(f.state.view().translation, QPointF(10.5, -5.0));
}

TEST(InkCanvasStateTest, CentreOnCanvasPoint) {
    Fixture f;
    f.state.setView({.scale = 2, .translation = {}});
    f.state.centerOnCanvasPoint({100, 50}, {2000, 1500});
    EXPECT_EQ(f.state.view().toViewport({100, 50}), QPointF(1000, 750));
}

// Opening a note changes nothing stored: the first fit only asks for a height.
TEST(InkCanvasStateTest, FirstFitAsksForAHeightThenFitsWidth) {
    Fixture f;  // 2000 x 1500, no stored height
    f.ready();
    Requests attrsSpy(f.state);
    EXPECT_EQ(f.state.layoutViewport({800, 400}), 600.0);
    EXPECT_EQ(f.state.embedHeight(), 600.0);
    EXPECT_FALSE(f.state.initialFitDone());
    EXPECT_EQ(f.state.layoutViewport({800, 600}), std::nullopt);
    EXPECT_TRUE(f.state.initialFitDone());
    EXPECT_NEAR(f.state.view().scale, 792.0 / 2000, 1e-9);
    EXPECT_EQ(attrsSpy.heights.size(), 1);
    EXPECT_EQ(attrsSpy.attrs.size(), 0);
    EXPECT_TRUE(f.storage.saves.isEmpty());

    // A drawing smaller than its box is not scaled.
    InkCanvasAttrs small;
    small.width = 300;
    small.height = 200;
    Fixture g(small);
    g.ready();
    g.state.layoutViewport({800, 400});
    EXPECT_TRUE(g.state.initialFitDone());
    EXPECT_TRUE(g.state.viewIsIdentity());

    // Until loaded nothing is fitted; a very tall drawing is clamped to 1600.
    InkCanvasAttrs tall;
    tall.width = 500;
    tall.height = 5000;
    Fixture h(tall);
    EXPECT_EQ(h.state.layoutViewport({800, 400}), std::nullopt);
    h.ready();
    h.state.setEditing(true);
    h.state.setEditing(false);  // leaving edit mode asks for a fresh fit
    EXPECT_EQ(h.state.layoutViewport({400, 400}), 1600.0);
}

// The view is laid out while the drawing loads (a note opening); no later layout need come, so
// the end of the load makes the first fit in the box it knows.
TEST(InkCanvasStateTest, ABoxLaidOutWhileLoadingIsFittedWhenTheLoadEnds) {
    struct Case {
        const char* name;
        std::optional<double> stored;
        QSizeF box;
        double scale;                      // after the load
        std::optional<double> asksHeight;  // the block's height asked for instead
    };
    const Case cases[] = {
        {"stored height", 612.0, {824, 612}, 816.0 / 2000, std::nullopt},
        {"no stored height", std::nullopt, {800, 400}, 1.0, 600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InkCanvasAttrs a = storedAttrs(0);
        a.embedHeight = c.stored;
        Fixture f(a);
        Requests asked(f.state);
        ASSERT_TRUE(f.state.startLoad());
        EXPECT_EQ(f.state.layoutViewport(c.box), std::nullopt) << "nothing is fitted before the load";
        f.state.finishLoaded({}, {});
        EXPECT_NEAR(f.state.view().scale, c.scale, 1e-9);
        EXPECT_EQ(f.state.initialFitDone(), !c.asksHeight);
        EXPECT_EQ(asked.heights.value(0, -1), c.asksHeight.value_or(-1));
        EXPECT_TRUE(asked.attrs.isEmpty()) << "opening writes nothing";
    }
    // A view laid out empty first (not placed yet) is fitted at its first real size.
    InkCanvasAttrs a = storedAttrs(0);
    a.embedHeight = 612;
    Fixture f(a);
    ASSERT_TRUE(f.state.startLoad());
    f.state.finishLoaded({}, {});
    f.state.layoutViewport({0, 0});
    EXPECT_FALSE(f.state.initialFitDone());
    f.state.layoutViewport({824, 612});
    EXPECT_NEAR(f.state.view().scale, 816.0 / 2000, 1e-9);
}

TEST(InkCanvasStateTest, FullscreenGetsItsOwnFit) {
    Fixture f;
    f.ready();
    f.state.layoutViewport({800, 600});
    ASSERT_TRUE(f.state.initialFitDone());
    f.state.setFullscreen(true);
    EXPECT_TRUE(f.state.editing());
    EXPECT_FALSE(f.state.initialFitDone());
    EXPECT_TRUE(f.state.viewIsIdentity());
    f.state.layoutViewport({1208, 908});
    EXPECT_NEAR(f.state.view().scale, 0.6, 1e-9) << "fit and centre";
    f.state.setFullscreen(false);
    EXPECT_FALSE(f.state.initialFitDone());
}

// ---- inline height

TEST(InkCanvasStateTest, HeightDragIsOneRequestAndClamped) {
    struct Case {
        double travel;
        std::optional<double> reported;
    };
    const Case cases[] = {{120, 520}, {-1000, 200}, {5000, 1600}, {0, std::nullopt}};
    for (const Case& c : cases) {
        Fixture f;
        f.ready();
        Requests attrsSpy(f.state);
        f.state.beginResize(50);
        for (int i = 1; i <= 10; ++i) f.state.moveResize(50 + c.travel * i / 10);
        EXPECT_EQ(attrsSpy.attrs.size(), 0) << "nothing stored while dragging";
        f.state.endResize();
        if (c.reported) {
            ASSERT_EQ(attrsSpy.attrs.size(), 1) << c.travel;
            EXPECT_EQ(attrsSpy.attrs[0].embedHeight, *c.reported);
            EXPECT_EQ(f.state.embedHeight(), *c.reported);
        } else {
            EXPECT_EQ(attrsSpy.attrs.size(), 0);
            EXPECT_EQ(f.state.embedHeight(), 400);
        }
    }
}

// ---- sharing

TEST(InkCanvasStateTest, OneStatePerNoteAndBlockInEachEditorsTable) {
    RecordingStorage storage;
    InkCanvasStates editor;
    auto a = editor.acquire(QStringLiteral("n"), QStringLiteral("b"), {}, &storage);
    auto b = editor.acquire(QStringLiteral("n"), QStringLiteral("b"), {}, &storage);
    auto other = editor.acquire(QStringLiteral("n"), QStringLiteral("c"), {}, &storage);
    auto otherNote = editor.acquire(QStringLiteral("m"), QStringLiteral("b"), {}, &storage);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_NE(a, otherNote);
    InkCanvasStates another;
    EXPECT_EQ(another.find(QStringLiteral("n"), QStringLiteral("b")), nullptr) << "another editor's table is its own";
    auto elsewhere = another.acquire(QStringLiteral("n"), QStringLiteral("b"), {}, &storage);
    EXPECT_NE(elsewhere, a);
    a.reset();
    b.reset();
    EXPECT_EQ(editor.find(QStringLiteral("n"), QStringLiteral("b")), nullptr) << "a closed drawing starts afresh next time";
    EXPECT_EQ(another.find(QStringLiteral("n"), QStringLiteral("b")), elsewhere);
}

}  // namespace
}  // namespace skerrow
