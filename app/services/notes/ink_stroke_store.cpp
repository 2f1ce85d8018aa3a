#include "services/notes/ink_stroke_store.h"

#include "config/s.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "utils/async_lock.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <vector>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("InkStrokeStore");

// Drawings larger than this are encoded and decoded on a worker, so that the UI keeps drawing.
constexpr qint64 kWorkerPoints = 20000;
constexpr qint64 kWorkerBytes = 1 << 20;

qint64 pointCount(const QList<InkStroke>& strokes) {
    qint64 n = 0;
    for (const InkStroke& s : strokes) n += qint64(s.points.size());
    return n;
}

// Strokes first, then the other entities, each in the order given.
QList<InkEntity> blobEntities(const QList<InkStroke>& strokes, const QList<InkEntity>& extras) {
    QList<InkEntity> all;
    all.reserve(strokes.size() + extras.size());
    for (const InkStroke& s : strokes) all.append(StrokeEntity::fromStroke(s));
    all.append(extras);
    return all;
}

QCoro::Task<QByteArray> encodeDrawing(QList<InkStroke> strokes, QList<InkEntity> extras) {
    if (pointCount(strokes) < kWorkerPoints) co_return encodeEntityBlob(blobEntities(strokes, extras));
    auto work = [strokes, extras] { return encodeEntityBlob(blobEntities(strokes, extras)); };
    co_return co_await runInWorker(std::move(work));
}

QCoro::Task<QList<InkEntity>> decodeDrawing(QByteArray bytes) {
    if (bytes.size() < kWorkerBytes) co_return decodeEntityBlob(bytes);
    auto work = [bytes] { return decodeEntityBlob(bytes); };
    co_return co_await runInWorker(std::move(work));
}

}  // namespace

QString InkSaveFailure::userMessage() const {
    if (!retrying)
        return localized(QStringLiteral("The drawing could not be saved: %1").arg(error),
                         QStringLiteral("画板无法保存：%1").arg(error));
    return localized(QStringLiteral("The drawing could not be saved yet; retrying. %1").arg(error),
                     QStringLiteral("画板暂时无法保存，正在重试。%1").arg(error));
}

struct InkStrokeStore::Impl : std::enable_shared_from_this<InkStrokeStore::Impl> {
    struct Pending {
        QList<InkStroke> strokes;
        QList<InkEntity> extras;
        qint64 firstScheduledAt = 0;
    };
    // One attachment: its waiting save, its timer and the lock that keeps its writes in order.
    struct Slot {
        QString noteId;
        QString blobId;
        std::optional<Pending> pending;
        Timer timer;
        AsyncMutex writeLock;
        int failures = 0;
        bool lastWriteOk = true;
        bool idle() const { return !pending && !writeLock.isLocked() && writeLock.waiting() == 0; }
    };

    Options options;
    FailureListener failureListener;
    QHash<QString, std::shared_ptr<Slot>> entries;

    void armTimer(const std::shared_ptr<Slot>& slot, qint64 delayMs) {
        std::weak_ptr<Impl> weak = weak_from_this();
        std::weak_ptr<Slot> weakSlot = slot;
        slot->timer.start(delayMs, [weak, weakSlot] {
            auto self = weak.lock();
            auto s = weakSlot.lock();
            if (self && s) self->startWrite(s);
        });
    }

    // Starts a write of the slot's newest snapshot without waiting for it.
    void startWrite(const std::shared_ptr<Slot>& slot) {
        slot->timer.stop();
        writeSlot(shared_from_this(), slot);  // runs on by itself; failures are handled inside
    }

    void reportFailure(const InkSaveFailure& failure) {
        log::error(kTag, QStringLiteral("saving %1 of note %2 failed %3 time(s): %4")
                             .arg(failure.blobId, failure.noteId)
                             .arg(failure.attempts)
                             .arg(failure.error));
        if (failureListener) failureListener(failure);
    }

    // Writes the newest waiting snapshot of the slot after the writes before it.
    // True when the slot's latest write succeeded.
    static QCoro::Task<bool> writeSlot(std::shared_ptr<Impl> self, std::shared_ptr<Slot> slot) {
        AsyncMutex::Guard guard = co_await slot->writeLock.lock();
        if (!slot->pending) co_return bool(slot->lastWriteOk);  // an earlier write took it
        Pending snapshot = std::move(*slot->pending);
        slot->pending.reset();
        slot->timer.stop();

        QByteArray bytes;
        try {
            bytes = co_await encodeDrawing(snapshot.strokes, snapshot.extras);
        } catch (const std::exception& e) {
            // The drawing itself cannot be stored (a UI-only tool, an overlong font name): retrying
            // cannot help, so the user is told at once and the snapshot dropped.
            slot->lastWriteOk = false;
            self->reportFailure({slot->noteId, slot->blobId, errorText(e), slot->failures + 1, false});
            co_return false;
        }

        try {
            co_await self->options.write(slot->noteId, slot->blobId, bytes);
            slot->failures = 0;
            slot->lastWriteOk = true;
            co_return true;
        } catch (const std::exception& e) {
            slot->failures += 1;
            slot->lastWriteOk = false;
            const QString error = errorText(e);
            log::info(kTag, QStringLiteral("write of %1 failed (attempt %2): %3")
                                .arg(slot->blobId)
                                .arg(slot->failures)
                                .arg(error));
            if (!slot->pending) {
                // Kept for a retry unless a newer snapshot has replaced it meanwhile.
                slot->pending = std::move(snapshot);
                const qint64 delay = std::min(self->options.maxRetryMs,
                                              self->options.firstRetryMs << std::min(slot->failures - 1, 20));
                self->armTimer(slot, delay);
            }
            if (slot->failures == self->options.failuresBeforeNotice)
                self->reportFailure({slot->noteId, slot->blobId, error, slot->failures, true});
        }
        co_return false;
    }

    QCoro::Task<bool> flushSlots(std::vector<std::shared_ptr<Slot>> list) {
        auto self = shared_from_this();
        bool ok = true;
        for (const std::shared_ptr<Slot>& slot : list) {
            slot->timer.stop();
            // Loops while new snapshots arrive during the write; stops at the first failure.
            while (true) {
                const bool written = co_await writeSlot(self, slot);
                if (!written) {
                    ok = false;
                    break;
                }
                if (!slot->pending) break;
            }
        }
        co_return ok;
    }

    void pruneIdle() {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it.value()->idle() && !it.value()->timer.isActive())
                it = entries.erase(it);
            else
                ++it;
        }
    }
};

namespace {

struct QuitFlush {
    bool done = false;
    bool ok = false;
    QEventLoop loop;
};

QCoro::Task<void> runQuitFlush(InkStrokeStore* store, std::shared_ptr<QuitFlush> state) {
    state->ok = co_await store->flushAll();
    state->done = true;
    state->loop.quit();
}

}  // namespace

InkStrokeStore::InkStrokeStore(Options options) : d_(std::make_shared<Impl>()) {
    if (!options.idGenerator) options.idGenerator = [] { return newBlobId(); };
    if (!options.getNotePassword) options.getNotePassword = [](const QString&) { return std::optional<QString>(); };
    d_->options = std::move(options);
}

InkStrokeStore::~InkStrokeStore() {
    // Timers die with their entries; writes still running hold the state until they finish.
    for (const auto& slot : std::as_const(d_->entries)) slot->timer.stop();
}


QString InkStrokeStore::newBlobId() {
    return QStringLiteral("res_ink_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString InkStrokeStore::keyFor(const QString& noteId, const QString& blobId) {
    return noteId + QStringLiteral("::") + blobId;
}

QCoro::Task<InkLoadResult> InkStrokeStore::load(QString noteId, QString blobId) {
    auto d = d_;
    try {
        std::optional<QString> password;
        const bool locked = co_await d->options.hasNotePassword(noteId);
        if (locked) {
            password = d->options.getNotePassword(noteId);
            if (!password) co_return InkLoadResultLocked{};
        }
        QByteArray bytes = co_await d->options.read(noteId, blobId, password);
        const QList<InkEntity> entities = co_await decodeDrawing(std::move(bytes));
        InkLoadResultLoaded loaded;
        for (const InkEntity& e : entities) {
            if (const auto* s = e.as<StrokeEntity>())
                loaded.strokes.append(s->toStroke());
            else
                loaded.entities.append(e);
        }
        co_return loaded;
    } catch (const std::exception& e) {
        co_return InkLoadResultError{errorText(e)};
    }
}

QString InkStrokeStore::schedule(const QString& noteId, const std::optional<QString>& blobId, QList<InkStroke> strokes,
                                 QList<InkEntity> extraEntities) {
    const QString name = blobId ? *blobId : d_->options.idGenerator();
    const QString key = keyFor(noteId, name);
    const qint64 now = Clock::current().nowMs();
    d_->pruneIdle();
    std::shared_ptr<Impl::Slot>& slot = d_->entries[key];
    if (!slot) {
        slot = std::make_shared<Impl::Slot>();
        slot->noteId = noteId;
        slot->blobId = name;
    }
    if (!slot->pending) {
        // A first change always waits for the timer, whatever the drawing's size.
        slot->pending = Impl::Pending{std::move(strokes), std::move(extraEntities), now};
        d_->armTimer(slot, d_->options.debounceMs);
        return name;
    }
    const qsizetype strokeCount = strokes.size();
    slot->pending->strokes = std::move(strokes);
    slot->pending->extras = std::move(extraEntities);
    if (now - slot->pending->firstScheduledAt >= d_->options.maxDelayMs || strokeCount >= d_->options.maxStrokesBeforeFlush)
        d_->startWrite(slot);
    else
        d_->armTimer(slot, d_->options.debounceMs);
    return name;
}

QCoro::Task<bool> InkStrokeStore::flush(QString noteId, QString blobId) {
    auto d = d_;
    std::vector<std::shared_ptr<Impl::Slot>> list;
    if (auto slot = d->entries.value(keyFor(noteId, blobId))) list.push_back(slot);
    co_return co_await d->flushSlots(std::move(list));
}

QCoro::Task<bool> InkStrokeStore::flushNote(QString noteId) {
    auto d = d_;
    std::vector<std::shared_ptr<Impl::Slot>> list;
    for (const auto& slot : std::as_const(d->entries))
        if (slot->noteId == noteId) list.push_back(slot);
    co_return co_await d->flushSlots(std::move(list));
}

QCoro::Task<bool> InkStrokeStore::flushAll() {
    auto d = d_;
    std::vector<std::shared_ptr<Impl::Slot>> list(d->entries.begin(), d->entries.end());
    co_return co_await d->flushSlots(std::move(list));
}

bool InkStrokeStore::flushAllBeforeQuit(int timeoutMs) {
    if (pendingCount() == 0) return true;
    // The state outlives this call: a write still running after the time limit finishes into it.
    auto state = std::make_shared<QuitFlush>();
    runQuitFlush(this, state);
    if (!state->done) {
        QTimer::singleShot(timeoutMs, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    if (!state->done || !state->ok)
        log::error(kTag, QStringLiteral("%1 drawing save(s) could not be written before quitting").arg(pendingCount()));
    return state->done && state->ok;
}

bool InkStrokeStore::hasPending(const QString& noteId, const QString& blobId) const {
    auto slot = d_->entries.value(keyFor(noteId, blobId));
    return slot && slot->pending.has_value();
}

int InkStrokeStore::pendingCount() const {
    return int(std::count_if(d_->entries.begin(), d_->entries.end(), [](const auto& s) { return s->pending.has_value(); }));
}

void InkStrokeStore::setNotePasswordSource(NotePasswordFn source) {
    d_->options.getNotePassword = source ? std::move(source) : [](const QString&) { return std::optional<QString>(); };
}

void InkStrokeStore::setFailureListener(FailureListener listener) { d_->failureListener = std::move(listener); }

}  // namespace skerrow
