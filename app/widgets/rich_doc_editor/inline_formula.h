#pragma once

// Inline formulas: the text's math placeholders, typeset in the text's colour and size.
// Below the editor and its builders, so the text builders draw them without the rest.

#include "utils/app_api.h"
#include "widgets/editor_kit/text_block_layout.h"

#include <QColor>
#include <QString>

namespace skerrow::rich {

// Inline formulas typeset in the text's colour and size, 2 pixels of room on either side;
// other placeholders keep the kit's box.
SKERROW_APP_API kit::PlaceholderRenderer inlineFormulaRenderer(const QColor& ink);
// An inline formula's source as typeset: trimmed, one pair of "$$" or "$" around it dropped.
SKERROW_APP_API QString inlineFormulaSource(const QString& stored);

}  // namespace skerrow::rich
