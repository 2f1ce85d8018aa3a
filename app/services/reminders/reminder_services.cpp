#include "services/reminders/reminder_services.h"

#include "services/reminders/reminder_history_service.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"

namespace skerrow {

ReminderServices::ReminderServices()
    : store_(std::make_unique<ReminderStore>()),
      history_(std::make_unique<ReminderHistoryService>()),
      receipts_(std::make_unique<ReminderReceipts>()),
      scheduler_(std::make_unique<StandaloneReminderScheduler>()) {}

ReminderServices::~ReminderServices() { stop(); }

QCoro::Task<void> ReminderServices::start(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore) {
    stop();
    try {
        co_await history_->init(vaultDir, encryptedStore);
        co_await store_->init(vaultDir, encryptedStore);
        co_await receipts_->init(vaultDir, encryptedStore);
    } catch (...) {
        stop();
        throw;
    }
    started_ = true;
    scheduler_->start(*store_, *receipts_);
}

void ReminderServices::rebuildSystemSchedule(const QList<IndexRecord>& records, qint64 nowMs) {
    if (!started_ || !store_->isReady()) {
        schedule_.clear();
        return;
    }
    const ReminderReceipts* receipts = receipts_.get();
    schedule_ = planSystemSchedule(records, store_->listPending(),
                                   [receipts](const DeliveryKey& key) { return receipts->has(key); }, nowMs);
}

int ReminderServices::dropFromSchedule(const QString& noteId, const QString& type) {
    return int(schedule_.removeIf([&](const ScheduledItem& item) { return item.type == type && item.id == noteId; }));
}

void ReminderServices::stop() {
    started_ = false;
    schedule_.clear();
    scheduler_->stop();
    receipts_->dispose();
    store_->dispose();
    history_->dispose();
}

}  // namespace skerrow
