#include "core/migration/migration_service.h"

#include "services/current_store.h"
#include "services/file_service.h"

#include <QFileInfo>

namespace skerrow {

MigrationService& MigrationService::instance() {
    static MigrationService service;
    return service;
}

QCoro::Task<MigrationStatus> MigrationService::getStatus() {
    const std::shared_ptr<EncryptedRepo> store = currentStore();
    const QList<IndexRecord> records = co_await store->list();
    MigrationStatus status;
    status.total = int(records.size());
    for (const IndexRecord& r : records) {
        if (QFileInfo::exists(store->notesDir() + QLatin1Char('/') + r.id + QStringLiteral(".json.enc"))) {
            ++status.alreadyMigrated;
            continue;
        }
        ++status.needsMigration;
        if (!r.hasNp) continue;
        if (FileService::instance().getCachedNpPassword(r.id))
            ++status.npUnlocked;
        else
            ++status.requiresNp;
    }
    co_return status;
}

}  // namespace skerrow
