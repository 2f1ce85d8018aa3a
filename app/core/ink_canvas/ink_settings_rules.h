#pragma once

// The drawing settings panel's choices without its widgets. Every choice is a change of only
// its own attributes, merged into the block's attributes as they are when it arrives: a copy
// taken when the panel opened would write back a stale blob id, layers or decorations.

#include "models/ink_canvas/ink_canvas_attrs.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace skerrow {

struct PaperColorOption;

// "blank", "line", "grid", "dotgrid", "cornell": what the panel offers.
const QStringList& inkOfferedPaperStyles();
// The offered five and "todo", "cream", "kraft", which the model keeps when a block has them.
const QStringList& inkKnownPaperStyles();
// Papers with lines: line style, colour and spacing apply.
bool inkPaperIsRuled(const QString& paperStyle);
// Grid papers: snapping to the grid applies.
bool inkPaperHasGrid(const QString& paperStyle);
const QList<double>& inkLineSpacings();  // 20 ... 60
const QStringList& inkQuickLineColors();  // the eight swatches, "#RRGGBB"
// The 36 line colours, shared with the page's line colour.
std::span<const PaperColorOption> inkLineColorPalette();

// Trimmed; one "#" dropped; six digits opaque, eight AARRGGBB; else none.
std::optional<QColor> inkParseLineColor(const QString& text);
// "Follow paper" for the empty colour, else the colour in upper case.
QString inkLineColorText(const QString& lineColorHex);
// "28 px", rounded.
QString inkLineSpacingText(double spacing);

// One choice's change, or none when the choice is already current (nothing is sent).
std::optional<InkCanvasAttrsChanges> inkPickPaperStyle(const InkCanvasAttrs& current, const QString& style);
std::optional<InkCanvasAttrsChanges> inkPickLineStyle(const InkCanvasAttrs& current, const QString& style);
// Case does not matter; the empty text is "Follow paper".
std::optional<InkCanvasAttrsChanges> inkPickLineColor(const InkCanvasAttrs& current, const QString& hex);
// Current within 0.5.
std::optional<InkCanvasAttrsChanges> inkPickLineSpacing(const InkCanvasAttrs& current, double spacing);
InkCanvasAttrsChanges inkSetShapeSnap(bool on);
InkCanvasAttrsChanges inkSetSnapToGrid(bool on);
// The page's paper (an unknown style reads as "dotgrid"), line style and colour as they are,
// and the spacing 28; always sent.
InkCanvasAttrsChanges inkResetToPage(const QString& pageStyle, const QString& pageLineStyle, const QString& pageLineColor);
// A size choice: only width and height.
InkCanvasAttrsChanges inkSetCanvasSize(double width, double height);

}  // namespace skerrow
