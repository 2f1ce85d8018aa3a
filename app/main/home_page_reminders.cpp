// The home page's quick reminders: the dialog, the reminder it makes and what the page shows.

#include "main/home_page.h"
#include "main/window_vault.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "ui/sidebar/note_list_body.h"
#include "ui/sidebar/note_list_panel.h"
#include "models/reminder_model.h"
#include "services/reminder_store.h"
#include "services/system_notification_scheduler.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("HomePage");
}

QCoro::Task<void> HomePage::showQuickReminderDialog(std::optional<QDateTime> initial) {
    const std::weak_ptr<bool> alive = alive_;
    ReminderStore& store = ReminderStore::instance();
    if (!windowVault_->vaultDir() || !store.isReady()) {
        showSnack(localized(QStringLiteral("Open a vault to set reminders"), QStringLiteral("请先打开笔记库再设置提醒")));
        co_return;
    }
    DialogService::QuickReminderRequest request;
    request.initial = initial.value_or(QDateTime());
    const std::optional<DialogService::QuickReminder> answer =
        co_await DialogService::instance().askQuickReminder(this, std::move(request));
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
        // The vault may have closed or switched while the dialog was open.
        if (!ReminderStore::instance().isReady()) throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
        co_await ReminderStore::instance().create(r);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("quick reminder not created: ") + errorText(e));
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to create reminder: "), QStringLiteral("创建提醒失败：")) + userMessage(e));
        co_return;
    }
    SystemNotificationScheduler::instance().rebuildSchedule(QStringLiteral("standalone_created"));
    if (alive.expired()) co_return;
    rebuild();
    if (panel_) panel_->body()->refresh();  // the calendar's markers and the day's reminders
}

}  // namespace skerrow
