#pragma once

// What the cell editor offers while a formula is typed, without widgets: the function
// catalogue and the letters at the caret that pick from it, the references a formula names
// (each with a tint colour), where a clicked cell's reference may go in, and the texts a
// reference click or drag writes.

#include "core/table/table_formula_evaluator.h"

#include <QColor>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow::table {

struct FunctionDef {
    QString name;  // upper case
    QString signature;
    QString description;  // English only: shown in both languages
};

// The evaluator's functions, in the order the list offers them.
const std::vector<FunctionDef>& functionCatalogue();

struct FormulaReference {
    std::vector<CellAddress> cells;
    int colorIndex = 0;  // 0..5
    int start = 0;       // where its text stands in the formula
    int length = 0;
    bool operator==(const FormulaReference&) const = default;
};

// The tint of reference colour index i (mod 6), fully opaque.
QColor referenceColor(int colorIndex);
// The fill drawn over a referenced cell: the reference's colour at 20 %.
QColor referenceTint(int colorIndex);

// Where the function name before the caret starts, or -1: letters back to "=", an operator,
// "(" or ",", or to the text's start; anything else (digit, space, ":", ")") gives -1.
int functionPrefixStart(const QString& text, int caret);
// That name in upper case, or nothing.
std::optional<QString> functionPrefix(const QString& text, int caret);
// The catalogue entries whose names begin with the prefix, in catalogue order.
std::vector<FunctionDef> matchingFunctions(const QString& prefix);

// The text and caret after choosing a function at the caret: the typed letters replaced by
// the name and "()" (only "(" when ")" follows already), the caret after "(".
struct TextEdit {
    QString text;
    int caret = 0;
};
TextEdit insertFunction(const QString& text, int caret, const FunctionDef& def);

// References of a formula (text beginning with "="), capital letters only: a single cell as
// written (also outside the table), a range clipped to the table; those left empty take no
// colour.
std::vector<FormulaReference> parseFormulaReferences(const QString& text, int rowCount, int colCount);
// Same cells in the same order, reference by reference (colours not compared).
bool sameReferences(const std::vector<FormulaReference>& a, const std::vector<FormulaReference>& b);
// The first reference holding the cell, or -1.
int referenceIndexAt(const std::vector<FormulaReference>& refs, int row, int col);

// Whether a clicked cell's reference goes in at the caret: a formula, the caret inside it,
// right after "=", an operator, "(", "," or ":".
bool shouldInsertCellRef(const QString& text, int caret);
// "A1" for row 0, column 0.
QString cellReferenceText(int row, int col);
// The reference text of a drag from the anchor to the current cell: "C3" or "C3:A1".
QString rangeReferenceText(CellAddress anchor, CellAddress current);
// The text with ref written from insertOffset up to the caret (what an earlier step of the
// same drag wrote), the caret right after it.
TextEdit replaceReference(const QString& text, int insertOffset, int caret, const QString& ref);

}  // namespace skerrow::table
