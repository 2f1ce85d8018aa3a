#include "platform/single_instance.h"

#include "utils/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#endif

namespace skerrow {

namespace {
SingleInstance*& currentInstance() {
    static SingleInstance* instance = nullptr;
    return instance;
}
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
}  // namespace

QString SingleInstance::runtimeFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
#if !defined(Q_OS_WIN)
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath() + QStringLiteral("/skerrow-notes-%1").arg(::getuid());
#else
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
    const QString folder = base + QStringLiteral("/skerrow-notes");
    QDir().mkpath(folder);
#if !defined(Q_OS_WIN)
    ::chmod(QFile::encodeName(folder).constData(), 0700);
#endif
    return folder;
}

SingleInstance::SingleInstance(const QString& name) : name_(name) {
#if defined(Q_OS_WIN)
    const std::wstring mutexName = L"SkerrowNotes_SingleInstance_Mutex";
    HANDLE h = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    const bool existed = h && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (existed) {
        ::CloseHandle(h);
        h = nullptr;
    }
    mutex_ = h;
    // Only a mutex another instance made is a later start; one that cannot be made runs.
    primary_ = !existed;
#else
    // A lock on an open file, which ends with the process however it ends: one left by a
    // process that is gone is free again. Nothing is written (a lock file's contents, synced to
    // disk, cost the start a millisecond and more where the folder is not in memory).
    const QString path = runtimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".lock");
    const FileLock lock = lockExclusiveAt(AT_FDCWD, QFile::encodeName(path).constData(), O_RDONLY | O_CREAT);
    lockFd_ = lock.fd;
    // Held by another instance: a later start. Without a lock at all this start cannot tell
    // whether another runs: it runs rather than ending unseen.
    primary_ = !lock.heldElsewhere();
    if (lock.fd < 0 && primary_)
        log::error(QStringLiteral("SingleInstance"),
                   QStringLiteral("cannot take the instance lock: ") + QString::fromLocal8Bit(std::strerror(lock.error)));
#endif
}

SingleInstance::~SingleInstance() {
    if (currentInstance() == this) currentInstance() = nullptr;
    server_.close();
#if defined(Q_OS_WIN)
    if (mutex_) ::CloseHandle(static_cast<HANDLE>(mutex_));
#else
    if (lockFd_ >= 0) ::close(lockFd_);
#endif
}

QString SingleInstance::socketPath() const {
#if defined(Q_OS_WIN)
    return name_ + QStringLiteral("-instance");
#else
    return runtimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".sock");
#endif
}

SingleInstance* SingleInstance::current() { return currentInstance(); }

bool SingleInstance::listen() {
    if (!primary_) return false;
    // We hold the lock, so a socket file left behind belongs to an instance that is gone.
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath())) {
        log::error(QStringLiteral("SingleInstance"), QStringLiteral("cannot listen: ") + server_.errorString());
        return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    currentInstance() = this;
    return true;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            // Only the request is read; the arguments of a later start are dropped.
            if (socket->readLine(64) == kActivate) {
                emit activationRequested();
                socket->write(kDone);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::activateRunning(int timeoutMs) const {
    QLocalSocket socket;
    // The first instance holds the lock from its start but listens only once its window has
    // painted: a socket not there yet (or not yet accepting) is tried again until the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        const QLocalSocket::LocalSocketError error = socket.error();
        if ((error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) ||
            deadline.remainingTime() < 20)
            return false;
        QThread::msleep(20);
    }
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine(64) == kDone;
}

}  // namespace skerrow
