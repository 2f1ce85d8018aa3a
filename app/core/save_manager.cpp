#include "core/save_manager.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace skerrow {

namespace {

constexpr qint64 kMaxRetryMs = 60'000;

struct Waiter {
    quint64 version;
    Completion<bool> result;
};

struct Record {
    QByteArray content;
    quint64 version = 0;  // raised by every save; a write covers the saves up to the version it took
    bool force = false;
    bool queued = false;
    int failures = 0;
    std::optional<qint64> firstUnwrittenMs;  // the first save no write has taken up yet
    std::unique_ptr<Timer> timer = std::make_unique<Timer>();
    std::vector<Waiter> waiters;
};

// Completes, in call order, the waiters whose content the finished pass covered.
void completeUpTo(Record& record, quint64 version, const std::function<void(Completion<bool>&)>& done) {
    std::vector<Waiter> covered;
    std::vector<Waiter> rest;
    for (Waiter& w : record.waiters) (w.version <= version ? covered : rest).push_back(std::move(w));
    record.waiters = std::move(rest);
    for (Waiter& w : covered) done(w.result);
}

// Temporary siblings "<path>.__tmp__<digits>" left by failed writes, once older than six hours.
void purgeTmpSiblings(const QString& path) {
    const QFileInfo target(path);
    const QDir dir = target.absoluteDir();
    if (!dir.exists()) return;
    const QString prefix = target.fileName() + QStringLiteral(".__tmp__");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray full = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // links and folders stay
        // Age by the last modification: a temporary file is written once and never touched again.
        if (now - qint64(st.st_mtime) > SaveManager::kStaleTmpSeconds) ::unlink(full.constData());
    }
}

}  // namespace

struct SaveManager::State {
    Options options;
    std::map<QString, Record> records;
    std::deque<QString> queue;
    QHash<QString, QString> lastHash;
    QHash<QString, qint64> lastWriteMs;
    bool pumping = false;
    bool writing = false;  // a write is on a worker
    bool disposed = false;
    int writes = 0;
    std::optional<Completion<void>> gapWake;  // the pump's sleep between two writes of a file
};

SaveManager::SaveManager() : SaveManager(Options{}) {}

SaveManager::SaveManager(Options options) : state_(std::make_shared<State>()) { state_->options = std::move(options); }

SaveManager::~SaveManager() { dispose(); }

int SaveManager::writesDone() const { return state_->writes; }

void SaveManager::dispose() {
    if (state_->disposed) return;
    state_->disposed = true;
    std::vector<Waiter> orphans;
    for (auto& [path, record] : state_->records) {
        record.timer->stop();
        for (Waiter& w : record.waiters) orphans.push_back(std::move(w));
    }
    state_->records.clear();
    state_->queue.clear();
    for (Waiter& w : orphans)
        w.result.fail(std::make_exception_ptr(SaveCancelledError()));
    // A pump asleep between writes ends now rather than at a timer that may never fire.
    if (std::optional<Completion<void>> wake = std::exchange(state_->gapWake, std::nullopt)) wake->complete();
}

void SaveManager::enqueue(const std::shared_ptr<State>& state, const QString& path) {
    if (state->disposed) return;
    auto it = state->records.find(path);
    if (it == state->records.end() || it->second.queued) return;
    it->second.queued = true;
    state->queue.push_back(path);
    if (!state->pumping) {
        state->pumping = true;
        pump(state);  // runs on by itself; completions reach the savers through their waiters
    }
}

QCoro::Task<bool> SaveManager::save(QString path, QByteArray content, bool force) {
    auto state = state_;
    if (state->disposed) throw SaveCancelledError();
    Record& record = state->records[path];
    record.content = std::move(content);
    ++record.version;
    if (force) record.force = true;
    Completion<bool> result;
    record.waiters.push_back(Waiter{record.version, result});
    const qint64 now = Clock::current().nowMs();
    if (!record.firstUnwrittenMs) record.firstUnwrittenMs = now;
    const qint64 delay = std::clamp<qint64>(*record.firstUnwrittenMs + state->options.maxWaitMs - now, 0,
                                            state->options.debounceMs);
    std::weak_ptr<State> weak = state;
    record.timer->start(delay, [weak, path] {
        if (auto s = weak.lock()) enqueue(s, path);
    });
    const bool written = co_await result;
    co_return written;
}

QCoro::Task<void> SaveManager::flushAll() {
    auto state = state_;
    for (auto& [path, record] : state->records) {
        record.timer->stop();
        record.force = true;
        enqueue(state, path);
    }
    while (state->pumping || !state->queue.empty()) co_await sleepFor(kFlushPollMs);
}

QCoro::Task<void> SaveManager::settle() {
    auto state = state_;
    while (state->writing) co_await yieldToEventLoop();
}

QCoro::Task<void> SaveManager::gapSleep(std::shared_ptr<State> state, qint64 ms) {
    Completion<void> wake;
    state->gapWake = wake;
    Timer timer;
    timer.start(ms, [wake]() mutable { wake.complete(); });
    co_await wake;
    timer.stop();
    state->gapWake.reset();
}

void SaveManager::writeAtomic(const QString& path, const QByteArray& bytes) {
    fileio::ensureDir(QFileInfo(path).absolutePath());
    purgeTmpSiblings(path);
    // Microseconds since the epoch, never repeated within the process, so that two writers never share a name.
    static std::atomic<qint64> lastStamp{0};
    qint64 stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
    qint64 previous = lastStamp.load();
    while (!lastStamp.compare_exchange_weak(previous, std::max(stamp, previous + 1))) {}
    stamp = std::max(stamp, previous + 1);
    const QString tmp = path + QStringLiteral(".__tmp__") + QString::number(stamp);
    fileio::writeAtomicSync(path, bytes, tmp);
}

QCoro::Task<void> SaveManager::pump(std::shared_ptr<State> state) {
    Clock& clock = Clock::current();
    while (!state->queue.empty() && !state->disposed) {
        const QString path = state->queue.front();
        state->queue.pop_front();
        auto it = state->records.find(path);
        if (it == state->records.end()) continue;
        it->second.queued = false;

        auto unchanged = [&](const Record& r, const QString& hash) {
            return !r.force && state->lastHash.contains(path) && state->lastHash.value(path) == hash;
        };
        QString hash = sha256Hex(it->second.content);
        if (unchanged(it->second, hash)) {
            it->second.force = false;
            it->second.firstUnwrittenMs.reset();
            completeUpTo(it->second, it->second.version, [](Completion<bool>& c) { c.complete(false); });
            continue;
        }
        if (!it->second.force && state->lastWriteMs.contains(path)) {
            const qint64 remaining = state->options.minGapMs - (clock.nowMs() - state->lastWriteMs.value(path));
            if (remaining > 0) {
                co_await gapSleep(state, remaining);
                if (state->disposed) break;
                it = state->records.find(path);
                if (it == state->records.end()) continue;
                hash = sha256Hex(it->second.content);  // the newest content, saved during the wait
                if (unchanged(it->second, hash)) {
                    it->second.firstUnwrittenMs.reset();
                    completeUpTo(it->second, it->second.version, [](Completion<bool>& c) { c.complete(false); });
                    continue;
                }
            }
        }
        const QByteArray content = it->second.content;  // shared, not copied
        const quint64 version = it->second.version;
        it->second.firstUnwrittenMs.reset();  // saves from now on wait for the next write
        std::exception_ptr failure;
        try {
            auto work = [path, content] { writeAtomic(path, content); };
            state->writing = true;
            co_await runInWorker(std::move(work));
        } catch (...) {
            failure = std::current_exception();
        }
        state->writing = false;
        if (state->disposed) break;
        it = state->records.find(path);
        if (it == state->records.end()) continue;
        Record& record = it->second;
        if (failure) {
            record.force = false;
            const qint64 delay = std::min<qint64>(kMaxRetryMs, std::max<qint64>(state->options.minGapMs, 1000) << std::min(record.failures, 6));
            ++record.failures;
            log::error(QStringLiteral("SaveManager"),
                       QStringLiteral("write failed, retrying in %1 ms: %2").arg(delay).arg(path));
            std::weak_ptr<State> weak = state;
            if (!record.timer->isActive())
                record.timer->start(delay, [weak, path] {
                    if (auto s = weak.lock()) enqueue(s, path);
                });
            completeUpTo(record, version, [&failure](Completion<bool>& c) { c.fail(failure); });
            continue;
        }
        record.failures = 0;
        state->lastWriteMs.insert(path, clock.nowMs());
        state->lastHash.insert(path, hash);
        ++state->writes;
        if (state->options.afterWrite && QCoreApplication::instance()) {
            auto after = state->options.afterWrite;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [after, path, content] {
                    try {
                        after(path, content);
                    } catch (const std::exception& e) {
                        log::error(QStringLiteral("SaveManager"), QStringLiteral("afterWrite failed: ") + errorText(e));
                    }
                },
                Qt::QueuedConnection);
        }
        if (record.version != version && sha256Hex(record.content) != hash) {
            // Newer content arrived while writing: it goes again, after the gap unless forced.
            if (!record.queued) {
                record.queued = true;
                state->queue.push_back(path);
            }
        } else {
            record.force = false;
        }
        completeUpTo(record, version, [](Completion<bool>& c) { c.complete(true); });
    }
    state->pumping = false;
}

}  // namespace skerrow
