#include "services/session/note_catalogue_target.h"

#include "models/note_id.h"
#include "models/primary_note_document.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("TargetVaultCatalogue");

}  // namespace

// History files of the target under each note's own key, read with the passwords this catalogue
// holds; never those of the open vault.
class TargetVaultCatalogue::Vault final : public HistoryVault {
public:
    explicit Vault(TargetVaultCatalogue& owner) : owner_(owner) {}

    void checkAccess(const QString& vaultRoot, const QString& noteId) const override {
        requireSafeNoteId(noteId);
        if (QDir::cleanPath(vaultRoot) != QDir::cleanPath(owner_.rootPath()))
            throw StateError(QStringLiteral("History of another vault than the transfer's target: ") + vaultRoot);
    }
    QString encrypt(const QString& noteId, const QString& plaintext) override {
        return owner_.store().encryptDraftPayloadWithNoteDek(plaintext, noteId);
    }
    QCoro::Task<QString> decrypt(QString noteId, QString fileText) override {
        std::shared_ptr<EncryptedRepo> store = owner_.store_;
        std::optional<QString> password = owner_.notePasswordFor(noteId);
        co_return co_await store->decryptDraftPayloadWithNoteDek(std::move(noteId), std::move(fileText), std::move(password));
    }

private:
    TargetVaultCatalogue& owner_;
};

TargetVaultCatalogue::TargetVaultCatalogue(std::shared_ptr<EncryptedRepo> store) : store_(std::move(store)) {
    if (!store_ || !store_->isUnlocked())
        throw StateError(ErrorCode::locked, QStringLiteral("The target vault is not unlocked"));
    history_.setVault(std::make_shared<Vault>(*this));
}

TargetVaultCatalogue::~TargetVaultCatalogue() { history_.setVault(nullptr); }

QCoro::Task<std::optional<QStringList>> TargetVaultCatalogue::importPackage(std::vector<ImportedNote> batch) {
    std::shared_ptr<EncryptedRepo> store = store_;
    co_return co_await store->importNotes(std::move(batch));
}

QCoro::Task<void> TargetVaultCatalogue::ensureHistory(QString noteId) {
    try {
        const HistoryMeta listed = co_await history_.getHistory(rootPath(), noteId);
        if (!listed.snapshots.isEmpty()) co_return;
        std::optional<json::Object> doc = co_await read(noteId);
        if (!doc) co_return;
        co_await history_.saveHistorySnapshot(std::move(*doc), noteId, QStringLiteral("periodic"), rootPath());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("The first history entry of ") + noteId, e);
    }
}

QCoro::Task<std::optional<json::Object>> TargetVaultCatalogue::read(QString noteId) {
    std::shared_ptr<EncryptedRepo> store = store_;
    std::optional<QString> password = notePasswordFor(noteId);
    co_return co_await store->readPrimaryJson(std::move(noteId), std::move(password));
}

QCoro::Task<void> TargetVaultCatalogue::writeDocument(QString noteId, json::Object document) {
    checkPrimaryDocumentAccepted(document);
    std::shared_ptr<EncryptedRepo> store = store_;
    co_await store->writePrimaryJson(std::move(noteId), std::move(document));
}

QCoro::Task<void> TargetVaultCatalogue::setNotePassword(QString noteId, QString password, std::optional<QString> hint) {
    std::shared_ptr<EncryptedRepo> store = store_;
    co_await store->setNotePassword(noteId, password, std::move(hint));
    rememberNotePassword(noteId, password);
}

QCoro::Task<void> TargetVaultCatalogue::deleteForever(QString noteId) {
    std::shared_ptr<EncryptedRepo> store = store_;
    co_await store->deleteForever(noteId);
    passwords_.remove(noteId);
}

void TargetVaultCatalogue::rememberNotePassword(const QString& noteId, const QString& password) {
    passwords_.insert(noteId, password);
}

std::optional<QString> TargetVaultCatalogue::notePasswordFor(const QString& noteId) const {
    const auto it = passwords_.constFind(noteId);
    if (it == passwords_.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace skerrow
