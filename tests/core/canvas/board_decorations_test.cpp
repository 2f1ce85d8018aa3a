// Decorations on a board: culling, ids, restacking, colour extras, the turned hit test, and
// their part of the board's off-screen picture.

#include "core/canvas/board_decorations.h"

#include "core/canvas/board_file_export.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

Decoration sticker(const QString& id, double x, double y, qint64 z = 0, double scale = 1, double rotation = 0) {
    Decoration d;
    d.id = id;
    d.kind = DecorationKind::sticker;
    d.resourceId = QStringLiteral("star");
    d.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, x, y};
    d.transform = DecorationTransform(scale, rotation, z, 1);
    return d;
}

QStringList ids(const QList<const Decoration*>& list) {
    QStringList out;
    for (const Decoration* d : list) out << d->id;
    return out;
}

TEST(BoardDecorationsTest, CullsBeyondFiftyUnitsAndOrdersByZ) {
    CanvasData board;
    const QRectF view(0, 0, 800, 600);
    // A 36 x 36 sticker whose right edge lies 40 units left of the view is drawn; 60 is not.
    board.decorations = {sticker("near", -76, 100, 2), sticker("far", -96, 100), sticker("in", 10, 10, 1),
                         sticker("touch", -86, 100), sticker("below", 10, 649)};
    EXPECT_EQ(ids(visibleBoardDecorations(board, view)), QStringList({"below", "in", "near"}));
}

TEST(BoardDecorationsTest, AddsCentredWithIds) {
    CanvasData board;
    Decoration d = sticker("", 0, 0);
    const QString first = addBoardDecoration(board, d, QPointF(100, 100));
    EXPECT_TRUE(first.startsWith("cdeco-"));
    EXPECT_EQ(board.decorations[0].anchor.dx, 82);
    EXPECT_EQ(board.decorations[0].anchor.rel, AnchorRelation::free);
    EXPECT_FALSE(board.decorations[0].anchor.blockId);
    EXPECT_EQ(addBoardDecoration(board, sticker("mine", 0, 0), {}), "mine");
    // Two adds in a row never share an id; an id already on the board is replaced.
    const QString second = addBoardDecoration(board, sticker("", 0, 0), {});
    EXPECT_NE(second, first);
    EXPECT_NE(addBoardDecoration(board, sticker("mine", 0, 0), {}), "mine");
    EXPECT_EQ(board.decorations.size(), 4);
}

TEST(BoardDecorationsTest, RestacksAndReportsNothingAtTheEnds) {
    CanvasData board;
    board.decorations = {sticker("a", 0, 0, 0), sticker("b", 0, 0, 1), sticker("c", 0, 0, 2)};
    EXPECT_FALSE(changeBoardDecorationLayer(board, "c", DecorationZOrderOp::forward));
    EXPECT_FALSE(changeBoardDecorationLayer(board, "a", DecorationZOrderOp::toBack));
    EXPECT_FALSE(changeBoardDecorationLayer(board, "gone", DecorationZOrderOp::forward));
    EXPECT_TRUE(changeBoardDecorationLayer(board, "a", DecorationZOrderOp::toFront));
    EXPECT_EQ(ids(visibleBoardDecorations(board, QRectF(0, 0, 100, 100))), QStringList({"b", "c", "a"}));
}

TEST(BoardDecorationsTest, ColourExtrasSetClearAndDrop) {
    CanvasData board;
    Decoration note = sticker("n", 0, 0);
    note.kind = DecorationKind::stickyNote;
    note.extras = json::Object{{"bg_color", "#FFEB3B"}};
    board.decorations = {note, sticker("s", 0, 0)};
    EXPECT_TRUE(setBoardDecorationColor(board, "s", DecorationColorPurpose::stickerTint, "#90CAF9"));
    EXPECT_EQ(json::optString(*board.decorations[1].extras, "tint_color"), "#90CAF9");
    EXPECT_TRUE(setBoardDecorationColor(board, "n", DecorationColorPurpose::stickyText, "#212121"));
    EXPECT_TRUE(setBoardDecorationColor(board, "n", DecorationColorPurpose::stickyBg, ""));
    EXPECT_EQ(board.decorations[0].extras->size(), 1u);
    EXPECT_TRUE(setBoardDecorationColor(board, "n", DecorationColorPurpose::stickyText, ""));
    EXPECT_FALSE(board.decorations[0].extras);
    EXPECT_FALSE(setBoardDecorationColor(board, "gone", DecorationColorPurpose::stickyBg, "#000000"));
}

TEST(BoardDecorationsTest, HitTestTurnsThePointerAndTakesTheTop) {
    CanvasData board;
    // Tape is 93.6 x 19.8: turned a quarter, it stands upright about its centre.
    Decoration tape = sticker("tape", 0, 0, 0, 1, M_PI / 2);
    tape.kind = DecorationKind::tape;
    tape.extras = json::Object{{"render", "tape"}};
    board.decorations = {tape, sticker("top", 100, 100, 5), sticker("under", 100, 100, 1)};
    const QPointF centre(46.8, 9.9);
    EXPECT_EQ(hitBoardDecoration(board, centre + QPointF(0, 40)), "tape");
    EXPECT_FALSE(hitBoardDecoration(board, centre + QPointF(40, 0)));
    EXPECT_EQ(hitBoardDecoration(board, QPointF(110, 110)), "top");
    EXPECT_FALSE(hitBoardDecoration(board, QPointF(500, 500)));
}

TEST(BoardDecorationsTest, UpdateAndDelete) {
    CanvasData board;
    board.decorations = {sticker("a", 0, 0), sticker("b", 0, 0), sticker("a", 5, 5)};
    EXPECT_TRUE(updateBoardDecoration(board, sticker("b", 9, 9)));
    EXPECT_EQ(board.decorations[1].anchor.dx, 9);
    EXPECT_FALSE(updateBoardDecoration(board, sticker("gone", 1, 1)));
    EXPECT_EQ(deleteBoardDecoration(board, "a"), 2);
    EXPECT_EQ(deleteBoardDecoration(board, "a"), 0);
    EXPECT_EQ(board.decorations.size(), 1);
}

TEST(BoardDecorationsTest, PictureCarriesTheDecorations) {
    CanvasData board;
    CanvasNode a;
    a.id = "a";
    a.x = 0;
    a.y = 0;
    a.width = 400;
    a.height = 300;
    a.color = "#FFFFFF";
    board.nodes = {a};
    Decoration note = sticker("n", 140, 90);
    note.kind = DecorationKind::stickyNote;
    note.extras = json::Object{{"bg_color", "#2040C0"}, {"text", ""}};
    CanvasContext context;
    context.paperColor = Qt::white;
    const QImage without = renderBoardPicture(board, context, QSizeF(480, 380), 1);
    board.decorations = {note};
    const QImage with = renderBoardPicture(board, context, QSizeF(480, 380), 1);
    ASSERT_FALSE(with.isNull());
    // The view fits the card with 40 around it at zoom 1: the note's middle is at (240, 190).
    const QColor mid = with.pixelColor(240, 190);
    EXPECT_GT(mid.blue(), 150) << mid.name().toStdString();
    EXPECT_LT(mid.red(), 100);
    EXPECT_NE(without.pixelColor(240, 190), mid);
}

// A sticky note placed beside the cards is in the picture: the view fits it with them (it fitted
// the cards alone and left the note out).
TEST(BoardDecorationsTest, PictureFitsDecorationsBesideTheCards) {
    CanvasData board;
    CanvasNode a;
    a.id = "a";
    a.width = 200;
    a.height = 150;
    a.color = "#FFFFFF";
    board.nodes = {a};
    Decoration note = sticker("n", 700, 400);
    note.kind = DecorationKind::stickyNote;
    note.extras = json::Object{{"bg_color", "#2040C0"}, {"text", ""}};
    board.decorations = {note};
    CanvasContext context;
    context.paperColor = Qt::white;
    const QImage picture = renderBoardPicture(board, context, QSizeF(480, 380), 1);
    ASSERT_FALSE(picture.isNull());
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 100 && c.alpha() > 200) ++blue;
        }
    // The 120-unit note at the fitted zoom (about 0.4) covers some 2,000 pixels.
    EXPECT_GT(blue, 1000);
}

TEST(BoardDecorationsTest, KeysMoveScaleAndTurnWithinBounds) {
    const double deg = M_PI / 180;
    struct Case {
        const char* what;
        Decoration from;
        int key;
        bool shift;
        std::optional<std::tuple<double, double, double, double>> to;  // dx, dy, scale, rotation
    };
    const Case cases[] = {
        {"left", sticker("s", 10, 20), Qt::Key_Left, false, {{9, 20, 1, 0}}},
        {"shift down", sticker("s", 10, 20), Qt::Key_Down, true, {{10, 30, 1, 0}}},
        {"plus", sticker("s", 0, 0, 0, 2), Qt::Key_Plus, false, {{0, 0, 2.2, 0}}},
        {"equal is plus", sticker("s", 0, 0, 0, 2), Qt::Key_Equal, false, {{0, 0, 2.2, 0}}},
        {"shift minus", sticker("s", 0, 0, 0, 3), Qt::Key_Underscore, true, {{0, 0, 2, 0}}},
        {"scale stops at 10", sticker("s", 0, 0, 0, 9.5), Qt::Key_Plus, true, {{0, 0, 10, 0}}},
        {"already at 10", sticker("s", 0, 0, 0, 10), Qt::Key_Plus, false, std::nullopt},
        {"already at 0.1", sticker("s", 0, 0, 0, 0.1), Qt::Key_Minus, false, std::nullopt},
        {"turn on", sticker("s", 0, 0), Qt::Key_BracketRight, false, {{0, 0, 1, 15 * deg}}},
        {"turn back a degree", sticker("s", 0, 0), Qt::Key_BraceLeft, true, {{0, 0, 1, -1 * deg}}},
        {"turns wrap", sticker("s", 0, 0, 0, 1, 175 * deg), Qt::Key_BracketRight, false, {{0, 0, 1, -170 * deg}}},
        {"the edge of the board", sticker("s", kCanvasMaxCoordinate, 0), Qt::Key_Right, false, std::nullopt},
        {"another key", sticker("s", 0, 0), Qt::Key_A, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = decorationAfterKey(c.from, c.key, c.shift);
        ASSERT_EQ(got.has_value(), c.to.has_value()) << c.what;
        if (!got) continue;
        const auto [dx, dy, scale, rotation] = *c.to;
        EXPECT_NEAR(got->anchor.dx, dx, 1e-9) << c.what;
        EXPECT_NEAR(got->anchor.dy, dy, 1e-9) << c.what;
        EXPECT_NEAR(got->transform.scale(), scale, 1e-9) << c.what;
        EXPECT_NEAR(got->transform.rotation(), rotation, 1e-9) << c.what;
        EXPECT_EQ(got->id, "s");
        EXPECT_EQ(got->transform.zIndex(), c.from.transform.zIndex());
    }
    Decoration locked = sticker("s", 0, 0);
    locked.locked = true;
    EXPECT_FALSE(decorationAfterKey(locked, Qt::Key_Left, false));
    EXPECT_TRUE(isDecorationKey(Qt::Key_Left));
    EXPECT_FALSE(isDecorationKey(Qt::Key_Delete));
}

}  // namespace
}  // namespace skerrow
