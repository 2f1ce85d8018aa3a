#pragma once

// Pieces the organizer's screens share: the word for a proposal's state that rows and chips
// end their accessible names with, and the emptying of a rebuilt screen's layout.

#include "core/ai/knowledge/knowledge_suggestion.h"
#include "utils/app_api.h"

#include <QString>

class QLayout;

namespace skerrow {

// "accepted" (a modified proposal too), "rejected" or "not selected", in the current language.
SKERROW_APP_API QString suggestionStateWord(knowledge::SuggestionStatus status);

// Takes the layout's items out but for its last `keep` ones (a closing stretch, say); their
// widgets leave the widget tree at once, hidden, so that nothing finds or focuses them before
// they are deleted on a later turn.
SKERROW_APP_API void takeOutItems(QLayout* layout, int keep = 0);

}  // namespace skerrow
