#include "ui/editor_pane/pane_stored_follower.h"

#include "services/notes/note_change.h"
#include "services/notes/note_rebase.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/editor_pane/pane_loader.h"
#include "ui/editor_pane/pane_save_chain.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/wys_controller.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("EditorPane");
}

PaneStoredFollower::PaneStoredFollower(PaneState& state, PaneSaveChain& chain, Surface surface)
    : state_(state), chain_(chain), surface_(std::move(surface)) {}

PaneStoredFollower::~PaneStoredFollower() {
    *alive_ = false;
    unsubscribe();
}

void PaneStoredFollower::unsubscribe() {
    if (!subscription_) return;
    if (const std::shared_ptr<VaultSession> s = session_.lock()) s->unsubscribeNoteChanged(subscription_);
    subscription_ = 0;
    session_.reset();
}

void PaneStoredFollower::follow() {
    const std::shared_ptr<VaultSession> s = state_.vault.shared();
    if (s && subscription_ && session_.lock() == s) return;
    unsubscribe();
    if (!s) return;
    session_ = s;
    std::weak_ptr<bool> alive = alive_;
    subscription_ = s->subscribeNoteChanged([this, alive](const NoteChange& change) {
        if (!alive.expired()) changed(change);
    });
}

void PaneStoredFollower::changed(const NoteChange& change) {
    if (change.kind != NoteChangeKind::synced || !state_.note || !state_.isVaultNote()) return;
    if (change.noteId != state_.noteId().toString()) return;
    auto t = takeIn();
    Q_UNUSED(t);
}

QCoro::Task<void> PaneStoredFollower::takeIn() {
    // A change told while one is taken in is taken in after it, once.
    if (running_) {
        again_ = true;
        co_return;
    }
    std::weak_ptr<bool> alive = alive_;
    running_ = true;
    do {
        again_ = false;
        co_await takeInOnce();
    } while (!alive.expired() && again_);
    if (!alive.expired()) running_ = false;
}

QCoro::Task<void> PaneStoredFollower::takeInOnce() {
    if (!state_.mounted || !surface_.editable || !surface_.editable()) co_return;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    const std::shared_ptr<NoteEntry> note = state_.note;
    const auto current = [&] { return !alive.expired() && state_.mounted && generation == state_.loadGeneration; };
    const bool rich = surface_.rich && surface_.rich();
    surface_.takePendingEdits();
    // What the pane had handed on: the note service takes it onto the stored file as it writes.
    const std::shared_ptr<const json::Object> handed = state_.lastPrimaryDoc;
    try {
        co_await chain_.writeNow(note, generation);
    } catch (const std::exception&) {
        co_return;  // reported; the save stays with the note service, which merges it when it lands
    }
    if (!current()) co_return;
    if (!rich) {
        co_await surface_.reload();
        co_return;
    }
    StoredNoteRead stored;
    try {
        // The editor's door: the note service then knows the file this body came from.
        notes::ReadRequest read{note->id(), std::nullopt};
        stored = co_await state_.vault.notes().readChecked(std::move(read));
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("the stored document of %1 did not read: %2").arg(note->id(), errorText(e)));
    }
    if (!current() || stored.status != StoredNoteRead::Status::read || !stored.document) co_return;
    const json::Object* storedBody = json::optObject(*stored.document, "doc");
    if (!storedBody) co_return;
    // Typing since the write is the pane's change over the document it had handed on.
    surface_.takePendingEdits();
    const std::shared_ptr<const json::Object> shown = state_.lastPrimaryDoc;
    json::Object body = *storedBody;
    if (shown && handed && !sameBody(*shown, *handed)) {
        NoteRebase rebase = rebaseOnStored(handed.get(), *shown, *storedBody);
        if (rebase.conflicted) {
            // The pane's blocks win where both changed: the stored version stays as a copy.
            VaultSession* session = state_.vault.session();
            const std::optional<QString> file = session ? session->store().primaryJsonFile(note->id()) : std::nullopt;
            if (!session || !file) co_return;
            QCoro::Task<QString> keeping = keepStoredAsConflictCopy(session->vaultPath(), *file);
            try {
                co_await std::move(keeping);
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("no conflict copy of %1: %2").arg(note->id(), errorText(e)));
                co_return;  // the pane keeps its document; the note service merges it as it writes
            }
            if (!current()) co_return;
        }
        body = std::move(rebase.body);
    }
    if (!shown || !sameBody(*shown, body)) {
        const json::Object map = draftMapForDoc(body, Clock::current().nowMs());
        if (!state_.controller || !state_.controller->takeInDocument(map)) {
            log::info(kTag, QStringLiteral("the stored document of %1 could not be shown in place").arg(note->id()));
            // Nothing of the pane's own is lost by a fresh load when it holds no change of its own.
            if (sameBody(body, *storedBody)) co_await surface_.reload();
            co_return;
        }
        state_.lastPrimaryDoc = std::make_shared<const json::Object>(std::move(body));
    }
    // The stored document is what the pane's next drafts are changes against.
    chain_.adoptStored(*storedBody);
    log::info(kTag, QStringLiteral("took in the stored document of %1").arg(note->id()));
}

}  // namespace skerrow
