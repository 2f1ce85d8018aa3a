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
#include <memory>

namespace skerrow::test {

class HeldWrite {
public:
    // Installs the write hook; another hook of the test is replaced while this one lives. The
    // hook keeps the state alive: a writer may have taken a copy of the hook just before it was
    // removed and call it after this object is gone.
    HeldWrite() {
        fileio::setWriteStepHook([s = state_](fileio::WriteStep step, const QString& path) {
            if (step != fileio::WriteStep::syncFile) return;
            QMutexLocker l(&s->lock);
            if (s->match.isEmpty() || !path.contains(s->match) || s->held) return;
            s->held = true;
            s->match.clear();
            while (!s->released) s->woken.wait(&s->lock);
            if (s->fail) throw IoError(QStringLiteral("disk full"));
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
        QMutexLocker l(&state_->lock);
        state_->match = part;
        state_->held = false;
        state_->released = false;
        state_->fail = false;
    }
    bool held() const {
        QMutexLocker l(&state_->lock);
        return state_->held;
    }
    // Waits (running the event loop) until the armed write is held; the bound only catches a hang.
    bool waitHeld(int limitMs = 120000) const { return settle([this] { return held(); }, limitMs); }
    void release(bool fail = false) {
        QMutexLocker l(&state_->lock);
        state_->fail = fail;
        state_->released = true;
        state_->woken.wakeAll();
    }

private:
    struct State {
        QMutex lock;
        QWaitCondition woken;
        QString match;
        bool held = false;
        bool released = true;
        bool fail = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace skerrow::test
