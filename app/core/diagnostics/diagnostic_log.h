#pragma once

// The application's diagnostic log: the last 50 general entries in memory and,
// while enabled, the open vault's storage log, kept in the program's data folder
// ("logs/storage-<vault path hash>.log"). Never raises an error to its callers.

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QMutex>
#include <memory>
#include <optional>

namespace skerrow {

class DiagnosticLog {
public:
    static DiagnosticLog& instance();

    void record(const QString& message);
    void recordStorage(const QString& action, const QString& result, const QString& noteId = {},
                       const QString& detail = {}, const QString& caller = {});
    static QString redact(const QString& text);

    void initFileLog(const QString& vaultRoot, bool enabled);
    // Where the storage log of the vault at this folder is kept.
    static QString storageLogPath(const QString& vaultRoot);
    void disposeFileLog();
    void setFileLogEnabled(bool enabled);

    QStringList entries() const;
    std::optional<QString> logFilePath() const;
    bool fileLogEnabled() const { return fileLogEnabled_; }

    // Waits until queued file writes have finished (tests, shutdown).
    void flush();

    static constexpr int kMaxEntries = 50;
    static constexpr int kTrimThreshold = 500;
    static constexpr int kKeepLines = 400;

private:
    DiagnosticLog();
    static QString timeStamp();
    void appendToFile(const QString& line);

    QStringList entries_;
    std::optional<QString> logFile_;
    bool fileLogEnabled_ = false;
    // Shared with the writer thread: one counter per opened file.
    struct FileState {
        QMutex mutex;
        qint64 appended = 0;
    };
    std::shared_ptr<FileState> fileState_;
    QThreadPool writer_;  // one thread: appends keep call order
};

}  // namespace skerrow
