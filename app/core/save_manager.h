#pragma once

// Turns frequent saves of texts to files into few, ordered, atomic writes.
// Each path has one record with its newest content; a debounce timer per path
// queues it (at the latest 2 s after the first save not yet written, however
// often saves come); one write loop writes queued paths one after another, skips
// content equal to what it last wrote there, and keeps a minimum gap between
// two writes of one path. Every save learns whether a write that carried its
// content succeeded.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "utils/errors.h"

namespace skerrow {

// A save that never ran because its manager was disposed first (the vault closed under it).
class SaveCancelledError : public StateError {
public:
    SaveCancelledError() : StateError(QStringLiteral("Save cancelled: the save manager was disposed")) {}
};

class SaveManager {
public:
    struct Options {
        qint64 debounceMs = 800;
        // The debounce restarts with each save, but no later than this after the first save not
        // yet taken up by a write the path is queued: saves that never pause are written too.
        qint64 maxWaitMs = 2000;
        qint64 minGapMs = 2000;
        // Runs soon after each successful write (not inside the write loop).
        std::function<void(const QString& path, const QByteArray& content)> afterWrite;
    };

    SaveManager();
    explicit SaveManager(Options options);
    ~SaveManager();  // disposes
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;

    // True once a write that carried this content (or newer content of the path) has
    // succeeded; false when the content equals what was last written and nothing was
    // written; the write's error when that write failed. A failed write is tried
    // again by itself after a growing pause (the minimum gap at first, at most a
    // minute), as well as by the next save or flushAll. A forced save skips the
    // hash test and the gap, but not the debounce. The content is the file's bytes, written as
    // they are (a sealed long note's text is tens of megabytes: no text form of it is made).
    QCoro::Task<bool> save(QString path, QByteArray content, bool force = false);

    // Writes every path saved through this instance now, changed or not, and
    // returns once the write loop is idle (checked every 12 ms).
    QCoro::Task<void> flushAll();
    // Completes when no write is on its way to disk; saves still in their debounce or their gap
    // stay there.
    QCoro::Task<void> settle();

    // Stops every timer and forgets every record; a running write completes.
    // Saves still waiting fail with a StateError.
    void dispose();

    // Creates missing folders, removes temporary siblings older than six hours, and
    // replaces the file through "<path>.__tmp__<microseconds>". IoError on failure,
    // the target untouched.
    static void writeAtomic(const QString& path, const QByteArray& bytes);

    // Number of files written so far (diagnostics, benchmarks).
    int writesDone() const;

    static constexpr qint64 kFlushPollMs = 12;
    static constexpr qint64 kStaleTmpSeconds = 6 * 60 * 60;

private:
    struct State;
    static void enqueue(const std::shared_ptr<State>& state, const QString& path);
    static QCoro::Task<void> pump(std::shared_ptr<State> state);
    // The gap before a file's next write, cut short when the manager is disposed.
    static QCoro::Task<void> gapSleep(std::shared_ptr<State> state, qint64 ms);

    std::shared_ptr<State> state_;
};

}  // namespace skerrow
