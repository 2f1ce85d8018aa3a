#pragma once

// How far the open vault's notes are in the current note file format.

#include <qcoro/qcorotask.h>

namespace skerrow {

struct MigrationStatus {
    int total = 0;            // index records not in the trash
    int alreadyMigrated = 0;  // with their "<id>.json.enc" in the notes folder
    int needsMigration = 0;   // the others
    int requiresNp = 0;       // of the others: note password not held in memory
    int npUnlocked = 0;       // of the others: note password held
};

class MigrationService {
public:
    static MigrationService& instance();
    // Reads the open vault's index (StateError when no vault is open).
    QCoro::Task<MigrationStatus> getStatus();

private:
    MigrationService() = default;
};

}  // namespace skerrow
