#pragma once

// The pane's link lists for the note's header count and footer: the notes that link to this
// note (one line per linking note, with the block and context of its first link) and the links
// out of it (one line per target note and block, the first link's context kept). Before the derived index is ready the incoming list
// comes from the title lookup without contexts and the outgoing one is empty.

#include "core/derived/derived_index.h"
#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace skerrow {

class NoteEntry;
class PaneVault;

// The notes the pane may look up, each by its NoteId (loose files are never found).
struct PaneNoteLookup {
    std::vector<std::shared_ptr<NoteEntry>> notes;
};

struct PaneLinkSources {
    const DerivedIndex* index = nullptr;  // none: the derived index is not initialised
    std::function<QSet<QString>(const QString& title)> backlinksByTitle;
};

// The vault's sources: its derived index once initialised, its knowledge service.
SKERROW_APP_API PaneLinkSources paneLinkSources(const PaneVault& vault);

SKERROW_APP_API std::shared_ptr<NoteEntry> findNoteById(const PaneNoteLookup& lookup, const QString& id);
SKERROW_APP_API std::vector<BacklinkEntry> incomingBacklinks(const PaneLinkSources& sources, const QString& noteId,
                                                             const QString& title, const PaneNoteLookup& lookup);
// The links into the note, two from one note counted twice, those naming it by title or alias
// included; 0 before the derived index is ready.
SKERROW_APP_API int incomingLinkCount(const PaneLinkSources& sources, const QString& noteId, const PaneNoteLookup& lookup);
SKERROW_APP_API std::vector<BacklinkEntry> outgoingBacklinks(const PaneLinkSources& sources, const QString& noteId,
                                                             const PaneNoteLookup& lookup);

}  // namespace skerrow
