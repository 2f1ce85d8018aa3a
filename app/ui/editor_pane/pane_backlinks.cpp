#include "ui/editor_pane/pane_backlinks.h"

#include "core/derived/derived_service.h"
#include "models/note_model.h"
#include "services/notes/note_resolver.h"
#include "services/session/knowledge_service.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_state.h"

#include <QHash>
#include <algorithm>

namespace skerrow {

namespace {

// The listed notes by id and by the names a link may give them, resolved as wiki links are
// (NoteResolver). A stored link names its note by id, but one written before its target was
// known (or carried over from another copy) keeps the title as typed, in any case, maybe with
// "#heading" or "#^block" after it.
class NoteNames {
public:
    explicit NoteNames(const PaneNoteLookup& lookup) {
        // In list order: a later note takes a name from an earlier one.
        for (const std::shared_ptr<NoteEntry>& n : lookup.notes)
            if (n && n->isVaultNote()) resolver_.updateNote(n, n->noteId().toString());
    }

    // The id of the note the target names; empty when none is listed.
    QString resolve(const QString& target) const {
        if (resolver_.entry(target)) return target;
        if (const std::optional<QString> id = resolver_.resolveToId(target)) return *id;
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        return hash > 0 ? resolver_.resolveToId(target.left(hash)).value_or(QString()) : QString();
    }
    std::shared_ptr<NoteEntry> note(const QString& id) const { return resolver_.entry(id); }

private:
    NoteResolver resolver_;
};

BacklinkEntry entryFor(const NoteNames& names, const QString& target, std::optional<QString> context,
                       std::optional<QString> blockId) {
    const QString id = names.resolve(target);
    const std::shared_ptr<NoteEntry> note = id.isEmpty() ? nullptr : names.note(id);
    BacklinkEntry e;
    e.noteId = note ? id : target;
    e.title = note ? note->title() : target;
    e.context = std::move(context);
    if (blockId && !blockId->isEmpty()) e.targetBlockId = std::move(blockId);
    e.exists = bool(note);
    return e;
}

}  // namespace

PaneLinkSources paneLinkSources(const PaneVault& vault) {
    PaneLinkSources s;
    VaultSession* session = vault.session();
    if (session && session->derived().isInitialized()) s.index = &session->derived().index();
    // Asked later, when the pane draws its backlinks: the session may have closed by then.
    s.backlinksByTitle = [weak = session ? session->weak_from_this() : std::weak_ptr<VaultSession>()](const QString& title) {
        const std::shared_ptr<VaultSession> open = weak.lock();
        return open && open->isOpen() ? open->knowledge().getBacklinksFor(title) : QSet<QString>();
    };
    return s;
}

std::shared_ptr<NoteEntry> findNoteById(const PaneNoteLookup& lookup, const QString& id) {
    const std::optional<NoteId> wanted = NoteId::tryFrom(id);
    if (!wanted) return nullptr;
    for (const std::shared_ptr<NoteEntry>& n : lookup.notes)
        if (n && n->noteId() == *wanted) return n;
    return nullptr;
}

std::vector<BacklinkEntry> incomingBacklinks(const PaneLinkSources& sources, const QString& noteId, const QString& title,
                                             const PaneNoteLookup& lookup) {
    std::vector<BacklinkEntry> out;
    QSet<QString> seen;
    const NoteNames names(lookup);
    if (sources.index) {
        const auto add = [&](const std::vector<BacklinkIndexEntry>& links) {
            for (const BacklinkIndexEntry& link : links) {
                if (seen.contains(link.noteId)) continue;
                seen.insert(link.noteId);
                out.push_back(entryFor(names, link.noteId, link.context, link.targetBlockId));
            }
        };
        add(sources.index->getBacklinksTo(noteId));
        // Links that name this note by its title or an alias rather than by its id.
        for (const auto& [target, links] : sources.index->backlinks)
            if (target != noteId && names.resolve(target) == noteId) add(links);
        return out;
    }
    if (!sources.backlinksByTitle) return out;
    QStringList ids = sources.backlinksByTitle(title).values();
    std::sort(ids.begin(), ids.end());  // a set has no order of its own: the same list each time
    for (const QString& id : ids) out.push_back(entryFor(names, id, std::nullopt, std::nullopt));
    return out;
}

int incomingLinkCount(const PaneLinkSources& sources, const QString& noteId, const PaneNoteLookup& lookup) {
    if (!sources.index) return 0;
    const NoteNames names(lookup);
    int count = sources.index->getInDegree(noteId);
    for (const auto& [target, links] : sources.index->backlinks)
        if (target != noteId && names.resolve(target) == noteId) count += int(links.size());
    return count;
}

std::vector<BacklinkEntry> outgoingBacklinks(const PaneLinkSources& sources, const QString& noteId,
                                             const PaneNoteLookup& lookup) {
    std::vector<BacklinkEntry> out;
    if (!sources.index) return out;
    const NoteNames names(lookup);
    QSet<QString> seen;
    for (const BacklinkIndexEntry& link : sources.index->getOutgoingLinksFrom(noteId)) {
        BacklinkEntry e = entryFor(names, link.targetNoteId, link.context, link.targetBlockId);
        // One line per note and block linked to, however the link names the note.
        const QString key = e.noteId + QChar(0) + e.targetBlockId.value_or(QString());
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace skerrow
