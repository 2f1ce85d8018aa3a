#pragma once

// How far the open vault's notes are in the current note file format.
//
// The vault's store lives in a layer above this one, so the status reads the vault through a
// MigrationVault that the layer owning the store installs.

#include <QList>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct MigrationStatus {
    int total = 0;            // index records not in the trash
    int alreadyMigrated = 0;  // with their "<id>.json.enc" in the notes folder
    int needsMigration = 0;   // the others
    int requiresNp = 0;       // of the others: note password not held in memory
    int npUnlocked = 0;       // of the others: note password held
};

// What the status needs of the open vault.
class MigrationVault {
public:
    struct Note {
        QString id;
        bool hasNp = false;  // locked with a note password of its own
    };
    struct Notes {
        QString notesDir;   // the folder of the "<id>.json.enc" files
        QList<Note> notes;  // the index records not in the trash, in index order
    };

    virtual ~MigrationVault() = default;
    // StateError when no vault is open.
    virtual QCoro::Task<Notes> notes() = 0;
    // Whether the note's password was entered in this session.
    virtual bool holdsNotePassword(const QString& noteId) const = 0;
};

// One vault's status, owned by its session.
class MigrationService {
public:
    MigrationService() = default;
    MigrationService(const MigrationService&) = delete;
    MigrationService& operator=(const MigrationService&) = delete;

    void setVault(std::shared_ptr<MigrationVault> vault);
    bool hasVault() const { return vault_ != nullptr; }

    // Reads the open vault's index (StateError when no vault is open or none was installed).
    QCoro::Task<MigrationStatus> getStatus();

private:
    std::shared_ptr<MigrationVault> vault_;
};

}  // namespace skerrow
