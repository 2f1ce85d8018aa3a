#pragma once

// Finds the formula written as text at a selection in one paragraph: "$$...$$" (display),
// "$...$" (inline) or a line of a math block written as paragraphs between "$$" lines
// (the whole block). Formulas already drawn in place (inline math spans and placeholders)
// and math blocks of their own kind give nothing.

#include "core/editor/model/document.h"
#include "core/editor/model/position.h"

#include <QString>
#include <optional>

namespace skerrow {

struct LatexAtSelection {
    QString source;
    bool display = false;  // "$$" formulas and math blocks
    bool operator==(const LatexAtSelection&) const = default;
};

std::optional<LatexAtSelection> findLatexAtSelection(const kit::Document& document, const kit::DocumentSelection& selection);

}  // namespace skerrow
