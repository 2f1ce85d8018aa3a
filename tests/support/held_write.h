#pragma once

// Holds the next file write whose path contains a given text on its worker, after its bytes
// are synced and before its rename, until the test lets it go (or fails it there): a write
// "in flight" for as long as the test needs, without any timing.

#include "settle.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

namespace skerrow::test {

class HeldWrite {
public:
    // Installs the write hook; another hook of the test is replaced while this one lives.
    HeldWrite() {
        fileio::setWriteStepHook([this](fileio::WriteStep step, const QString& path) {
            if (step != fileio::WriteStep::syncFile) return;
            QMutexLocker l(&lock_);
            if (match_.isEmpty() || !path.contains(match_) || held_) return;
            held_ = true;
            match_.clear();
            while (!released_) woken_.wait(&lock_);
            if (fail_) throw IoError(QStringLiteral("disk full"));
        });
    }
    ~HeldWrite() {
        release();
        fileio::setWriteStepHook({});
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    // The next write of a path containing part is held.
    void arm(const QString& part) {
        QMutexLocker l(&lock_);
        match_ = part;
        held_ = false;
        released_ = false;
        fail_ = false;
    }
    bool held() const {
        QMutexLocker l(&lock_);
        return held_;
    }
    // Waits (running the event loop) until the armed write is held.
    bool waitHeld(int limitMs = 10000) const { return settle([this] { return held(); }, limitMs); }
    void release(bool fail = false) {
        QMutexLocker l(&lock_);
        fail_ = fail;
        released_ = true;
        woken_.wakeAll();
    }

private:
    mutable QMutex lock_;
    QWaitCondition woken_;
    QString match_;
    bool held_ = false;
    bool released_ = true;
    bool fail_ = false;
};

}  // namespace skerrow::test
