#include "main/tag_centre_entry.h"

#include "main/home_page.h"
#include "main/window_vault.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_facets.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/vault_session.h"
#include "config/error_messages.h"
#include "utils/errors.h"
#include "ui/tag_center/tag_center_page.h"

#include <QPointer>

namespace skerrow {

namespace {

QCoro::Task<void> writeNoteTags(QPointer<HomePage> home, QList<NoteTagChange> changes) {
    if (!home || !home->windowVault().session() || !home->windowVault().session()->isOpen())
        throw StateError(errorCodeText(ErrorCode::locked));
    const std::shared_ptr<VaultSession> session = home->windowVault().session();
    QHash<QString, NoteEntry*> byId;
    for (const auto& e : home->noteListEngine().notes()) byId.insert(e->id(), e.get());
    QList<std::pair<NoteEntry*, QStringList>> batch;
    for (const NoteTagChange& c : changes)
        if (NoteEntry* n = byId.value(c.noteId)) batch.append({n, c.tags});
    NoteTagRewriter rewriter(session->notes());
    co_await rewriter.setNoteTags(std::move(batch));
}

}  // namespace

QCoro::Task<void> openTagCentre(HomePage* page) {
    QPointer<HomePage> home(page);
    if (!home || !home->windowVault().session()) co_return;
    // The home page's own list, read at each refresh of the centre.
    TagCentreNotes notes = [home]() -> std::optional<QList<TaggedNote>> {
        if (!home) return std::nullopt;
        return explorer::taggedNotes(home->noteListEngine().notes());
    };
    // Merged tags go to the same notes: their index records in one batch, then memory.
    TagCentreNoteWriter writer = [home](QList<NoteTagChange> changes) -> QCoro::Task<void> {
        return writeNoteTags(home, std::move(changes));
    };
    const std::optional<QString> tag =
        co_await TagCenterPage::showAsDialog(home, home->windowVault().session(), std::move(notes), std::move(writer));
    if (!home || !tag) co_return;
    home->noteListEngine().navigateToTagInHierarchy(*tag);
}

}  // namespace skerrow
