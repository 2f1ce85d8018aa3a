#pragma once

// Short messages broadcast between windows through "window_messages.json": a
// JSON list of {"type", "data", "timestamp", "from_window_id"} in the order they
// were appended. Listening windows poll it once a second; a broadcast appends
// and drops messages older than five minutes. Every operation is best effort:
// failures are logged, never shown.
//
// The windows of this process share one bus: each window subscribes to the
// stream and decides by type and sender what concerns it. Polling runs while at
// least one window listens.

#include "utils/clock.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct WindowMessage {
    // The timestamp is the current time in milliseconds.
    WindowMessage(QString type, json::Object data, qint64 fromWindowId);
    WindowMessage(QString type, json::Object data, qint64 timestamp, qint64 fromWindowId);

    QString type;
    json::Object data;
    qint64 timestamp = 0;
    qint64 fromWindowId = 0;

    // "type", "data", "timestamp", "from_window_id" in that order.
    json::Object toJson() const;
    // All four keys required with their types; TypeError otherwise.
    static WindowMessage fromJson(const json::Value& value);
};

class WindowMessageBus {
public:
    static constexpr qint64 kPollMs = 1000;
    static constexpr qint64 kMaxAgeMs = 300'000;

    using Listener = std::function<void(const WindowMessage&)>;

    static WindowMessageBus& instance();

    // Messages found by polling, the window's own included, delivered after the poll
    // step in file order.
    int subscribe(Listener listener);
    void unsubscribe(int id);

    // Listening is counted per caller: the first start begins polling (only messages
    // written from now on are delivered), the last matching stop ends it.
    void startListening();
    void stopListening();
    bool isListening() const { return timer_.isActive(); }

    // Appends the message; completes when written (or when the write failed, which is logged).
    QCoro::Task<void> broadcast(WindowMessage message);

    // One poll now (tests and the timer).
    QCoro::Task<void> poll();

    // Stops polling and forgets listeners and what was delivered (tests).
    void resetForTesting();

    static QString filePath();

private:
    WindowMessageBus() = default;
    void deliver(std::vector<WindowMessage> messages);

    Timer timer_;
    int listening_ = 0;
    bool polling_ = false;
    // The largest timestamp delivered, and how often each message (by its text) was
    // delivered at exactly that timestamp: a message written later with the same
    // timestamp is still delivered, one already delivered never again.
    qint64 lastSeen_ = 0;
    QHash<QString, int> deliveredAtLastSeen_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace skerrow
