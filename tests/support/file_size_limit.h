#pragma once

// Caps the size of every file this process writes, as a full disk would, while it lives: a
// write past the cap fails (EFBIG) instead of raising SIGXFSZ. Unlike folder permissions, the
// cap binds the superuser too, so a write cut short can be shown wherever the tests run.

#include <csignal>
#include <sys/resource.h>

namespace skerrow::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        held_ = getrlimit(RLIMIT_FSIZE, &earlier_) == 0;
        if (!held_) return;
        earlierHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{bytes, earlier_.rlim_max};
        held_ = setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &earlier_);
        if (earlierHandler_ != SIG_ERR) std::signal(SIGXFSZ, earlierHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool held() const { return held_; }

private:
    rlimit earlier_{};
    void (*earlierHandler_)(int) = SIG_ERR;
    bool held_ = false;
};

}  // namespace skerrow::test
