#pragma once

// What the open vault has already shown: one receipt per alert (a reminder's occurrence at one
// of its offsets), kept in "<vault>/.delivery_receipts.json" (under the vault's master key when
// it is encrypted) so an alert is shown once across restarts. Receipts older than 30 days are
// dropped at each load. A file that does not open or parse is set aside and reported, never
// written over.

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;

struct DeliveryKey {
    QString reminderId;
    qint64 occurrenceStartMs = 0;
    int minutesBefore = 0;  // the alert offset
    // "<id>:<occurrence start>:<offset>"; the hash is this text's.
    QString key() const;
    friend bool operator==(const DeliveryKey&, const DeliveryKey&) = default;
};

size_t qHash(const DeliveryKey& key, size_t seed = 0);

class ReminderReceipts {
public:
    static constexpr qint64 kKeepMs = 30LL * 24 * 60 * 60 * 1000;
    static QString fileName() { return QStringLiteral(".delivery_receipts.json"); }

    ReminderReceipts() = default;
    ReminderReceipts(const ReminderReceipts&) = delete;
    ReminderReceipts& operator=(const ReminderReceipts&) = delete;

    // Binds and loads; a locked store raises StateError (nothing read or moved, left unbound).
    QCoro::Task<void> init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore);
    void dispose();
    bool bound() const { return !folder_.isEmpty(); }
    // Where a damaged file was moved at the load (empty when none was).
    QString setAside() const { return setAside_; }

    bool has(const DeliveryKey& key) const { return receipts_.contains(key); }
    int count() const { return int(receipts_.size()); }
    // Records the alert as shown at deliveredAtMs and writes the file; StateError while
    // unbound, what the write raises otherwise (the receipt is still held, so this run shows
    // the alert once).
    QCoro::Task<void> add(DeliveryKey key, qint64 deliveredAtMs);
    // The same for many alerts with one write of the file.
    QCoro::Task<void> addAll(QList<DeliveryKey> keys, qint64 deliveredAtMs);

private:
    QString path() const;

    QString folder_;
    std::shared_ptr<EncryptedRepo> store_;
    QHash<DeliveryKey, qint64> receipts_;  // delivered at
    QString setAside_;
    quint64 binding_ = 0;
};

}  // namespace skerrow
