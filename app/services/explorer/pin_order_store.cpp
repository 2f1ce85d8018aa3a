#include "services/explorer/pin_order_store.h"

#include "utils/async_lock.h"
#include "utils/atomic_file.h"
#include "utils/json.h"
#include "utils/json_quote.h"
#include "utils/log.h"

#include <QDir>
#include <QHash>

#include <cmath>
#include <memory>

namespace skerrow::explorer {

namespace {

const QString kTag = QStringLiteral("PinOrder");

// One per file, shared by every store of that file: the queue and the newest text.
struct SaveSlot {
    AsyncMutex mutex;
    quint64 queued = 0;   // saves asked for
    quint64 written = 0;  // the newest save whose text is on disk
    QByteArray latest;
};

std::shared_ptr<SaveSlot> slotFor(const QString& path) {
    static QHash<QString, std::shared_ptr<SaveSlot>> byPath;
    auto& slot = byPath[path];
    if (!slot) slot = std::make_shared<SaveSlot>();
    return slot;
}

}  // namespace

void PinOrderStore::setVaultDir(std::optional<QString> vaultDir) { vaultDir_ = std::move(vaultDir); }

std::optional<QString> PinOrderStore::file() const {
    if (!vaultDir_) return std::nullopt;
    return QDir(*vaultDir_).filePath(kFileName);
}

void PinOrderStore::load() {
    order_.clear();
    const auto path = file();
    if (!path) return;
    try {
        const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(*path);
        if (!bytes) return;
        const json::Value value = json::parseUtf8(*bytes);
        const json::Object& object = json::asObject(value, "pin_order.json");
        OrderedMap<qint64> read;
        for (const auto& member : object) {
            const json::Value& v = member.value();
            if (!json::isNumber(v)) return;  // the whole order is dropped
            double number = v.is_double() ? v.get_double() : 0;
            qint64 whole = 0;
            if (v.is_int64()) whole = v.get_int64();
            else if (v.is_uint64()) whole = qint64(v.get_uint64());
            else if (std::isfinite(number) && std::abs(number) < 9.2e18) whole = qint64(std::trunc(number));
            else return;
            read.insert(json::toQString(member.key()), whole);
        }
        order_ = std::move(read);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Reading the pin order"), e);
    }
}

QByteArray PinOrderStore::encode() const {
    if (order_.isEmpty()) return QByteArrayLiteral("{}");
    std::string out = "{";
    bool first = true;
    for (const auto& [path, number] : order_) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        json::appendQuoted(out, path.toStdString());
        out += ": ";
        out += std::to_string(number);
    }
    out += "\n}";
    return QByteArray::fromStdString(out);
}

QCoro::Task<void> PinOrderStore::save() {
    const auto target = file();
    if (!target) co_return;
    const QString path = *target;
    auto saveSlot = slotFor(path);
    const quint64 mine = ++saveSlot->queued;
    saveSlot->latest = encode();
    auto guard = co_await saveSlot->mutex.lock();
    if (saveSlot->written >= mine) co_return;  // a newer order was written meanwhile
    const quint64 revision = saveSlot->queued;
    const QByteArray data = saveSlot->latest;
    try {
        co_await fileio::writeAtomic(path, data);
        saveSlot->written = revision;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Saving the pin order"), e);
    }
}

std::optional<QString> PinOrderStore::keyOf(const NoteId& id) const {
    if (!vaultDir_ || id.isEmpty()) return std::nullopt;
    return *vaultDir_ + QStringLiteral("/notes/") + id.toString() + QStringLiteral(".md.enc");
}

std::optional<qint64> PinOrderStore::number(const NoteId& id) const {
    const std::optional<QString> key = keyOf(id);
    return key ? number(*key) : std::nullopt;
}

bool PinOrderStore::setPinned(const NoteId& id, bool pinned) {
    const std::optional<QString> key = keyOf(id);
    return key && setPinned(*key, pinned);
}

std::optional<qint64> PinOrderStore::number(const QString& path) const {
    if (const qint64* n = order_.find(path)) return *n;
    return std::nullopt;
}

qint64 PinOrderStore::nextIndex() const {
    if (order_.isEmpty()) return 0;
    qint64 largest = std::numeric_limits<qint64>::min();
    for (const auto& [path, number] : order_) largest = std::max(largest, number);
    return largest + 1;
}

bool PinOrderStore::setPinned(const QString& path, bool pinned) {
    if (!pinned) return order_.remove(path);
    if (order_.contains(path)) return false;
    order_.insert(path, nextIndex());
    return true;
}

}  // namespace skerrow::explorer
