#include "core/diagnostics/diagnostic_log.h"

#include "core/diagnostics/diagnostic_service.h"
#include "platform/app_paths.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTextStream>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DiagnosticLog");

// Opens the log file itself, never what a link planted in its place points to.
bool openNoFollow(QFile& f, QIODevice::OpenMode mode) {
#if defined(Q_OS_WIN)
    if (QFileInfo(f.fileName()).isSymLink()) return false;
    return f.open(mode);
#else
    int flags = O_NOFOLLOW | O_CLOEXEC;
    flags |= (mode & QIODevice::Append) ? (O_WRONLY | O_APPEND | O_CREAT) : O_RDONLY;
    const int fd = ::open(QFile::encodeName(f.fileName()).constData(), flags, 0600);
    if (fd < 0) return false;
    if (!f.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

// A log that grew far beyond its limit (a damaged or planted file) is only read at its
// end, so opening a vault never loads it whole.
constexpr qint64 kMaxReadBytes = 1 << 20;

struct Lines {
    QStringList lines;
    bool cut = false;  // the file was longer than what was read
};

std::optional<Lines> readLines(const QString& path) {
    QFile f(path);
    if (!openNoFollow(f, QIODevice::ReadOnly)) return std::nullopt;
    Lines out;
    const qint64 size = f.size();
    if (size > kMaxReadBytes) {
        out.cut = true;
        if (!f.seek(size - kMaxReadBytes)) return std::nullopt;
    }
    QByteArray bytes = f.read(kMaxReadBytes);
    if (out.cut) {
        const qsizetype firstBreak = bytes.indexOf('\n');
        bytes = firstBreak < 0 ? QByteArray() : bytes.mid(firstBreak + 1);  // drop the partial first line
    }
    out.lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!out.lines.isEmpty() && out.lines.last().isEmpty()) out.lines.removeLast();
    return out;
}

}  // namespace

DiagnosticLog& DiagnosticLog::instance() {
    static DiagnosticLog log;
    return log;
}

namespace {
// Error lines of the logger reach the diagnostic log from the start of the process.
[[maybe_unused]] const bool kErrorHookInstalled = [] {
    log::setErrorHook([](const QString& line) { DiagnosticLog::instance().record(line); });
    return true;
}();
}  // namespace

DiagnosticLog::DiagnosticLog() { writer_.setMaxThreadCount(1); }

QString DiagnosticLog::timeStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString DiagnosticLog::redact(const QString& text) {
    // A path runs through folder names that may hold blanks ("C:\\Users\\Ann Lee\\My Vault\\"),
    // up to its last part, which ends at white space or a double quote.
    static const QRegularExpression winPath(
        QStringLiteral("[A-Za-z]:[/\\\\](?:[^/\\\\:*?\"<>|\\r\\n]+[/\\\\])*[^/\\\\\\s\"]*"));
    static const QRegularExpression unixPath(QStringLiteral(
        "/(?:Users|home|root|tmp|var|mnt|opt|media|run|srv)/(?:[^/\"\\r\\n]+/)*[^\\s\"]*"));
    static const QRegularExpression email(QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}"));
    QString out = text;
    out.replace(winPath, QStringLiteral("<path>"));
    out.replace(unixPath, QStringLiteral("<path>"));
    out = log::mask(out);  // keys and tokens: the logger's one set of patterns
    out.replace(email, QStringLiteral("<email>"));
    return out;
}

void DiagnosticLog::record(const QString& message) {
    const QString entry = QLatin1Char('[') + timeStamp() + QStringLiteral("] ") + redact(message);
    entries_.push_back(entry);
    while (entries_.size() > kMaxEntries) entries_.removeFirst();
    if (fileLogEnabled_) appendToFile(entry);
}

void DiagnosticLog::recordStorage(const QString& action, const QString& result, const QString& noteId,
                                  const QString& detail, const QString& caller) {
    if (!fileLogEnabled_) return;
    const QString shortId = noteId.isEmpty() ? QStringLiteral("-") : noteId.left(8);
    QString line = QLatin1Char('[') + timeStamp() + QStringLiteral("] [STORAGE] action=") + action +
                   QStringLiteral(" noteId=") + shortId + QStringLiteral(" result=") + result;
    if (!caller.isEmpty()) line += QStringLiteral(" caller=") + caller;
    if (!detail.isEmpty()) line += QLatin1Char(' ') + detail;
    appendToFile(line);
}

void DiagnosticLog::appendToFile(const QString& line) {
    if (!logFile_) return;
    const QString path = *logFile_;
    auto state = fileState_;
    writer_.start([path, state, line] {
        QFile f(path);
        if (!openNoFollow(f, QIODevice::Append)) return;
        const QByteArray bytes = line.toUtf8() + '\n';
        if (f.write(bytes) != bytes.size() || !f.flush()) return;
        f.close();
        QMutexLocker lock(&state->mutex);
        if (++state->appended <= kTrimThreshold) return;
        const std::optional<Lines> read = readLines(path);
        if (!read) return;
        const QStringList& lines = read->lines;
        if (lines.size() <= kKeepLines && !read->cut) {
            state->appended = lines.size();
            return;
        }
        QByteArray kept;
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - kKeepLines); i < lines.size(); ++i)
            kept += lines[i].toUtf8() + '\n';
        try {
            fileio::writeAtomicSync(path, kept);
            state->appended = std::min<qsizetype>(lines.size(), kKeepLines);
        } catch (const std::exception& e) {
            // A failed trim leaves the file as it was. Not log::swallowed: its error line
            // would come back here through the error hook, on this writer thread.
            log::info(kTag, QStringLiteral("trimming the storage log failed (ignored): ") + errorText(e));
        }
    });
}

QString DiagnosticLog::storageLogPath(const QString& vaultRoot) {
    return AppPaths::appDataDir() + QStringLiteral("/logs/storage-") +
           DiagnosticService::vaultPathHash(QDir::cleanPath(vaultRoot)) + QStringLiteral(".log");
}

void DiagnosticLog::initFileLog(const QString& vaultRoot, bool enabled) {
    disposeFileLog();
    fileLogEnabled_ = enabled;
    if (!enabled) return;
    // The log lives with the program's data, not in the vault: the vault's folder is synced and
    // backed up, and the log's lines (note ids, times, actions) are not encrypted.
    const QString file = storageLogPath(vaultRoot);
    const QString folder = QFileInfo(file).path();
    auto state = std::make_shared<FileState>();
    // A link in place of the folder would take the log elsewhere.
    if (QFileInfo(folder).isSymLink() || !QDir().mkpath(folder)) {
        fileLogEnabled_ = false;
        return;
    }
    // An earlier program kept the log inside the vault: it moves out once (a link there is left).
    const QString inVault = vaultRoot + QStringLiteral("/logs/storage.log");
    const QFileInfo old(inVault);
    if (old.exists() && !old.isSymLink() && !QFileInfo(old.path()).isSymLink()) {
        if (QFile::exists(file) || QFile::rename(inVault, file)) {
            QFile::remove(inVault);
            QDir(vaultRoot).rmdir(QStringLiteral("logs"));  // only when nothing else is there
        }
    }
    if (QFile::exists(file)) {
        const std::optional<Lines> read = readLines(file);
        if (!read) {
            fileLogEnabled_ = false;
            return;
        }
        // A file read only at its end counts as over the limit: the first append trims it.
        state->appended = read->cut ? std::max<qint64>(read->lines.size(), kTrimThreshold) : read->lines.size();
    }
    logFile_ = file;
    fileState_ = state;
}

void DiagnosticLog::disposeFileLog() {
    logFile_.reset();
    fileLogEnabled_ = false;
    fileState_.reset();
}

void DiagnosticLog::setFileLogEnabled(bool enabled) { fileLogEnabled_ = enabled && logFile_.has_value(); }

QStringList DiagnosticLog::entries() const { return entries_; }

std::optional<QString> DiagnosticLog::logFilePath() const { return logFile_; }

void DiagnosticLog::flush() { writer_.waitForDone(); }

}  // namespace skerrow
