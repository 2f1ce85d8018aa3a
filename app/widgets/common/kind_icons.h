#pragma once

// The icon-set glyph of each note kind, for every list, menu and header that shows kinds.

#include "models/note_model.h"
#include "utils/app_api.h"

#include <QString>

namespace skerrow {

// "article_outlined" for a note, "task_alt" for a task, and so on.
SKERROW_APP_API QString noteKindIconName(NoteKind kind);

}  // namespace skerrow
