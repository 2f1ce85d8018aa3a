#pragma once

// Decorations on a board: stickers, tape, stamps and sticky notes floating over the cards in
// canvas units (the anchor's dx, dy is the top-left corner). The operations that add, replace,
// delete, restack and recolour them, the hit test and the culled painting shared by the live
// board and its off-screen picture.

#include "core/decoration/export/decoration_export.h"
#include "core/decoration/decoration_undo.h"
#include "models/canvas_data.h"

#include <QPainter>
#include <QRectF>
#include <optional>

namespace skerrow {

// Base size times scale from the anchor; rotation is not part of it.
QRectF boardDecorationBounds(const Decoration& d);
// A new "cdeco-" id (microseconds since the epoch), unique on the board and in the process.
QString newBoardDecorationId(const CanvasData& board);

// Appends the decoration centred on centre with a free anchor (a new id when its id is empty
// or already on the board); returns its id.
QString addBoardDecoration(CanvasData& board, Decoration d, QPointF centre);
// Replaces the first with the same id; false when there is none.
bool updateBoardDecoration(CanvasData& board, const Decoration& d);
// Removes every decoration with the id; how many went.
int deleteBoardDecoration(CanvasData& board, const QString& id);
// The new z-order under the operation; false (nothing changed) when already in front or behind.
bool changeBoardDecorationLayer(CanvasData& board, const QString& id, DecorationZOrderOp op);
// "tint_color", "bg_color" or "text_color" set (or removed for an empty colour); extras left
// empty are dropped. False when the id is not on the board.
bool setBoardDecorationColor(CanvasData& board, const QString& id, DecorationColorPurpose purpose, const QString& color);

// A selected decoration moved by the keys (the handles' work without a pointer): the arrows
// move it 1 canvas unit (10 with Shift), "+" / "=" and "-" scale it by a tenth (a half with
// Shift) within 0.1..10, "[" and "]" turn it 15 degrees back or on (1 with Shift). None for
// another key, a locked decoration or a step that changes nothing.
std::optional<Decoration> decorationAfterKey(const Decoration& d, int key, bool shift);
bool isDecorationKey(int key);

// The decorations to draw for the visible canvas area grown by 50 units (touching the border
// counts as outside), lowest z first (the list order among equals).
QList<const Decoration*> visibleBoardDecorations(const CanvasData& board, const QRectF& visibleCanvas);
// The top decoration under a canvas point, the pointer turned back by its rotation; none.
std::optional<QString> hitBoardDecoration(const CanvasData& board, QPointF canvasPoint);

// Paints the culled decorations through the view (pan, zoom) over a view of viewSize; library
// stickers are drawn for the board's note (its vault copies).
void paintBoardDecorations(QPainter& painter, const CanvasData& board, QPointF pan, double zoom, QSizeF viewSize,
                           const QString& paperHex, const DecorationPictureSource& pictures, const QString& noteId = {},
                           const UserStickerLookup& stickers = {});

}  // namespace skerrow
