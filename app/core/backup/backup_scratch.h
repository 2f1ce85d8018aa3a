#pragma once

// The scratch a backup or a restore writes before its result takes its name: a backup's
// "<name>_<stamp>.nbk.part" beside the backups, a restore's ".<folder>.unpacking-<hex>" beside
// the restored folder. A running job holds an exclusive lock on its scratch (it ends with the
// process, however that ends), so scratch whose lock is free was left by a killed job and can
// go; only entries of exactly these name forms are looked at, links never followed.

#include <QString>
#include <QStringList>

namespace skerrow::scratch {

// A job's lock on its scratch, released when destroyed.
class Hold {
public:
    Hold() = default;
    explicit Hold(int fd) : fd_(fd) {}
    ~Hold();
    Hold(Hold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    int fd_ = -1;
};

// A new file (it must not exist; 0600, never through a link), locked; IoError when not made.
Hold createLockedFile(const QString& path);
// A new folder (0700; it must not exist), locked; IoError when not made.
Hold createLockedFolder(const QString& path);

// "<vault>_<yyyyMMddTHHmmsszzz[uuu]>Z.nbk.part" or the older "<vault>_<yyyyMMdd_HHmmss[_n]>.nbk.part".
bool isBackupPartName(const QString& name);
// ".<folder name>.unpacking-<1 to 16 hex digits>".
bool isUnpackingName(const QString& name);

// Removes, in folder, each regular file of the backup part form and each real folder of the
// unpacking form whose lock no job holds. Returns the names removed; failures are logged.
QStringList clearAbandoned(const QString& folder);

}  // namespace skerrow::scratch
