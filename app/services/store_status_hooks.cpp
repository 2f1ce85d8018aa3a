#include "services/store_status_hooks.h"

#include "core/diagnostics/diagnostic_service.h"
#include "core/migration/migration_service.h"
#include "services/current_store.h"
#include "services/file_service.h"

namespace skerrow {

namespace {

class StoreMigrationVault final : public MigrationVault {
public:
    QCoro::Task<Notes> notes() override {
        const std::shared_ptr<EncryptedRepo> store = currentStore();
        const QList<IndexRecord> records = co_await store->list();
        Notes listed;
        listed.notesDir = store->notesDir();
        listed.notes.reserve(records.size());
        for (const IndexRecord& r : records) listed.notes.append(Note{r.id, r.hasNp});
        co_return listed;
    }

    bool holdsNotePassword(const QString& noteId) const override {
        return FileService::instance().getCachedNpPassword(noteId).has_value();
    }
};

QCoro::Task<qint64> openStoreNoteCount() {
    const std::shared_ptr<EncryptedRepo> store = currentStore();
    const QList<IndexRecord> notes = co_await store->list();
    co_return qint64(notes.size());
}

}  // namespace

void installStoreStatusHooks() {
    MigrationService::instance().setVault(std::make_shared<StoreMigrationVault>());
    DiagnosticService::instance().setNoteCountProvider(&openStoreNoteCount);
}

}  // namespace skerrow
