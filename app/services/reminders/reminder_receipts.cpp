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

QString textOf(const json::Value& v) {
    return QString::fromUtf8(v.get_string().data(), qsizetype(v.get_string().size()));
}

// A list of {"reminder_id", "occurrence_start", "alert_offset", "delivered_at"}; a later receipt
// of the same key replaces an earlier one.
QHash<DeliveryKey, qint64> parse(const QString& text) {
    QHash<DeliveryKey, qint64> out;
    const json::Value doc = json::parse(text);
    if (!doc.is_array()) throw FormatError(QStringLiteral("The receipts are not a list"));
    for (const json::Value& v : doc.get_array()) {
        if (!v.is_object()) throw FormatError(QStringLiteral("A receipt is not an object"));
        const json::Object& o = v.get_object();
        const json::Value* id = o.if_contains("reminder_id");
        const json::Value* at = o.if_contains("occurrence_start");
        const json::Value* offset = o.if_contains("alert_offset");
        const json::Value* delivered = o.if_contains("delivered_at");
        const auto number = [](const json::Value* n) { return n && (n->is_int64() || n->is_uint64() || n->is_double()); };
        if (!id || !id->is_string() || !number(at) || !number(offset) || !number(delivered))
            throw FormatError(QStringLiteral("A receipt lacks a field"));
        const auto whole = [](const json::Value* n) {
            return n->is_int64() ? n->get_int64() : n->is_uint64() ? qint64(n->get_uint64()) : qint64(n->get_double());
        };
        out.insert(DeliveryKey{textOf(*id), whole(at), int(whole(offset))}, whole(delivered));
    }
    return out;
}

QString encode(const QHash<DeliveryKey, qint64>& receipts) {
    json::Array list;
    for (auto it = receipts.constBegin(); it != receipts.constEnd(); ++it) {
        json::Object o;
        o["reminder_id"] = it.key().reminderId.toStdString();
        o["occurrence_start"] = it.key().occurrenceStartMs;
        o["alert_offset"] = it.key().minutesBefore;
        o["delivered_at"] = it.value();
        list.push_back(std::move(o));
    }
    return json::write(json::Value(std::move(list)));
}

}  // namespace

QString DeliveryKey::key() const {
    return reminderId + QLatin1Char(':') + QString::number(occurrenceStartMs) + QLatin1Char(':') +
           QString::number(minutesBefore);
}

size_t qHash(const DeliveryKey& key, size_t seed) { return qHash(key.key(), seed); }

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
    QList<DeliveryKey> one;
    one.push_back(std::move(key));
    co_await addAll(std::move(one), deliveredAtMs);
}

QCoro::Task<void> ReminderReceipts::addAll(QList<DeliveryKey> keys, qint64 deliveredAtMs) {
    if (!bound()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open: receipts are unbound"));
    for (DeliveryKey& key : keys) receipts_.insert(std::move(key), deliveredAtMs);
    QString text = encode(receipts_);
    if (store_) text = store_->encryptWithMk(text);
    co_await fileio::writeAtomicUtf8(path(), std::move(text));
}

}  // namespace skerrow
