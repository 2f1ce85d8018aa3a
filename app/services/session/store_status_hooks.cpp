#include "services/session/store_status_hooks.h"

#include "core/diagnostics/diagnostic_service.h"
#include "core/migration/migration_service.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

class StoreMigrationVault final : public MigrationVault {
public:
    StoreMigrationVault(OpenStore store, std::function<bool(const QString&)> holdsNotePassword)
        : store_(std::move(store)), holdsNotePassword_(std::move(holdsNotePassword)) {}

    QCoro::Task<Notes> notes() override {
        const std::shared_ptr<EncryptedRepo> store = store_();
        const QList<IndexRecord> records = co_await store->list();
        Notes listed;
        listed.notesDir = store->notesDir();
        listed.notes.reserve(records.size());
        for (const IndexRecord& r : records) listed.notes.append(Note{r.id, r.hasNp});
        co_return listed;
    }

    bool holdsNotePassword(const QString& noteId) const override {
        return holdsNotePassword_ && holdsNotePassword_(noteId);
    }

private:
    OpenStore store_;
    std::function<bool(const QString&)> holdsNotePassword_;
};

QCoro::Task<qint64> openStoreNoteCount(OpenStore open) {
    const std::shared_ptr<EncryptedRepo> store = open();
    const QList<IndexRecord> notes = co_await store->list();
    co_return qint64(notes.size());
}

QCoro::Task<MigrationStatus> sessionMigrationStatus(std::weak_ptr<MigrationService> weak) {
    const std::shared_ptr<MigrationService> migration = weak.lock();
    if (!migration) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    co_return co_await migration->getStatus();
}

}  // namespace

void installStoreStatusHooks(const std::shared_ptr<MigrationService>& migration, OpenStore store,
                             std::function<bool(const QString&)> holdsNotePassword) {
    migration->setVault(std::make_shared<StoreMigrationVault>(store, std::move(holdsNotePassword)));
    DiagnosticService& diagnostics = DiagnosticService::instance();
    diagnostics.setNoteCountProvider([store] { return openStoreNoteCount(store); });
    diagnostics.setMigrationStatusProvider(
        [weak = std::weak_ptr<MigrationService>(migration)] { return sessionMigrationStatus(weak); });
}

}  // namespace skerrow
