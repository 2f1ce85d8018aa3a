#pragma once

// The shared vocabulary of the board's menus and bars: the actions a menu entry
// returns, the kinds of node that can be added, the bar densities, the four small
// entry tables (read in the current language each time), the mappings from table
// identifiers to actions, the style presets and the colour palette.

#include <QColor>
#include <algorithm>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace skerrow {

enum class CanvasMenuAction {
    addTextNode, addNoteRefNode,
    editNode, changeColor,
    editEdgeLabel, changeEdgeColor,
    openNote, collapseToggle,
    deleteSelected,
    groupSelected,
    fitToView,
    copy,
    paste,
    cut, duplicate,
    alignLeft, alignRight, alignTop, alignBottom, alignCenterH, alignCenterV,
    distributeH, distributeV,
    autoLayoutAuto, autoLayoutTree, autoLayoutTreeLr, autoLayoutLayered, autoLayoutForce,
    snapToGrid,
    arrowForward, arrowBackward, arrowBoth, arrowNone,
    importJsonCanvas, exportJsonCanvas, exportPng,
    addWebEmbedNode,
    aiGenerate,
    addImageNode, addFileNode,
    shapeRect, shapeRounded, shapeCircle, shapeDiamond, shapeCapsule, shapeHexagon,
    borderSolid, borderDashed, borderNone,
    applyStylePreset0, applyStylePreset1, applyStylePreset2, applyStylePreset3,
    applyStylePreset4, applyStylePreset5, applyStylePreset6, applyStylePreset7,
    emojiBadge,
    edgeStyleBezier, edgeStyleStraight, edgeStyleOrthogonal, edgeStyleBracket,
    defaultEdgeStyleBezier, defaultEdgeStyleStraight, defaultEdgeStyleOrthogonal, defaultEdgeStyleBracket,
    applyDefaultStyleToAllEdges,
    edgeWidthThin, edgeWidthMedium, edgeWidthThick,
    edgeDashedToggle, reverseEdgeDirection,
    addDecoration,
};

enum class CanvasAddNodeKind { text, noteRef, image, file, group, webEmbed };

enum class CanvasBarDensity { compact, full };

// "CanvasMenuAction.copy" and the like: the type name, a point and the value name.
QString canvasEnumText(CanvasMenuAction action);
QString canvasEnumText(CanvasAddNodeKind kind);
QString canvasEnumText(CanvasBarDensity density);

// What a menu entry shows at its left; the widgets draw them.
enum class CanvasIcon {
    stickyNote, document, picture, paperClip, groupCircle, link,
    alignLeft, alignCenterH, alignRight, alignTop, alignCenterV, alignBottom,
    recommended, tree, stackedRows, bubbles,
    curve, horizontalLine, polyline,
    paste, copy, copyAll, cut, deleteBin, pencil, openInNew, style, smiley, palette, shapes, borderStyle,
    square, roundedCorner, circle, diamond, capsule, hexagon, dotted, noEntry,
    expand, compress, groupAdd, groupRemove, spacing, distributeH, distributeV,
    mosaic, reset, sparkle, grid, gridOff, fitScreen, download, upload, label, arrow, arrowRight, arrowLeft,
    arrowBoth, minus, lineWeight, checkBox, checkBoxEmpty, swap, check, chevronRight, chevronLeft,
};

struct CanvasAddNodeSpec {
    CanvasAddNodeKind kind;
    CanvasIcon icon;
    QString (*labelFn)();
    QString label() const { return labelFn(); }
};
struct CanvasAlignSpec {
    QString mode;
    CanvasIcon icon;
    QString (*labelFn)();
    QString label() const { return labelFn(); }
};
struct CanvasAutoLayoutSpec {
    QString mode;
    CanvasIcon icon;
    QString (*labelFn)();
    QString label() const { return labelFn(); }
};
struct CanvasEdgeStyleSpec {
    QString style;
    CanvasIcon icon;
    QString (*labelFn)();
    QString label() const { return labelFn(); }
};

// Each builds a new list on every read; labels follow the language of the moment.
QList<CanvasAddNodeSpec> kCanvasAddNodeSpecs();
QList<CanvasAlignSpec> kCanvasAlignSpecs();
QList<CanvasAutoLayoutSpec> kCanvasAutoLayoutSpecs();
QList<CanvasEdgeStyleSpec> kCanvasEdgeStyleSpecs();

// Nothing for group, which no menu offers.
std::optional<CanvasMenuAction> addNodeKindToAction(CanvasAddNodeKind kind);
CanvasMenuAction alignModeToAction(const QString& mode);
CanvasMenuAction autoLayoutModeToAction(const QString& mode);
CanvasMenuAction edgeStyleToAction(const QString& style);
CanvasMenuAction defaultEdgeStyleToAction(const QString& style);
std::optional<int> presetIndexFromAction(CanvasMenuAction action);
CanvasMenuAction presetAction(int index);  // index 0..7

struct CanvasStylePreset {
    QString id;
    std::optional<QString> color;
    QString shape;
    QString borderStyle;
};
// The eight presets in menu order.
const QList<CanvasStylePreset>& canvasStylePresets();
// The label of a preset name; any other name comes back unchanged.
QString presetLabel(const QString& id);
CanvasIcon presetIcon(const QString& shape);

// The sixteen palette keys in order, as stored in a node's or edge's colour.
const QList<QString>& canvasPaletteKeys();
QColor canvasPaletteColor(const QString& key);
// The result by which a picker asks to remove a colour or badge; never stored.
inline constexpr const char* kCanvasClearValue = "__clear__";
// The 32 offered badges.
const QList<QString>& canvasEmojiBadges();

// Shape and border values of the shape and border menus, with their fallbacks.
QString shapeForAction(CanvasMenuAction action);   // "rounded" outside the table
QString borderForAction(CanvasMenuAction action);  // "solid" outside the table
struct CanvasChoice {
    CanvasMenuAction action;
    CanvasIcon icon;
    QString label;
};
// In the selection toolbar's order (the node menu lists rounded first).
QList<CanvasChoice> canvasShapeChoices();
QList<CanvasChoice> canvasBorderChoices();

}  // namespace skerrow
