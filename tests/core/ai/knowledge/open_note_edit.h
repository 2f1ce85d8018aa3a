#pragma once

// A note open as an editor holds it, with an edit of its own handed to the note's save.

#include "models/primary_note_document.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "test_support.h"
#include "test_vault.h"

namespace skerrow::test {

// Holds the note open, sets every text block to `text` and hands that body to the note's save,
// which may still be on its way when this returns: the note stays dirty until it lands.
inline OpenNotes::Hold holdWithEdit(TestVault& vault, const QString& id, const QString& text) {
    VaultSession& session = vault.session();
    notes::ReadRequest read{id, std::nullopt};
    const json::Object d = *run(session.notes().read(std::move(read)));
    json::Object body = *json::optObject(d, "doc");
    for (auto& m : body["blocks"].get_object())
        if (json::Value* content = m.value().get_object().if_contains("content")) content->get_object()["text"] = json::str(text);
    auto entry = std::make_shared<NoteEntry>(NoteId(id), vault.path(), noteMetaFromPrimaryDocument(d), QString());
    OpenNotes::Hold hold = session.openNotes().hold(NoteId(id), [&] { return entry; });
    notes::SaveRequest save;
    save.noteId = id;
    save.body = std::make_shared<const json::Object>(body);
    save.entry = hold.entry();
    session.notes().save(std::move(save));
    return hold;
}

}  // namespace skerrow::test
