#include "services/reminders/standalone_reminder_scheduler.h"

#include "models/reminder_model.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/reminder_recurrence.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/system_schedule.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QScopeGuard>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("ReminderSchedule");
constexpr qint64 kMinuteMs = 60'000;
// A walk over one reminder's repeats stops here: daily repeats over a week and a year ahead fit.
constexpr int kMaxOccurrences = 800;

DeliveryKey keyOf(const StandaloneReminderScheduler::Alert& a) {
    return DeliveryKey{a.reminderId, a.occurrenceStartMs, a.minutesBefore};
}

QList<int> offsetsOf(const StandaloneReminder& r) {
    QList<int> out;
    for (const int m : r.alertsBefore)
        if (m >= 0 && !out.contains(m)) out.push_back(m);
    if (out.isEmpty()) out.push_back(0);
    return out;
}

// Walks the alerts of the reminder's occurrences whose alerts can fall after fromMs, each with
// the earliest alert time of its occurrence; visit answers false to stop.
template <typename Visit>
void walkAlerts(const StandaloneReminder& r, qint64 fromMs, Visit visit) {
    if (!r.isPending()) return;
    const QList<int> offsets = offsetsOf(r);
    const qint64 lead = *std::max_element(offsets.begin(), offsets.end()) * kMinuteMs;
    const QString title = standaloneTitle(r);
    qint64 t = fromMs - lead;
    OccurrenceWalk walk(r);
    for (int n = 0; n < kMaxOccurrences; ++n) {
        const std::optional<PendingOccurrence> occ = walk.next(t);
        if (!occ) return;
        QList<StandaloneReminderScheduler::Alert> alerts;
        for (const int m : offsets) {
            StandaloneReminderScheduler::Alert a;
            a.reminderId = r.id;
            a.title = title;
            a.linkedNoteId = r.linkedNoteId;
            a.occurrenceStartMs = occ->occurrenceStartMs;
            a.alertAtMs = occ->notifyAtMs - m * kMinuteMs;
            a.minutesBefore = m;
            alerts.push_back(std::move(a));
        }
        std::sort(alerts.begin(), alerts.end(), [](const auto& x, const auto& y) { return x.alertAtMs < y.alertAtMs; });
        const qint64 earliest = occ->notifyAtMs - lead;
        for (const auto& a : alerts)
            if (!visit(a, earliest)) return;
        // Never stepping back: a snoozed occurrence may notify later than it starts.
        t = std::max(t + 1, occ->notifyAtMs + 1);
    }
}

}  // namespace

QList<StandaloneReminderScheduler::Alert> StandaloneReminderScheduler::alertsBetween(const StandaloneReminder& r,
                                                                                    qint64 fromMs, qint64 toMs) {
    QList<Alert> out;
    walkAlerts(r, fromMs, [&](const Alert& a, qint64 earliest) {
        if (earliest > toMs) return false;
        if (a.alertAtMs > fromMs && a.alertAtMs <= toMs) out.push_back(a);
        return true;
    });
    std::stable_sort(out.begin(), out.end(), [](const Alert& x, const Alert& y) { return x.alertAtMs < y.alertAtMs; });
    return out;
}

std::optional<StandaloneReminderScheduler::Alert> StandaloneReminderScheduler::firstAlertAfter(
    const StandaloneReminder& r, qint64 afterMs, const std::function<bool(const Alert&)>& keep) {
    std::optional<Alert> found;
    walkAlerts(r, afterMs, [&](const Alert& a, qint64 earliest) {
        if (found && earliest > found->alertAtMs) return false;
        if (a.alertAtMs > afterMs && keep(a) && (!found || a.alertAtMs < found->alertAtMs)) found = a;
        return true;
    });
    return found;
}

void StandaloneReminderScheduler::start(ReminderStore& store, ReminderReceipts& receipts) {
    stop();
    store_ = &store;
    receipts_ = &receipts;
    const qint64 now = Clock::current().nowMs();
    // One notice a reminder, however many of its occurrences and offsets passed: the latest
    // occurrence's, counting them all; each alert's receipt is written so none shows later.
    QList<Alert> notices;
    QList<Alert> quiet;
    for (const StandaloneReminder& r : store.listPending()) {
        QList<qint64> occurrences;
        std::optional<Alert> latest;
        for (const Alert& a : alertsBetween(r, now - kMissedWindowMs, now)) {
            if (receipts.has(keyOf(a))) continue;
            if (!occurrences.contains(a.occurrenceStartMs)) occurrences.push_back(a.occurrenceStartMs);
            if (latest) quiet.push_back(*latest);
            latest = a;
        }
        if (!latest) continue;
        latest->missed = true;
        latest->missedTimes = int(occurrences.size());
        notices.push_back(*latest);
    }
    if (!notices.isEmpty()) {
        QCoro::Task<void> shown = deliverMissed(std::move(notices), std::move(quiet), generation_);
        Q_UNUSED(shown);  // runs on: the receipts, then the notices
    }
    arm();
}

void StandaloneReminderScheduler::refresh() {
    if (running()) arm();
}

void StandaloneReminderScheduler::stop() {
    ++generation_;
    if (timer_) Clock::current().cancel(*timer_);
    timer_.reset();
    armedFor_.reset();
    store_ = nullptr;
    receipts_ = nullptr;
}

void StandaloneReminderScheduler::arm() {
    if (timer_) Clock::current().cancel(*timer_);
    timer_.reset();
    armedFor_.reset();
    if (!store_ || !store_->isReady()) return;
    ++armings_;
    const qint64 now = Clock::current().nowMs();
    ReminderReceipts* receipts = receipts_;
    const auto unseen = [receipts](const Alert& a) { return !receipts->has(keyOf(a)); };
    std::optional<qint64> next;
    for (const StandaloneReminder& r : store_->listPending()) {
        const std::optional<Alert> a = firstAlertAfter(r, now, unseen);
        if (a && (!next || a->alertAtMs < *next)) next = a->alertAtMs;
    }
    if (!next) return;
    armedFor_ = next;
    const quint64 generation = generation_;
    timer_ = Clock::current().schedule(std::max<qint64>(0, *next - now), [this, generation] {
        if (generation != generation_) return;
        timer_.reset();
        fire();
    });
}

void StandaloneReminderScheduler::fire() {
    if (!store_ || !store_->isReady()) return;
    const qint64 now = Clock::current().nowMs();
    const qint64 armed = armedFor_.value_or(now);
    QList<Alert> due;
    // Everything due since the alert the timer was armed for (a clock set forward, a busy loop).
    for (const StandaloneReminder& r : store_->listPending())
        for (const Alert& a : alertsBetween(r, std::min(armed, now) - 1, now))
            if (!receipts_->has(keyOf(a))) due.push_back(a);
    std::stable_sort(due.begin(), due.end(), [](const Alert& x, const Alert& y) { return x.alertAtMs < y.alertAtMs; });
    if (!due.isEmpty()) {
        QCoro::Task<void> shown = deliver(std::move(due), generation_);
        Q_UNUSED(shown);  // runs on: each receipt, then the alert
    }
    arm();
}

QCoro::Task<void> StandaloneReminderScheduler::deliverMissed(QList<Alert> notices, QList<Alert> quiet,
                                                            quint64 generation) {
    const std::weak_ptr<bool> alive = alive_;
    inFlight_ += int(notices.size());
    const auto settle = qScopeGuard([this, alive, n = int(notices.size())] {
        if (!alive.expired()) inFlight_ -= n;
    });
    if (generation != generation_ || !receipts_) co_return;
    QList<DeliveryKey> keys;
    keys.reserve(notices.size() + quiet.size());
    for (const Alert& a : std::as_const(notices)) keys.push_back(keyOf(a));
    for (const Alert& a : std::as_const(quiet)) keys.push_back(keyOf(a));
    // The receipts first: a crash before the notices loses them rather than showing them twice.
    try {
        co_await receipts_->addAll(std::move(keys), Clock::current().nowMs());
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("receipts not written: %1").arg(errorText(e)));
    }
    if (alive.expired() || generation != generation_) co_return;
    for (const Alert& a : std::as_const(notices)) {
        if (generation != generation_) co_return;
        log::info(kTag, QStringLiteral("missed reminder %1, %2 times").arg(a.reminderId).arg(a.missedTimes));
        if (onDue) onDue(a);
    }
}

QCoro::Task<void> StandaloneReminderScheduler::deliver(QList<Alert> alerts, quint64 generation) {
    const std::weak_ptr<bool> alive = alive_;
    inFlight_ += int(alerts.size());
    for (qsizetype i = 0; i < alerts.size(); ++i) {
        const Alert& a = alerts[i];
        const int left = int(alerts.size() - i);
        if (alive.expired()) co_return;
        if (generation != generation_ || !receipts_) {
            inFlight_ -= left;
            co_return;
        }
        ReminderReceipts* receipts = receipts_;
        if (receipts->has(keyOf(a))) {
            --inFlight_;
            continue;
        }
        const qint64 now = Clock::current().nowMs();
        // The receipt first: a crash before the alert loses it rather than showing it twice.
        try {
            co_await receipts->add(keyOf(a), now);
        } catch (const std::exception& e) {
            // Held in memory still: this run shows it once.
            log::error(kTag, QStringLiteral("receipt not written: %1").arg(errorText(e)));
        }
        if (alive.expired()) co_return;
        --inFlight_;
        if (generation != generation_) {
            inFlight_ -= left - 1;
            co_return;
        }
        log::info(kTag, QStringLiteral("%1 reminder %2").arg(a.missed ? QStringLiteral("missed") : QStringLiteral("due"),
                                                           a.reminderId));
        if (onDue) onDue(a);
    }
}

}  // namespace skerrow
