#pragma once

// The only place where decrypted vault content touches the disk in the clear:
// one folder per manager (each vault session owns one) under a private root
// "skerrow_secure_temp", one sub-folder per handed-out file. Everything is private to the user (folders
// 0700, files 0600), the root is refused when another user could reach it, and
// clean-up never follows a symbolic link out of the root.

#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

class SecureTempManager {
public:
    // root empty: the default root (rootDir()).
    explicit SecureTempManager(QString root = {});
    // Deletes what it handed out: nothing decrypted outlives its owner.
    ~SecureTempManager();
    SecureTempManager(const SecureTempManager&) = delete;
    SecureTempManager& operator=(const SecureTempManager&) = delete;

    // Creates an empty private file (0600) named fileName in a new folder of
    // the session folder and returns its path; the caller writes it.
    // ArgumentError for a name that is empty, ".", ".." or holds "/", "\" or
    // NUL; IoError when the folders cannot be created or the root is refused.
    QString createTrackedFile(const QString& fileName);

    // Deletes this manager's tracked folders and its session folder, never
    // another manager's; returns how many tracked folders were deleted. Never raises.
    int cleanupAll();

    // Deletes every folder in the root but the session folders still in use
    // (each manager, in this process or another, holds a lock on its own), keeps loose files, and removes the root when it ends up empty.
    // Returns how many folders were deleted; 0 and nothing touched when the
    // root is absent or refused. Never raises.
    int cleanupOrphans();

    // Names the session folder: first 8 characters of a UUID v4, drawn once per manager.
    QString sessionId();

    // Where the root is: "$XDG_RUNTIME_DIR/skerrow_secure_temp" when that
    // folder is usable, else the same name in the system temporary folder.
    QString rootDir() const;

    // Puts the root at path (tests); empty restores the default. Forgets the
    // session folder and the tracked folders without deleting them.
    void setRootOverride(const QString& path);

private:
    QString getSessionDir();
    void releaseSessionLock();

    QString sessionId_;
    int sessionLock_ = -1;  // the session folder, opened and locked while it is in use
    QStringList tracked_;
    std::optional<QString> sessionDir_;
    QString rootOverride_;
};

}  // namespace skerrow
