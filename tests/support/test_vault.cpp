#include "test_vault.h"

#include "services/session/note_catalogue.h"
#include "services/store/enc_store.h"
#include "test_support.h"

namespace skerrow::test {

TestVault::TestVault(std::optional<QString> folder, QString password) {
    if (folder) {
        path_ = *folder;
    } else {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("vault"));
    }
    session_ = std::make_unique<TestVaultSession>(path_, password, VaultSession::DerivedIndexStart::off);
}

TestVault::~TestVault() = default;

EncryptedRepo& TestVault::store() const { return session().store(); }
std::shared_ptr<EncryptedRepo> TestVault::storeShared() const { return session().storeShared(); }

QString TestVault::add(const TestNote& note) {
    notes::CreateRequest request;
    request.title = note.title;
    if (!note.body.isEmpty()) request.markdown = note.body;
    request.tagNames = note.tags;
    // The document states the kind, pin and hidden flag as the index does, so that a later
    // rewrite of it (a pin, a rename) keeps them.
    request.options.kind = note.kind;
    request.options.pinned = note.pinned;
    const QString id = run(session().notes().create(std::move(request))).noteId;
    if (note.notePassword) run(store().setNotePassword(id, *note.notePassword, std::nullopt));
    if (note.hidden) {
        notes::SetMetadataRequest hide;
        hide.noteId = id;
        hide.hidden = true;
        hide.notePassword = note.notePassword;
        run(session().notes().setMetadata(std::move(hide)));
    }
    const TestNote spec = note;
    EncryptedRepo::MutatorList edits;
    edits.emplace_back(id, [spec](IndexRecord& r) {
        r.kind = spec.kind;
        r.pinned = spec.pinned;
        r.hidden = spec.hidden;
        if (spec.createdMs) r.created = *spec.createdMs;
        if (spec.updatedMs) r.updated = *spec.updatedMs;
    });
    run(store().batchUpdateMeta(std::move(edits), true));
    return id;
}

void TestVault::close() {
    if (session_->shared()->isOpen()) session_->close();
}

}  // namespace skerrow::test
