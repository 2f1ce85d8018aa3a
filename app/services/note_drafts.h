#pragma once

// Editor drafts: the last editor state of a note, kept apart from its primary
// document in the application data folder ("drafts/<key>.draft.json.enc", the
// key being the SHA-256 of the note file's path), as plain JSON or encrypted
// under the note's own data key. A draft records the hash of the note's legacy
// text it was made against, so that a stale draft can be told apart.

#include "core/save_manager.h"
#include "models/note_model.h"

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NoteDrafts {
public:
    NoteDrafts() = default;

    // Completes once the draft writer has written (or skipped) this draft. A text that is
    // not a JSON object writes nothing. Encryption failures (no vault, locked vault, a
    // record without a master-key wrap) reach the caller and write nothing.
    QCoro::Task<void> saveDraftPayloadJson(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt);
    // The draft text, or nothing (no draft; a locked note without its password; any
    // decryption failure).
    QCoro::Task<std::optional<QString>> tryReadDraftPayloadJson(std::shared_ptr<NoteEntry> entry, bool decrypt,
                                                                std::optional<QString> npPassword = std::nullopt);
    void deleteDraft(const NoteEntry& entry);

    static bool isDraftMatchingBase(const QString& draftJson, const NoteEntry& entry);
    // SHA-256 (hex) of the note's legacy text over its current meta and body.
    static QString computeBaseMarkdownHash(const NoteEntry& entry);
    static QString draftRootDir();  // created when missing
    static QString draftKeyForNote(const NoteEntry& entry);
    static QString draftFileForNote(const NoteEntry& entry);

    SaveManager& writer();
    // The vault closes: draft copies still in their debounce are dropped (the notes' own
    // documents were written by the close's flush first) and no timer outlives the session.
    void stop() { writer_.reset(); }
    void resetForTesting() { writer_.reset(); }

private:
    std::unique_ptr<SaveManager> writer_;
};

}  // namespace skerrow
