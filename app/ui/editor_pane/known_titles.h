#pragma once

// The open vault's note titles and aliases, lower-cased as the editor matches wiki links to
// them. One set per vault, shared by every open tab (a tab of its own was 12 MB at 100,000
// notes), built when first asked and built again when asked after a title or alias changed.

#include "models/note_model.h"
#include "utils/app_api.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace skerrow {

class NoteResolver;

// The set of these entries' titles and aliases, lower-cased. The same set while they are
// unchanged (a later ask compares each title and alias with those it was built from), a new
// one after any change; it lives while a tab holds it. A text equal to one of the resolver's
// keys is that key's string, not a copy.
SKERROW_APP_API std::shared_ptr<const QSet<QString>> knownNoteTitles(const std::vector<std::shared_ptr<NoteEntry>>& notes,
                                                                     const NoteResolver* keys = nullptr);

}  // namespace skerrow
