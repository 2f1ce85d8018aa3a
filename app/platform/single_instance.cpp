#include "platform/single_instance.h"

#include "utils/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <afunix.h>
#include <windows.h>
#else
#include "platform/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace skerrow {

namespace {
SingleInstance*& currentInstance() {
    static SingleInstance* instance = nullptr;
    return instance;
}
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
// A request longer than its line is dropped; beyond this many peers at once, the oldest is.
constexpr int kLineLimit = 64;
constexpr int kPeersAtOnce = 8;

#if defined(Q_OS_WIN)
using Fd = SOCKET;
constexpr Fd kNoFd = INVALID_SOCKET;
void closeFd(Fd fd) { ::closesocket(fd); }
bool setNonBlocking(Fd fd) {
    u_long on = 1;
    return ::ioctlsocket(fd, FIONBIO, &on) == 0;
}
int lastError() { return ::WSAGetLastError(); }
constexpr int kSendFlags = 0;
bool wouldBlock(int e) { return e == WSAEWOULDBLOCK; }
bool notListening(int e) { return e == WSAECONNREFUSED || e == WSAENOENT || e == ERROR_FILE_NOT_FOUND; }
bool startSockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
int pollOne(Fd fd, short events, int ms) {
    WSAPOLLFD p{fd, events, 0};
    return ::WSAPoll(&p, 1, ms);
}
#else
using Fd = int;
constexpr Fd kNoFd = -1;
void closeFd(Fd fd) { ::close(fd); }
bool setNonBlocking(Fd fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
int lastError() { return errno; }
bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }
bool notListening(int e) { return e == ECONNREFUSED || e == ENOENT; }
bool startSockets() { return true; }
// A peer gone before the answer must not end this process with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
int pollOne(Fd fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int n;
    do n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n;
}
#endif

QString errorText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// The socket's address, or false when the path does not fit.
bool addressOf(const QString& path, sockaddr_un* address) {
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (encoded.size() >= qsizetype(sizeof address->sun_path)) return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

Fd newSocket() {
    if (!startSockets()) return kNoFd;
#if defined(Q_OS_WIN)
    return ::socket(AF_UNIX, SOCK_STREAM, 0);
#else
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}
}  // namespace

// The listening socket, and each later start's request while it is read.
class SingleInstance::Listener {
public:
    Listener(SingleInstance* owner, Fd fd) : owner_(owner), fd_(fd), notifier_(qintptr(fd), QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, owner, [this] { accept(); });
    }
    ~Listener() {
        notifier_.setEnabled(false);
        for (auto it = peers_.begin(); it != peers_.end(); ++it) {
            delete it.value()->notifier;
            closeFd(it.key());
        }
        qDeleteAll(peers_);
        closeFd(fd_);
    }

private:
    struct Peer {
        QSocketNotifier* notifier = nullptr;
        QByteArray line;
    };

    void accept() {
        for (;;) {
            const Fd peer = ::accept(fd_, nullptr, nullptr);
            if (peer == kNoFd) return;  // none waiting (non-blocking), or a failure seen again at the next
            if (!setNonBlocking(peer)) {
                closeFd(peer);
                continue;
            }
            // A peer that never finishes its line makes way for a new one.
            if (peers_.size() >= kPeersAtOnce) drop(order_.constFirst());
            auto* state = new Peer{new QSocketNotifier(qintptr(peer), QSocketNotifier::Read), {}};
            peers_.insert(peer, state);
            order_.append(peer);
            QObject::connect(state->notifier, &QSocketNotifier::activated, owner_, [this, peer] { read(peer); });
        }
    }

    void read(Fd peer) {
        Peer* state = peers_.value(peer);
        if (!state) return;
        char buffer[kLineLimit];
        for (;;) {
#if defined(Q_OS_WIN)
            const int n = ::recv(peer, buffer, int(sizeof buffer), 0);
#else
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
#endif
            if (n < 0 && wouldBlock(lastError())) return;  // the rest of the line later
            if (n <= 0) break;                               // closed or failed before a line
            state->line.append(buffer, qsizetype(n));
            const qsizetype newline = state->line.indexOf('\n');
            if (newline >= 0) {
                // Only the request is read; the arguments of a later start are dropped.
                if (state->line.left(newline + 1) == kActivate) {
                    emit owner_->activationRequested();
                    // One short line into an empty socket buffer: it goes at once or not at all.
                    ::send(peer, kDone.constData(), int(kDone.size()), kSendFlags);
                }
                break;
            }
            if (state->line.size() > kLineLimit) break;
        }
        drop(peer);
    }

    void drop(Fd peer) {
        Peer* state = peers_.take(peer);
        if (!state) return;
        order_.removeOne(peer);
        state->notifier->setEnabled(false);
        // From inside its own signal: deleted on a later turn.
        state->notifier->deleteLater();
        closeFd(peer);
        delete state;
    }

    SingleInstance* const owner_;
    const Fd fd_;
    QSocketNotifier notifier_;
    QHash<Fd, Peer*> peers_;
    QList<Fd> order_;  // oldest first
};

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
    listener_.reset();
#if defined(Q_OS_WIN)
    if (mutex_) ::CloseHandle(static_cast<HANDLE>(mutex_));
#else
    if (lockFd_ >= 0) ::close(lockFd_);
#endif
}

QString SingleInstance::socketPath() const {
    return runtimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".sock");
}

SingleInstance* SingleInstance::current() { return currentInstance(); }

bool SingleInstance::listen() {
    if (!primary_) return false;
    if (listener_) return true;
    const QString path = socketPath();
    const auto fail = [&path](const QString& why) {
        log::error(QStringLiteral("SingleInstance"), QStringLiteral("cannot listen on %1: %2").arg(path, why));
        return false;
    };
    sockaddr_un address;
    if (!addressOf(path, &address)) return fail(QStringLiteral("the path is too long"));
    const Fd fd = newSocket();
    if (fd == kNoFd) return fail(errorText(lastError()));
    // We hold the lock, so a socket file left behind belongs to an instance that is gone.
    QFile::remove(path);
#if !defined(Q_OS_WIN)
    // Made reachable by this user only, before anyone can connect.
    const mode_t mask = ::umask(0177);
#endif
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bindError = lastError();
#if !defined(Q_OS_WIN)
    ::umask(mask);
#endif
    if (!bound || ::listen(fd, kPeersAtOnce) != 0 || !setNonBlocking(fd)) {
        const int e = bound ? lastError() : bindError;
        closeFd(fd);
        return fail(errorText(e));
    }
    listener_ = std::make_unique<Listener>(this, fd);
    currentInstance() = this;
    return true;
}

bool SingleInstance::activateRunning(int timeoutMs) const {
    sockaddr_un address;
    if (!addressOf(socketPath(), &address)) return false;
    // The first instance holds the lock from its start but listens only once its window has
    // painted: a socket not there yet (or not yet accepting) is tried again until the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    Fd fd = kNoFd;
    for (;;) {
        fd = newSocket();
        if (fd == kNoFd) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        const int e = lastError();
        closeFd(fd);
        if (!notListening(e) || deadline.remainingTime() < 20) return false;
        QThread::msleep(20);
    }
    const auto remaining = [&deadline] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    bool answered = false;
    if (::send(fd, kActivate.constData(), int(kActivate.size()), kSendFlags) == int(kActivate.size())) {
        QByteArray line;
        char buffer[kLineLimit];
        while (!line.contains('\n') && line.size() <= kLineLimit && pollOne(fd, POLLIN, remaining()) > 0) {
            const auto n = ::recv(fd, buffer, int(sizeof buffer), 0);
            if (n <= 0) break;
            line.append(buffer, qsizetype(n));
        }
        answered = line == kDone;
    }
    closeFd(fd);
    return answered;
}

}  // namespace skerrow
