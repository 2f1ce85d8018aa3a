#include "services/process/window_registry.h"

#include "services/process/window_shared_files.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("WindowRegistry");
const QString kFileName = QStringLiteral("window_registry.json");

struct Decoded {
    WindowRegistry::Map map;
    bool damaged = false;  // not a JSON object at all
    int dropped = 0;       // entries whose value is not an integer
};

Decoded decode(const QByteArray& bytes) {
    Decoded out;
    if (bytes.trimmed().isEmpty()) return out;
    json::Value value;
    try {
        value = json::parseUtf8(bytes);
    } catch (const AppError&) {
        out.damaged = true;
        return out;
    }
    if (!value.is_object()) {
        out.damaged = true;
        return out;
    }
    for (const auto& member : value.get_object()) {
        if (std::optional<std::int64_t> id = json::integerValue(member.value()))
            out.map.insert(json::toQString(member.key()), *id);
        else
            ++out.dropped;
    }
    return out;
}

QByteArray encode(const WindowRegistry::Map& map) {
    QStringList ids = map.keys();
    std::sort(ids.begin(), ids.end());
    json::Object o;
    for (const QString& id : ids) o[json::str(id)] = std::int64_t(map.value(id));
    return json::writeUtf8(o);
}

}  // namespace

WindowRegistry& WindowRegistry::instance() {
    static WindowRegistry registry;
    return registry;
}

QString WindowRegistry::filePath() { return windowfiles::resolve(kFileName, QByteArrayLiteral("{}")); }

WindowRegistry::Map WindowRegistry::read() {
    try {
        const Decoded decoded = decode(fileio::readAll(filePath()));
        if (decoded.damaged) log::error(kTag, QStringLiteral("Failed to read registry: not a JSON object"));
        return decoded.map;
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("Failed to read registry: ") + e.message());
        return {};
    }
}

QCoro::Task<void> WindowRegistry::change(std::function<void(Map&)> edit) {
    try {
        const QString path = filePath();
        windowfiles::Update update = [edit, path](const QByteArray& current) -> std::optional<QByteArray> {
            Decoded decoded = decode(current);
            // The damaged text stays readable beside the registry instead of being lost.
            if (decoded.damaged) fileio::writeAtomicSync(path + QStringLiteral(".damaged"), current);
            const Map before = decoded.map;
            edit(decoded.map);
            if (decoded.map == before && !decoded.damaged && decoded.dropped == 0) return std::nullopt;
            return encode(decoded.map);
        };
        co_await windowfiles::updateLocked(path, std::move(update));
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("Failed to write registry: ") + e.message());
    }
}

QCoro::Task<void> WindowRegistry::registerNote(QString noteId, qint64 windowId) {
    std::function<void(Map&)> edit = [noteId, windowId](Map& map) { map.insert(noteId, windowId); };
    co_await change(std::move(edit));
}

QCoro::Task<void> WindowRegistry::unregisterNote(QString noteId) {
    std::function<void(Map&)> edit = [noteId](Map& map) { map.remove(noteId); };
    co_await change(std::move(edit));
}

QCoro::Task<std::optional<qint64>> WindowRegistry::findNoteWindow(QString noteId) {
    const Map map = read();
    if (auto it = map.constFind(noteId); it != map.constEnd()) co_return *it;
    co_return std::nullopt;
}

QCoro::Task<QStringList> WindowRegistry::getWindowNotes(qint64 windowId) {
    const Map map = read();
    QStringList ids;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value() == windowId) ids << it.key();
    std::sort(ids.begin(), ids.end());
    co_return ids;
}

QCoro::Task<void> WindowRegistry::cleanupWindow(qint64 windowId) {
    std::function<void(Map&)> edit = [windowId](Map& map) {
        map.removeIf([windowId](auto it) { return it.value() == windowId; });
    };
    co_await change(std::move(edit));
}

QCoro::Task<void> WindowRegistry::cleanupStaleEntries(QList<qint64> liveWindowIds) {
    std::function<void(Map&)> edit = [liveWindowIds](Map& map) {
        map.removeIf([&liveWindowIds](auto it) { return it.value() != 0 && !liveWindowIds.contains(it.value()); });
    };
    co_await change(std::move(edit));
}

}  // namespace skerrow
