#pragma once

// An exclusive lock on a file or folder (flock), taken without waiting. It belongs to the open
// descriptor: it ends when that is closed, with its process however that ends, so a lock left
// by a killed process is free again. POSIX systems.

namespace skerrow {

struct FileLock {
    int fd = -1;          // open and locked, the caller's to close; -1 when not taken
    int error = 0;        // why not (an errno value)
    bool opened = false;  // whether the path opened (the lock failed after)
    // Another descriptor, of this process or another, holds it.
    bool heldElsewhere() const;
};

// Opens `path` (relative to the folder `dirFd`, or AT_FDCWD) with `flags` and O_CLOEXEC, made
// 0600 under O_CREAT, and locks it. Nothing stays open when the lock is not taken.
FileLock lockExclusiveAt(int dirFd, const char* path, int flags);

}  // namespace skerrow
