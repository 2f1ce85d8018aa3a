#include "main/tag_centre_entry.h"

#include "main/home_page.h"
#include "main/window_vault.h"
#include "services/explorer/filter_pipeline.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_facets.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/vault_session.h"
#include "config/error_messages.h"
#include "core/document/doc_conversions.h"
#include "services/session/note_catalogue.h"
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

// A note's text for the AI recommendations: its primary document's text, else what an older
// note holds. Only notes without a note password come here.
QCoro::Task<QString> readNoteBody(QPointer<HomePage> home, QString noteId) {
    if (!home || !home->windowVault().session() || !home->windowVault().session()->isOpen())
        throw StateError(errorCodeText(ErrorCode::locked));
    const std::shared_ptr<VaultSession> session = home->windowVault().session();
    notes::ReadRequest request{noteId, std::nullopt};
    const std::optional<json::Object> doc = co_await session->notes().read(request);
    if (doc) co_return docconv::extractTextFromPrimaryJson(*doc);
    notes::ReadRequest plain{noteId, std::nullopt};
    co_return co_await session->notes().readPlain(plain);
}

}  // namespace

QCoro::Task<void> openTagCentre(HomePage* page) {
    QPointer<HomePage> home(page);
    if (!home || !home->windowVault().session()) co_return;
    // The home page's own list, read at each refresh of the centre.
    TagCentreNotes notes = [home]() -> std::optional<QList<TaggedNote>> {
        if (!home) return std::nullopt;
        const explorer::NoteListEngine& engine = home->noteListEngine();
        return explorer::taggedNotes(engine.notes(), engine.tagNames());
    };
    // Merged tags go to the same notes: their index records in one batch, then memory.
    TagCentreNoteWriter writer = [home](QList<NoteTagChange> changes) -> QCoro::Task<void> {
        return writeNoteTags(home, std::move(changes));
    };
    // The same notes with their titles, for the AI recommendations (their bodies are read when
    // asked for: the list's entries hold none); a note with its own password is never sent.
    TagCentreAiNotes aiNotes = [home]() -> QList<AiTagNote> {
        QList<AiTagNote> out;
        if (!home) return out;
        const explorer::NoteListEngine& engine = home->noteListEngine();
        for (const auto& e : engine.notes()) {
            QStringList tags = explorer::entryTags(*e, engine.tagNames());
            tags.removeIf([](const QString& t) { return explorer::isDateFilterLabel(t); });
            out.append({e->id(), e->title(), QString(), std::move(tags), e->meta.hasNp});
        }
        return out;
    };
    AiTagBodyReader bodies = [home](QString noteId) -> QCoro::Task<QString> { return readNoteBody(home, std::move(noteId)); };
    auto opening = TagCenterPage::showAsDialog(home, home->windowVault().session(), std::move(notes), std::move(writer),
                                               std::move(aiNotes), std::move(bodies));
    const std::optional<QString> tag = co_await std::move(opening);
    if (!home || !tag) co_return;
    home->noteListEngine().navigateToTagInHierarchy(*tag);
}

}  // namespace skerrow
