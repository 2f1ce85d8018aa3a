#include "services/reminders/reminder_history_service.h"

#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("ReminderHistoryService");

struct ReadResult {
    bool exists = false;
    QByteArray bytes;
    QString error;
};

ReadResult readFile(const QString& path) {
    ReadResult r;
    QFile f(path);
    if (!f.exists()) return r;
    r.exists = true;
    if (f.open(QIODevice::ReadOnly)) r.bytes = f.readAll();
    else r.error = f.errorString();
    return r;
}

// Moves the unreadable file out of the history's way under a free name; false when it stays.
bool setAside(const QString& path) {
    QString target = path + QStringLiteral(".unreadable");
    for (int n = 2; QFile::exists(target) && n < 1000; ++n) target = path + QStringLiteral(".unreadable-%1").arg(n);
    if (QFile::exists(target) || !QFile::rename(path, target)) return false;
    log::info(kTag, QStringLiteral("Unreadable history set aside as %1").arg(target));
    return true;
}

}  // namespace


QString ReminderHistoryService::path() const { return QDir(folder_).filePath(fileName()); }

QCoro::Task<void> ReminderHistoryService::init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore) {
    const quint64 binding = ++binding_;
    folder_ = vaultDir;
    store_ = std::move(encryptedStore);
    entries_.clear();
    unreadable_.clear();
    loaded_ = false;
    // Without the key a sound file would look unreadable and the next save would move it aside.
    if (store_ && !store_->isUnlocked()) {
        dispose();
        throw StateError(ErrorCode::locked, QStringLiteral("The vault is locked: the reminder history cannot be read"));
    }
    const QString file = path();
    auto work = [file] { return readFile(file); };
    const ReadResult read = co_await runInWorker(std::move(work));
    if (binding != binding_) co_return;  // unbound or bound elsewhere meanwhile
    loaded_ = true;
    if (!read.exists) co_return;
    if (!read.error.isEmpty()) {
        unreadable_ = read.error;
        log::error(kTag, QStringLiteral("Load error: %1").arg(read.error));
        co_return;
    }
    QString text = QString::fromUtf8(read.bytes);
    if (store_) {
        const std::optional<QString> plain = store_->decryptWithMk(text);
        if (!plain) {
            unreadable_ = QStringLiteral("decrypt failed");
            log::error(kTag, QStringLiteral("Decrypt failed, treating as empty"));
            co_return;
        }
        text = *plain;
    }
    QString error;
    std::optional<QList<ReminderHistoryEntry>> parsed = reminder_history::parse(text, &error);
    if (!parsed) {
        unreadable_ = error;
        log::error(kTag, QStringLiteral("Load error: %1").arg(error));
        co_return;
    }
    entries_ = std::move(*parsed);
}

void ReminderHistoryService::dispose() {
    ++binding_;
    folder_.clear();
    store_.reset();
    entries_.clear();
    unreadable_.clear();
    loaded_ = false;
}

QCoro::Task<void> ReminderHistoryService::record(QString action, QString noteId, qint64 remindAtMs, QString title,
                                                 std::optional<qint64> newRemindAtMs) {
    if (!bound()) co_return;
    ReminderHistoryEntry e;
    e.noteId = noteId;
    e.title = std::move(title);
    e.remindAtMs = remindAtMs;
    e.actionAtMs = Clock::current().nowMs();
    e.action = std::move(action);
    e.newRemindAtMs = newRemindAtMs;
    entries_.push_back(std::move(e));
    co_await save();
}

QCoro::Task<void> ReminderHistoryService::save() {
    if (!bound()) co_return;
    const QString file = path();
    if (!unreadable_.isEmpty()) {
        // On this thread (one rename): a second record meanwhile must not move the new file.
        if (QFile::exists(file) && !setAside(file)) {
            log::error(kTag, QStringLiteral("Save error: the unreadable history could not be set aside"));
            throw IoError(QStringLiteral("Cannot set aside the unreadable reminder history: %1").arg(file));
        }
        unreadable_.clear();
    }
    QString text = reminder_history::encode(entries_);
    if (store_) text = store_->encryptWithMk(text);
    try {
        co_await fileio::writeAtomicUtf8(file, std::move(text));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Save error: %1").arg(errorText(e)));
        throw;
    }
}

QList<ReminderHistoryEntry> ReminderHistoryService::getRecent(int limit, const QString& noteId) const {
    return reminder_history::recent(entries_, limit, noteId);
}

}  // namespace skerrow
