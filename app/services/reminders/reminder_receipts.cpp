#include "services/reminders/reminder_receipts.h"

#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/damaged_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("ReminderReceipts");

struct Read {
    bool exists = false;
    QByteArray bytes;
};

Read readAll(const QString& path) {
    Read r;
    QFile f(path);
    if (!f.exists()) return r;
    r.exists = true;
    if (!f.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    r.bytes = f.readAll();
    return r;
}

QHash<DeliveryKey, qint64> parse(const QString& text) {
    QHash<DeliveryKey, qint64> out;
    const json::Value doc = json::parse(text);
    if (!doc.is_object() || !doc.get_object().contains("receipts") || !doc.get_object().at("receipts").is_array())
        throw FormatError(QStringLiteral("No receipts list"));
    for (const json::Value& v : doc.get_object().at("receipts").get_array()) {
        if (!v.is_object()) throw FormatError(QStringLiteral("A receipt is not an object"));
        const json::Object& o = v.get_object();
        const json::Value* id = o.if_contains("id");
        const json::Value* at = o.if_contains("occurrence");
        const json::Value* before = o.if_contains("before");
        const json::Value* delivered = o.if_contains("delivered");
        if (!id || !id->is_string() || !at || !at->is_int64() || !before || !before->is_int64() || !delivered ||
            !delivered->is_int64())
            throw FormatError(QStringLiteral("A receipt lacks a field"));
        const DeliveryKey key{QString::fromUtf8(id->get_string().data(), qsizetype(id->get_string().size())),
                              at->get_int64(), int(before->get_int64())};
        out.insert(key, delivered->get_int64());
    }
    return out;
}

QString encode(const QHash<DeliveryKey, qint64>& receipts) {
    json::Array list;
    for (auto it = receipts.constBegin(); it != receipts.constEnd(); ++it) {
        json::Object o;
        o["id"] = it.key().reminderId.toStdString();
        o["occurrence"] = it.key().occurrenceStartMs;
        o["before"] = it.key().minutesBefore;
        o["delivered"] = it.value();
        list.push_back(std::move(o));
    }
    json::Object doc;
    doc["version"] = 1;
    doc["receipts"] = std::move(list);
    return json::write(json::Value(std::move(doc)));
}

}  // namespace

size_t qHash(const DeliveryKey& key, size_t seed) {
    return qHashMulti(seed, key.reminderId, key.occurrenceStartMs, key.minutesBefore);
}

QString ReminderReceipts::path() const { return QDir(folder_).filePath(fileName()); }

QCoro::Task<void> ReminderReceipts::init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore) {
    dispose();
    if (encryptedStore && !encryptedStore->isUnlocked())
        throw StateError(ErrorCode::locked, QStringLiteral("The vault is locked: reminder receipts cannot be read"));
    const quint64 binding = binding_;
    const QString file = QDir(vaultDir).filePath(fileName());
    auto work = [file] { return readAll(file); };
    const Read read = co_await runInWorker(std::move(work));
    if (binding != binding_) co_return;
    folder_ = vaultDir;
    store_ = std::move(encryptedStore);
    if (!read.exists) co_return;
    try {
        QString text = QString::fromUtf8(read.bytes);
        if (store_) {
            const std::optional<QString> plain = store_->decryptWithMk(text);
            if (!plain) throw FormatError(QStringLiteral("Failed to decrypt"));
            text = *plain;
        }
        receipts_ = parse(text);
    } catch (const std::exception& e) {
        // Set aside before anything is written in its place; without receipts a missed alert
        // may show once more, which loses nothing.
        log::error(kTag, QStringLiteral("Unreadable receipts: %1").arg(errorText(e)));
        setAside_ = fileio::setAsideDamaged(file);
        receipts_.clear();
        co_return;
    }
    const qint64 oldest = Clock::current().nowMs() - kKeepMs;
    for (auto it = receipts_.begin(); it != receipts_.end();) it = it.value() < oldest ? receipts_.erase(it) : ++it;
}

void ReminderReceipts::dispose() {
    ++binding_;
    folder_.clear();
    store_.reset();
    receipts_.clear();
    setAside_.clear();
}

QCoro::Task<void> ReminderReceipts::add(DeliveryKey key, qint64 deliveredAtMs) {
    if (!bound()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open: receipts are unbound"));
    receipts_.insert(key, deliveredAtMs);
    QString text = encode(receipts_);
    if (store_) text = store_->encryptWithMk(text);
    co_await fileio::writeAtomicUtf8(path(), std::move(text));
}

}  // namespace skerrow
