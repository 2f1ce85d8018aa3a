#include "core/backup/backup_service.h"

#include "archive/zip_archive.h"
#include "core/backup/backup_scratch.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "utils/low_priority_worker.h"
#include "utils/worker.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QtEndian>
#include <QTimeZone>
#include <algorithm>
#include <vector>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("BackupService");

QMutex& hookLock() {
    static QMutex m;
    return m;
}
BackupService::WrittenHook& writtenHook() {
    static BackupService::WrittenHook hook;
    return hook;
}

QString folderName(const QString& vault) { return QFileInfo(QDir::cleanPath(vault)).fileName(); }

struct Job {
    QString vault;    // normalised absolute
    QString backups;  // normalised absolute, links resolved
    QString target;
    QString part;
    int level = 6;
    qint64 nowMs = 0;
};

// What readBack holds an entry's name to: 8 bytes of its SHA-256, where the names themselves
// (about 170 bytes each as strings) were some 17 MB at 100,000 notes while a backup ran.
quint64 nameDigest(const QString& name) {
    const QByteArray sha = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return qFromLittleEndian<quint64>(sha.constData());
}

// Streams the archive into job.part; returns the digests of the entries' names, in the order
// written (the order of the archive's directory).
std::vector<quint64> writeArchive(const Job& job) {
    const std::unique_ptr<zip::Writer> archive = zip::library().writer(job.part, true);
    if (!archive->open()) throw IoError(QStringLiteral("Cannot create ") + QFileInfo(job.part).fileName());
    const QString top = folderName(job.vault) + QLatin1Char('/');
    const QString backupsPrefix = job.backups + QLatin1Char('/');
    const QDateTime archived = QDateTime::fromMSecsSinceEpoch(job.nowMs);
    const QFile::Permissions mode0644 =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    std::vector<quint64> entries;
    // Regular files only, links neither archived nor followed.
    QDirIterator it(job.vault, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) continue;
        const QString rel = QDir(job.vault).relativeFilePath(path);
        if (rel == QLatin1String(".sync/lock")) continue;
        const QString canonical = info.canonicalFilePath();
        if (canonical.startsWith(backupsPrefix) || QDir::cleanPath(info.absoluteFilePath()).startsWith(backupsPrefix))
            continue;  // no backup of the backups, or of itself
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read ") + rel + QStringLiteral(": ") + in.errorString());
        const QString entryName = top + rel;
        // Encrypted files do not compress: they are stored as they are.
        const bool store = path.endsWith(QLatin1String(".enc")) || job.level == 0;
        const zip::NewEntry entry{entryName, archived, mode0644, store ? zip::kStored : zip::kDeflated, store ? 0 : job.level};
        if (!archive->beginEntry(entry)) throw IoError(QStringLiteral("Cannot write ") + rel);
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                throw IoError(QStringLiteral("Cannot read ") + rel + QStringLiteral(": ") + in.errorString());
            if (archive->write(chunk.constData(), chunk.size()) != chunk.size()) throw IoError(QStringLiteral("Cannot write ") + rel);
        }
        archive->endEntry();
        if (archive->entryError() != zip::kOk) throw IoError(QStringLiteral("Cannot write ") + rel);
        entries.push_back(nameDigest(entryName));
    }
    archive->close();
    if (archive->error() != zip::kOk) throw IoError(QStringLiteral("Cannot finish ") + QFileInfo(job.target).fileName());
    return entries;
}

// Reads every entry to its end, so the CRC of each is checked, and holds it to the names
// written: each in its place, none missing, nothing else.
void readBack(const QString& part, const std::vector<quint64>& expected) {
    const QString name = QFileInfo(part).fileName();
    auto fail = [&](const QString& why) {
        throw IoError(QStringLiteral("The backup does not read back (%1): ").arg(name) + why);
    };
    const std::unique_ptr<zip::Reader> archive = zip::library().reader(part, true);
    if (!archive->open()) fail(QStringLiteral("not a ZIP archive"));
    size_t found = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (bool more = archive->goToFirst(); more; more = archive->goToNext()) {
        if (!archive->openEntry()) fail(QStringLiteral("entry %1 does not open").arg(found + 1));
        qint64 n = 0;
        while ((n = archive->read(buffer.data(), buffer.size())) > 0) {
        }
        const QString entryName = archive->currentName();
        if (archive->closeEntry() != zip::kOk || n < 0) fail(entryName + QStringLiteral(" is damaged"));
        if (found >= expected.size() || expected[found] != nameDigest(entryName))
            fail(QStringLiteral("entry %1, %2, is not the one written there").arg(found + 1).arg(entryName));
        ++found;
    }
    if (archive->error() != zip::kOk) fail(QStringLiteral("its directory is damaged"));
    if (found != expected.size()) fail(QStringLiteral("%1 of %2 entries").arg(found).arg(expected.size()));
}

void runJob(const Job& job) {
    // Parts killed backups left (of any vault), and what killed restores left beside the vault,
    // go; a running job's is locked and stays.
    scratch::clearAbandoned(job.backups);
    if (const QString parent = QFileInfo(job.vault).absolutePath(); parent != job.backups) scratch::clearAbandoned(parent);
    // Made here, 0600 and locked for the whole job: the archive is the user's alone, and no
    // other job's sweep takes it while it is written.
    scratch::Hold hold = scratch::createLockedFile(job.part);
    try {
        const std::vector<quint64> entries = writeArchive(job);
        {
            QMutexLocker lock(&hookLock());
            if (writtenHook()) writtenHook()(job.part);
        }
        readBack(job.part, entries);
        if (!QFile::rename(job.part, job.target))
            throw IoError(QStringLiteral("Cannot finish ") + QFileInfo(job.target).fileName());
    } catch (...) {
        QFile::remove(job.part);  // a failed backup leaves nothing behind
        releaseFreedMemorySoon();
        throw;
    }
    releaseFreedMemorySoon();
}

}  // namespace

QString defaultBackupsDir() {
    // The profile's Documents where the system names a profile; else the platform's documents
    // folder (made when missing), where earlier backups are and the restore list looks.
    if (const QString profile = qEnvironmentVariable("USERPROFILE"); !profile.isEmpty())
        return QDir(profile).filePath(QStringLiteral("Documents/skerrownotesBackups"));
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("skerrownotesBackups"));
}

BackupService::BackupService(QString vaultPath, std::optional<QString> backupsDir, std::chrono::seconds retention,
                             int maxCount, int zipLevel)
    : vault_(std::move(vaultPath)),
      backupsDir_(backupsDir.value_or(defaultBackupsDir())),
      retention_(retention),
      maxCount_(std::max(0, maxCount)),
      level_(std::clamp(zipLevel, 0, 9)) {}

QString BackupService::backupFileName(const QString& vaultName, qint64 utcMs) {
    const QString stamp = QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    return vaultName + QLatin1Char('_') + stamp + QStringLiteral("Z.nbk");
}

bool BackupService::isOwnBackupName(const QString& vaultName, const QString& fileName) {
    // After "<name>_" only a stamp may follow, so "Work_2_..." is never a backup of "Work".
    const QString name = QRegularExpression::escape(vaultName);
    const QRegularExpression current(QStringLiteral("^%1_\\d{8}T\\d{9}(\\d{3})?Z\\.nbk$").arg(name));
    const QRegularExpression older(QStringLiteral("^%1_\\d{8}_\\d{6}(_\\d+)?\\.nbk$").arg(name));
    return current.match(fileName).hasMatch() || older.match(fileName).hasMatch();
}

QCoro::Task<QStringList> BackupService::clearAbandonedScratch() const {
    const QString backups = backupsDir_;
    const QString vaultParent = QFileInfo(QDir::cleanPath(QFileInfo(vault_).absoluteFilePath())).absolutePath();
    auto work = [backups, vaultParent] {
        QStringList removed = scratch::clearAbandoned(backups);
        if (QDir::cleanPath(vaultParent) != QDir::cleanPath(backups)) removed << scratch::clearAbandoned(vaultParent);
        return removed;
    };
    QStringList removed = co_await runInWorker(std::move(work));
    co_return removed;
}

void BackupService::setWrittenHook(WrittenHook hook) {
    QMutexLocker lock(&hookLock());
    writtenHook() = std::move(hook);
}

QCoro::Task<QString> BackupService::createBackup() {
    fileio::ensureDir(backupsDir_);
    Job job;
    job.vault = QDir::cleanPath(QFileInfo(vault_).absoluteFilePath());
    if (!QFileInfo(job.vault).isDir()) throw IoError(QStringLiteral("The vault folder does not exist"));
    job.backups = QFileInfo(backupsDir_).canonicalFilePath();
    if (job.backups.isEmpty()) job.backups = QDir::cleanPath(QFileInfo(backupsDir_).absoluteFilePath());
    job.level = level_;
    job.nowMs = Clock::current().nowMs();
    // Two backups in one millisecond, or one beside a stale part: the next free millisecond.
    qint64 stampMs = job.nowMs;
    do {
        job.target = QDir(backupsDir_).filePath(backupFileName(folderName(vault_), stampMs++));
        job.part = job.target + QStringLiteral(".part");
    } while (fileio::entryExists(job.target) || fileio::entryExists(job.part));
    const QString target = job.target;
    auto work = [job = std::move(job)] { runJob(job); };
    // Below the program's other work: the user waits on none of it.
    co_await runAtLowPriority(std::move(work));
    log::info(kTag, QStringLiteral("backup written: ") + QFileInfo(target).fileName());
    co_return target;
}

QCoro::Task<void> BackupService::purgeOld() {
    if (!QFileInfo(backupsDir_).isDir()) co_return;
    const QString dir = backupsDir_;
    const QString name = folderName(vault_);
    const qint64 retentionMs = qint64(retention_.count()) * 1000;
    const int maxCount = maxCount_;
    const qint64 nowMs = Clock::current().nowMs();
    auto work = [=] {
        auto own = [&] {
            QList<fileio::DirEntry> out;
            for (const fileio::DirEntry& e : fileio::listDirNoFollow(dir))
                if (e.isRegularFile && isOwnBackupName(name, e.name)) out << e;
            return out;
        };
        auto remove = [](const fileio::DirEntry& e) {
            try {
                fileio::removeFile(e.path);
            } catch (const std::exception& err) {
                log::swallowed(kTag, QStringLiteral("Deleting an old backup"), err);
            }
        };
        if (retentionMs > 0)
            for (const fileio::DirEntry& e : own())
                if (nowMs - e.mtimeMs > retentionMs) remove(e);
        if (maxCount > 0) {
            QList<fileio::DirEntry> left = own();
            std::sort(left.begin(), left.end(), [](const fileio::DirEntry& a, const fileio::DirEntry& b) {
                return a.mtimeMs != b.mtimeMs ? a.mtimeMs > b.mtimeMs : a.name > b.name;
            });
            for (qsizetype i = maxCount; i < left.size(); ++i) remove(left[i]);
        }
    };
    co_await runInWorker(std::move(work));
}

}  // namespace skerrow
