#pragma once

// What one table cell shows, decided without drawing: a check box and its label, the runs of
// inline markers (code, bold, a formula between "$", links) or of a text's inline formulas,
// when the cell earns a tooltip, and the plain text the cell editor edits (each inline
// formula spelled "$" + its source + "$", so a commit keeps the formula and no object
// character).

#include "core/editor/model/attributed_text.h"

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow::table {

enum class CheckMark { none, unticked, ticked };

struct CheckBoxCell {
    CheckMark mark = CheckMark::none;
    QString label;  // the text from its fifth character on
};

// "[ ]" / "[ ] ..." unticked, "[x]" / "[X]" / "[x] ..." ticked, else none.
CheckBoxCell checkBoxOf(const QString& shown);
// The cell text a tap on the box writes: the mark flipped, the label kept.
QString toggledCheckBox(const CheckBoxCell& cell);

struct InlineRun {
    enum class Kind { plain, code, bold, math, link };
    Kind kind = Kind::plain;
    QString text;  // without its markers; a formula's LaTeX; a link's address
    bool operator==(const InlineRun&) const = default;
};

// Whether the text holds a marker that is drawn specially.
bool hasInlineMarkers(const QString& text);
// The runs of a marked text, left to right; single "*" or "_" and unmatched markers stay text.
std::vector<InlineRun> markerRuns(const QString& text);
// The runs of a text with inline formula placeholders: each formula one math run, the rest
// plain (other placeholders are dropped); empty when the text holds no formula placeholder.
std::vector<InlineRun> placeholderRuns(const kit::AttributedText& text);
bool hasMathPlaceholder(const kit::AttributedText& text);

// The LaTeX an inline formula placeholder stores (U+200B removed, trimmed).
QString placeholderLatex(const QString& payload);
// The text the cell editor shows and a commit writes.
QString cellEditText(const kit::AttributedText& text);

// The marks a cell carries now, from the table's state.
struct CellMarks {
    bool header = false;       // row 0
    bool zebra = false;        // an odd row while stripes are on
    std::optional<QColor> cellColor;
    bool editing = false;      // the cell editor stands over it
    bool hover = false;        // its row is hovered and nothing is selected
    bool selected = false;     // inside the rectangle or picked by Ctrl-click
    bool fillPreview = false;  // inside a fill drag, not its source
    int referenceColor = -1;   // the first formula reference holding it
    bool active = false;       // the active cell, or a merge anchor around it
};

// Opacities of the ink colour the table draws with.
namespace ink_alpha {
inline constexpr double header = 0.06;
inline constexpr double zebra = 0.035;
inline constexpr double hover = 0.055;
inline constexpr double selected = 0.08;
inline constexpr double active = 0.06;
inline constexpr double activeOutline = 0.45;
inline constexpr double gridLine = 0.10;
inline constexpr double headerLine = 0.25;
}  // namespace ink_alpha

// One colour over another, as painting would leave it.
QColor blendOver(const QColor& under, const QColor& over);
// The cell's background, its marks laid over each other in their order.
QColor cellBackground(const QColor& ink, const CellMarks& marks);

// A tooltip over the cell: a line break, more than 100 characters, or a formula.
bool cellWantsTooltip(const QString& shown, bool formula);

}  // namespace skerrow::table
