#pragma once

// The open vault's note titles and aliases, lower-cased as the editor matches wiki links to
// them. One set per vault, shared by every open tab (a tab of its own was 12 MB at 100,000
// notes), built when first asked and built again when asked after a title or alias changed.

#include "models/note_model.h"
#include "utils/app_api.h"
#include "widgets/rich_doc_editor/inline_styler.h"

#include <memory>
#include <vector>

namespace skerrow {

// The set of these entries' titles and aliases, lower-cased (as digests). The same set while
// they are unchanged (a later ask compares each title and alias with those it was built from),
// a new one after any change; it lives while a tab holds it.
SKERROW_APP_API std::shared_ptr<const rich::TitleDigests> knownNoteTitles(
    const std::vector<std::shared_ptr<NoteEntry>>& notes);

}  // namespace skerrow
