#include "utils/log_file.h"

#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <memory>

namespace skerrow::log {

namespace {

struct ProcessLog {
    QMutex mutex;
    int sink = 0;
    std::unique_ptr<QFile> file;
    QString path;
    qint64 maxBytes = kLogFileMaxBytes;
    bool toStderr = true;
};

ProcessLog& processLog() {
    static ProcessLog log;
    return log;
}

bool openFile(ProcessLog& p) {
    auto file = std::make_unique<QFile>(p.path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    p.file = std::move(file);
    return true;
}

// The file written becomes ".1", ".1" becomes ".2", and so on; the oldest goes.
void rotate(ProcessLog& p) {
    p.file.reset();
    QFile::remove(p.path + QStringLiteral(".%1").arg(kLogFilesKept));
    for (int n = kLogFilesKept - 1; n >= 1; --n)
        QFile::rename(p.path + QStringLiteral(".%1").arg(n), p.path + QStringLiteral(".%1").arg(n + 1));
    QFile::rename(p.path, p.path + QStringLiteral(".1"));
    openFile(p);
}

void write(const QString& line) {
    ProcessLog& p = processLog();
    const QByteArray utf8 =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n';
    QMutexLocker lock(&p.mutex);
    if (p.toStderr) {
        std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stderr);
        std::fflush(stderr);
    }
    if (!p.file) return;
    if (p.file->size() > 0 && p.file->size() + utf8.size() > p.maxBytes) rotate(p);
    if (!p.file) return;
    p.file->write(utf8);
    p.file->flush();
}

}  // namespace

QString logFilePath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only as an absolute path; a relative one is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/skerrownotes/skerrownotes.log");
}

void startProcessLog(const QString& filePath, qint64 maxBytes, bool toStderr) {
    stopProcessLog();
    ProcessLog& p = processLog();
    {
        QMutexLocker lock(&p.mutex);
        p.path = filePath;
        p.maxBytes = maxBytes;
        p.toStderr = toStderr;
        const QString folder = QFileInfo(filePath).absolutePath();
        const bool made = QDir().mkpath(folder);
        if (made) QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!made || !openFile(p)) std::fprintf(stderr, "[Log] cannot write the log file %s\n", qPrintable(filePath));
    }
    p.sink = addSink(&write);
}

void stopProcessLog() {
    ProcessLog& p = processLog();
    if (p.sink) removeSink(std::exchange(p.sink, 0));
    QMutexLocker lock(&p.mutex);
    p.file.reset();
}

}  // namespace skerrow::log
