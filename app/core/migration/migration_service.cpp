#include "core/migration/migration_service.h"

#include "utils/errors.h"

#include <QFileInfo>

namespace skerrow {

void MigrationService::setVault(std::shared_ptr<MigrationVault> vault) { vault_ = std::move(vault); }

QCoro::Task<MigrationStatus> MigrationService::getStatus() {
    // Held for the whole count: an installation in between must not free it while it reads.
    const std::shared_ptr<MigrationVault> vault = vault_;
    if (!vault) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const MigrationVault::Notes listed = co_await vault->notes();
    MigrationStatus status;
    status.total = int(listed.notes.size());
    for (const MigrationVault::Note& note : listed.notes) {
        if (QFileInfo::exists(listed.notesDir + QLatin1Char('/') + note.id + QStringLiteral(".json.enc"))) {
            ++status.alreadyMigrated;
            continue;
        }
        ++status.needsMigration;
        if (!note.hasNp) continue;
        if (vault->holdsNotePassword(note.id))
            ++status.npUnlocked;
        else
            ++status.requiresNp;
    }
    co_return status;
}

}  // namespace skerrow
