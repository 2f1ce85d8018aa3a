#pragma once

// The open vault's timer for its standalone reminders: one timer on the clock facility for the
// earliest alert still to show (each occurrence of a reminder at each of its "alerts before"
// offsets, repeats taken from the repeat rule without the record changing). At start the
// occurrences that fell due in the last 7 days while the program was closed, with no receipt,
// are shown as one missed notice a reminder, which says how many times it was missed. Each alert's receipt is recorded before it is shown, so none shows
// twice, across restarts too.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class ReminderReceipts;
class ReminderStore;
struct StandaloneReminder;

class StandaloneReminderScheduler {
public:
    static constexpr qint64 kMissedWindowMs = 7LL * 24 * 60 * 60 * 1000;

    struct Alert {
        QString reminderId;
        QString title;
        std::optional<QString> linkedNoteId;
        qint64 occurrenceStartMs = 0;
        qint64 alertAtMs = 0;
        int minutesBefore = 0;
        bool missed = false;
        // A missed alert stands for every occurrence of its reminder missed while the program
        // was closed (the latest of them is this one): how many.
        int missedTimes = 0;
    };

    StandaloneReminderScheduler() = default;
    ~StandaloneReminderScheduler() { stop(); }
    StandaloneReminderScheduler(const StandaloneReminderScheduler&) = delete;
    StandaloneReminderScheduler& operator=(const StandaloneReminderScheduler&) = delete;

    // Shows what was missed, then arms the timer. Both must stay bound until stop().
    void start(ReminderStore& store, ReminderReceipts& receipts);
    // Rearms after the store changed (a reminder made, moved, done or removed).
    void refresh();
    // Cancels the timer; nothing is shown after it.
    void stop();
    bool running() const { return store_ != nullptr; }
    // The time the timer is armed for, if it is.
    std::optional<qint64> armedForMs() const { return armedFor_; }
    // Alerts taken to be shown whose receipt is still being written.
    int deliveriesInFlight() const { return inFlight_; }
    // How many times the timer was armed anew (each start and refresh while running; tests).
    int armings() const { return armings_; }

    // Every alert the reminder has with its time in (fromMs, toMs], in time order.
    static QList<Alert> alertsBetween(const StandaloneReminder& reminder, qint64 fromMs, qint64 toMs);
    // The reminder's first alert after afterMs that passes the filter, if any.
    static std::optional<Alert> firstAlertAfter(const StandaloneReminder& reminder, qint64 afterMs,
                                                const std::function<bool(const Alert&)>& keep);

    // Called for each alert shown, after its receipt is recorded.
    std::function<void(const Alert& alert)> onDue;

private:
    void arm();
    void fire();
    QCoro::Task<void> deliver(QList<Alert> alerts, quint64 generation);
    // The receipts of every missed alert in one write, then one notice a reminder.
    QCoro::Task<void> deliverMissed(QList<Alert> notices, QList<Alert> quiet, quint64 generation);

    ReminderStore* store_ = nullptr;
    ReminderReceipts* receipts_ = nullptr;
    std::optional<quint64> timer_;
    std::optional<qint64> armedFor_;
    quint64 generation_ = 0;
    int inFlight_ = 0;
    int armings_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // a delivery waiting on a write outlives it
};

}  // namespace skerrow
