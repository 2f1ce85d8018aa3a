#pragma once

// Which language an AI prompt is written in: a text is CJK-dominant when its UTF-16 units in
// the CJK ideograph blocks (U+4E00..U+9FFF, U+3400..U+4DBF) and CJK punctuation
// (U+3000..U+303F) outnumber its ASCII letters. Digits, other scripts and marks count for
// neither side; an empty text and a tie are not CJK-dominant.

#include "utils/app_api.h"

#include <QString>

namespace skerrow {

SKERROW_APP_API bool isCjkDominant(const QString& text);

}  // namespace skerrow
