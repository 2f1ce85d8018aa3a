#pragma once

// Text statistics of a note: the word count of the editor's footer and of the pane. Each CJK
// ideograph, kana or Hangul syllable counts as one word; the rest counts its white-space
// separated pieces. The editor's own marks (an empty block's U+200B, inline object
// placeholders) count nothing.

#include "utils/app_api.h"

#include <QString>

namespace skerrow {

SKERROW_APP_API int countWords(const QString& text);

}  // namespace skerrow
