#include "ui/editor_pane/pane_backlinks.h"

#include "core/derived/derived_service.h"
#include "models/note_model.h"
#include "services/knowledge_service.h"

#include <algorithm>

namespace skerrow {

namespace {

BacklinkEntry entryFor(const PaneNoteLookup& lookup, const QString& id, std::optional<QString> context) {
    const std::shared_ptr<NoteEntry> note = findNoteById(lookup, id);
    BacklinkEntry e;
    e.noteId = id;
    e.title = note ? note->title() : id;
    e.context = std::move(context);
    e.exists = bool(note);
    return e;
}

}  // namespace

PaneLinkSources paneLinkSources() {
    PaneLinkSources s;
    const DerivedService& derived = DerivedService::instance();
    if (derived.isInitialized()) s.index = &derived.index();
    s.backlinksByTitle = [](const QString& title) { return KnowledgeService::instance().getBacklinksFor(title); };
    return s;
}

std::shared_ptr<NoteEntry> findNoteById(const PaneNoteLookup& lookup, const QString& id) {
    for (const std::shared_ptr<NoteEntry>& n : lookup.notes) {
        if (!n) continue;
        const QString noteId = lookup.noteIdFromPath ? lookup.noteIdFromPath(n->file) : n->file;
        if (noteId == id) return n;
    }
    return nullptr;
}

std::vector<BacklinkEntry> incomingBacklinks(const PaneLinkSources& sources, const QString& noteId, const QString& title,
                                             const PaneNoteLookup& lookup) {
    std::vector<BacklinkEntry> out;
    QSet<QString> seen;
    if (sources.index) {
        for (const BacklinkIndexEntry& link : sources.index->getBacklinksTo(noteId)) {
            if (seen.contains(link.noteId)) continue;
            seen.insert(link.noteId);
            out.push_back(entryFor(lookup, link.noteId, link.context));
        }
        return out;
    }
    if (!sources.backlinksByTitle) return out;
    QStringList ids = sources.backlinksByTitle(title).values();
    std::sort(ids.begin(), ids.end());  // a set has no order of its own: the same list each time
    for (const QString& id : ids) out.push_back(entryFor(lookup, id, std::nullopt));
    return out;
}

std::vector<BacklinkEntry> outgoingBacklinks(const PaneLinkSources& sources, const QString& noteId,
                                             const PaneNoteLookup& lookup) {
    std::vector<BacklinkEntry> out;
    if (!sources.index) return out;
    QSet<QString> seen;
    for (const BacklinkIndexEntry& link : sources.index->getOutgoingLinksFrom(noteId)) {
        const QString key = link.targetNoteId + QChar(0) + link.context.value_or(QString());
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.push_back(entryFor(lookup, link.targetNoteId, link.context));
    }
    return out;
}

}  // namespace skerrow
