#include "platform/file_lock.h"

#include <QtGlobal>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace skerrow {

bool FileLock::heldElsewhere() const { return fd < 0 && opened && error == EWOULDBLOCK; }

FileLock lockExclusiveAt(int dirFd, const char* path, int flags) {
    const int fd = ::openat(dirFd, path, flags | O_CLOEXEC, 0600);
    if (fd < 0) return {.fd = -1, .error = errno, .opened = false};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {.fd = fd, .error = 0, .opened = true};
    const int error = errno;
    ::close(fd);
    return {.fd = -1, .error = error, .opened = true};
}

}  // namespace skerrow
#endif
