// The window's reminders: the store and the reminder history bound to the open vault, and the
// quick reminder it makes.

#include "main/reminder_step.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "models/reminder_model.h"
#include "services/session/reminder_history_service.h"
#include "services/session/reminder_store.h"
#include "services/session/vault_session.h"
#include "services/system_notification_scheduler.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("HomePage");
}

ReminderStep::ReminderStep(Host host) : host_(std::move(host)) {}

QCoro::Task<void> ReminderStep::startFor(std::shared_ptr<VaultSession> session) {
    if (!session || !session->isOpen()) co_return;
    session_ = session;
    co_await session->reminderHistory().init(session->vaultPath(), session->storeShared());
    if (!session->isOpen()) co_return;
    co_await session->reminders().init(session->vaultPath(), session->storeShared());
}

void ReminderStep::stopFor() {
    if (std::shared_ptr<VaultSession> session = std::exchange(session_, {}).lock()) {
        session->reminders().dispose();
        session->reminderHistory().dispose();
    }
}

QCoro::Task<void> ReminderStep::showQuickReminderDialog(std::optional<QDateTime> initial) {
    const std::weak_ptr<bool> alive = alive_;
    const std::weak_ptr<VaultSession> weakSession = session_;
    const auto ready = [&weakSession] {
        const std::shared_ptr<VaultSession> s = weakSession.lock();
        return s && s->isOpen() && s->reminders().isReady();
    };
    if (!host_.vaultOpen() || !ready()) {
        host_.snack(
            localized(QStringLiteral("Open a vault to set reminders"), QStringLiteral("请先打开笔记库再设置提醒")));
        co_return;
    }
    DialogService::QuickReminderRequest request;
    request.initial = initial.value_or(QDateTime());
    const std::optional<DialogService::QuickReminder> answer =
        co_await DialogService::instance().askQuickReminder(host_.dialogParent, std::move(request));
    if (alive.expired() || !answer) co_return;
    const qint64 now = Clock::current().nowMs();
    StandaloneReminder r;
    r.id = uuidV4();
    r.title = answer->title;
    r.startAtMs = answer->at.toMSecsSinceEpoch();
    r.isAllDay = answer->allDay;
    r.createdAtMs = now;
    r.updatedAtMs = now;
    try {
        // The vault may have closed or switched while the dialog was open: the reminder goes to
        // the vault it was asked for, or nowhere.
        const std::shared_ptr<VaultSession> session = weakSession.lock();
        if (!session || !session->isOpen() || !session->reminders().isReady())
            throw StateError(ErrorCode::locked,
                             localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
        co_await session->reminders().create(r);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("quick reminder not created: ") + errorText(e));
        if (!alive.expired())
            host_.snack(localized(QStringLiteral("Failed to create reminder: "), QStringLiteral("创建提醒失败：")) +
                        userMessage(e));
        co_return;
    }
    SystemNotificationScheduler::instance().rebuildSchedule(QStringLiteral("standalone_created"));
    if (alive.expired()) co_return;
    host_.remindersChanged();
}

}  // namespace skerrow
