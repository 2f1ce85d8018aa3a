#include "services/process/window_message_bus.h"

#include "services/process/window_shared_files.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QMetaObject>
#include <QCoreApplication>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("WindowMessageBus");
const QString kFileName = QStringLiteral("window_messages.json");

struct Decoded {
    std::vector<WindowMessage> messages;
    int malformed = 0;  // elements that are not messages (skipped)
};

// An empty or blank file is an empty list. Text that is not a JSON list is a FormatError;
// elements of the wrong shape are skipped and counted.
Decoded decode(const QByteArray& bytes) {
    Decoded out;
    if (bytes.trimmed().isEmpty()) return out;
    const json::Value value = json::parseUtf8(bytes);
    for (const json::Value& element : json::asArray(value, "window messages")) {
        try {
            out.messages.push_back(WindowMessage::fromJson(element));
        } catch (const AppError&) {
            ++out.malformed;
        }
    }
    return out;
}

QString keyOf(const WindowMessage& m) { return json::write(m.toJson()); }

}  // namespace

WindowMessage::WindowMessage(QString type, json::Object data, qint64 fromWindowId)
    : WindowMessage(std::move(type), std::move(data), Clock::current().nowMs(), fromWindowId) {}

WindowMessage::WindowMessage(QString type, json::Object data, qint64 timestamp, qint64 fromWindowId)
    : type(std::move(type)), data(std::move(data)), timestamp(timestamp), fromWindowId(fromWindowId) {}

json::Object WindowMessage::toJson() const {
    json::Object o;
    o["type"] = json::str(type);
    o["data"] = data;
    o["timestamp"] = std::int64_t(timestamp);
    o["from_window_id"] = std::int64_t(fromWindowId);
    return o;
}

WindowMessage WindowMessage::fromJson(const json::Value& value) {
    const json::Object& o = json::asObject(value, "window message");
    const QString type = json::getString(o, "type");
    const json::Object* data = json::optObject(o, "data");
    if (!data) throw TypeError(QStringLiteral("data: expected an object"));
    return WindowMessage(type, *data, json::getInt(o, "timestamp"), json::getInt(o, "from_window_id"));
}

WindowMessageBus& WindowMessageBus::instance() {
    static WindowMessageBus bus;
    return bus;
}

QString WindowMessageBus::filePath() { return windowfiles::resolve(kFileName, QByteArrayLiteral("[]")); }

int WindowMessageBus::subscribe(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void WindowMessageBus::unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void WindowMessageBus::startListening() {
    if (listening_++ > 0) return;
    lastSeen_ = Clock::current().nowMs();
    deliveredAtLastSeen_.clear();
    // Messages already written at this very millisecond belong to the past as well. A missing
    // file is made by the first poll, not here: the main window starts listening before its
    // first paint, and the write waited for the disk.
    try {
        if (const QString path = windowfiles::existing(kFileName); !path.isEmpty())
            for (const WindowMessage& m : decode(fileio::readAll(path)).messages)
                if (m.timestamp == lastSeen_) ++deliveredAtLastSeen_[keyOf(m)];
    } catch (const AppError& e) {
        log::swallowed(kTag, QStringLiteral("reading the messages at start"), e);
    }
    timer_.startPeriodic(kPollMs, [this] {
        if (polling_) return;  // a slow poll is not overtaken by the next tick
        auto step = poll();
        Q_UNUSED(step);
    });
}

void WindowMessageBus::stopListening() {
    if (listening_ == 0) return;
    if (--listening_ == 0) timer_.stop();
}

QCoro::Task<void> WindowMessageBus::poll() {
    polling_ = true;
    std::vector<WindowMessage> fresh;
    try {
        const Decoded decoded = decode(fileio::readAll(filePath()));
        if (decoded.malformed > 0)
            log::info(kTag, QStringLiteral("skipped %1 malformed message(s)").arg(decoded.malformed));
        QHash<QString, int> seenAtLast;  // occurrences at lastSeen_ so far, in file order
        qint64 newest = lastSeen_;
        for (const WindowMessage& m : decoded.messages) {
            if (m.timestamp > lastSeen_) {
                fresh.push_back(m);
                newest = std::max(newest, m.timestamp);
            } else if (m.timestamp == lastSeen_) {
                const QString key = keyOf(m);
                if (++seenAtLast[key] > deliveredAtLastSeen_.value(key)) fresh.push_back(m);
            }
        }
        if (newest > lastSeen_) {
            lastSeen_ = newest;
            deliveredAtLastSeen_.clear();
            for (const WindowMessage& m : decoded.messages)
                if (m.timestamp == newest) ++deliveredAtLastSeen_[keyOf(m)];
        } else {
            for (auto it = seenAtLast.cbegin(); it != seenAtLast.cend(); ++it)
                deliveredAtLastSeen_[it.key()] = std::max(deliveredAtLastSeen_.value(it.key()), it.value());
        }
    } catch (const AppError& e) {
        // Nothing delivered and nothing marked seen: the next tick tries the same messages.
        log::error(kTag, QStringLiteral("Failed to poll: ") + e.message());
        fresh.clear();
    }
    polling_ = false;
    if (!fresh.empty()) deliver(std::move(fresh));
    co_return;
}

void WindowMessageBus::deliver(std::vector<WindowMessage> messages) {
    // After the poll step, so that a listener never runs inside it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, messages = std::move(messages)] {
            for (const WindowMessage& m : messages) {
                const auto listeners = listeners_;  // a listener may unsubscribe
                for (const auto& [id, listener] : listeners) {
                    try {
                        listener(m);
                    } catch (const std::exception& e) {
                        log::swallowed(kTag, QStringLiteral("listener of ") + m.type, e);
                    }
                }
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> WindowMessageBus::broadcast(WindowMessage message) {
    const json::Object added = message.toJson();
    const qint64 now = Clock::current().nowMs();
    try {
        const QString path = filePath();
        windowfiles::Update append = [added, now](const QByteArray& current) -> std::optional<QByteArray> {
            Decoded decoded;
            try {
                decoded = decode(current);
            } catch (const AppError&) {
                // Not a list at all: nothing in it can be delivered any more; start afresh.
            }
            json::Array out;
            for (const WindowMessage& m : decoded.messages)
                if (m.timestamp >= now - kMaxAgeMs) out.emplace_back(m.toJson());
            out.emplace_back(added);
            return json::writeUtf8(out);
        };
        co_await windowfiles::updateLocked(path, std::move(append));
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("Failed to broadcast: ") + e.message());
    }
}

void WindowMessageBus::resetForTesting() {
    timer_.stop();
    listening_ = 0;
    polling_ = false;
    lastSeen_ = 0;
    deliveredAtLastSeen_.clear();
    listeners_.clear();
}

}  // namespace skerrow
