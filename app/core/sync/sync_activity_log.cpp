#include "core/sync/sync_activity_log.h"

#include "core/sync/sync_state_file.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncActivity");

constexpr SyncActivityType kTypes[] = {
    SyncActivityType::upload, SyncActivityType::download, SyncActivityType::merge, SyncActivityType::conflict,
    SyncActivityType::remove, SyncActivityType::error,    SyncActivityType::info,  SyncActivityType::syncComplete};

void checkEntries(const json::Array& items) {
    for (const json::Value& v : items)
        if (v.is_object()) SyncActivityEntry::fromJson(v.as_object());
}

QCoro::Task<void> appendToFile(const QString& file, const QList<SyncActivityEntry>& batch) {
    syncstate::ArrayEdit edit;
    edit.check = checkEntries;
    edit.change = [&batch](json::Array items) -> std::optional<json::Array> {
        for (const SyncActivityEntry& e : batch) items.push_back(e.toJson());
        if (items.size() > std::size_t(SyncActivityLog::kKept))
            items.erase(items.begin(), items.begin() + std::ptrdiff_t(items.size() - SyncActivityLog::kKept));
        return items;
    };
    edit.onSetAside = [](QString aside) {
        log::error(kTag, QStringLiteral("unreadable activity log set aside as ") + aside);
    };
    try {
        co_await syncstate::editArrayFile(file, std::move(edit));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("writing the activity log failed: ") + errorText(e));
    }
}

}  // namespace

struct SyncActivityLog::Pending {
    QList<SyncActivityEntry> entries;
    std::optional<Completion<void>> writing;  // while a batch is being written
};

// Entries added while one batch is written go together in the next: a round that moves
// thousands of files writes the file a few times, not once per line. It holds what it writes,
// so it outlives the log safely.
QCoro::Task<void> SyncActivityLog::writeBatches(QString file, std::shared_ptr<Pending> pending) {
    while (!pending->entries.isEmpty()) {
        const QList<SyncActivityEntry> batch = std::exchange(pending->entries, {});
        co_await appendToFile(file, batch);
    }
    Completion<void> done = *pending->writing;
    pending->writing.reset();
    done.complete();
}

QString syncActivityTypeName(SyncActivityType type) {
    switch (type) {
        case SyncActivityType::upload:
            return QStringLiteral("upload");
        case SyncActivityType::download:
            return QStringLiteral("download");
        case SyncActivityType::merge:
            return QStringLiteral("merge");
        case SyncActivityType::conflict:
            return QStringLiteral("conflict");
        case SyncActivityType::remove:
            return QStringLiteral("delete");
        case SyncActivityType::error:
            return QStringLiteral("error");
        case SyncActivityType::info:
            return QStringLiteral("info");
        case SyncActivityType::syncComplete:
            return QStringLiteral("syncComplete");
    }
    return QStringLiteral("info");
}

std::optional<SyncActivityType> syncActivityTypeFromName(const QString& name) {
    for (SyncActivityType t : kTypes)
        if (syncActivityTypeName(t) == name) return t;
    return std::nullopt;
}

SyncActivityType classifySyncMessage(const QString& message) {
    if (message.startsWith(QStringLiteral("↑"))) return SyncActivityType::upload;
    if (message.startsWith(QStringLiteral("↓"))) return SyncActivityType::download;
    if (message.startsWith(QStringLiteral("🔀"))) return SyncActivityType::merge;
    if (message.startsWith(QStringLiteral("⚠"))) return SyncActivityType::conflict;
    if (message.startsWith(QStringLiteral("🗑"))) return SyncActivityType::remove;
    // The English completion line says so at its start; the Chinese one anywhere.
    if (message.contains(QStringLiteral("同步完成")) || message.startsWith(QLatin1String("Sync complete")))
        return SyncActivityType::syncComplete;
    return SyncActivityType::info;
}

json::Object SyncActivityEntry::toJson() const {
    json::Object o;
    o["ts"] = at.toMSecsSinceEpoch();
    o["type"] = json::str(syncActivityTypeName(type));
    o["msg"] = json::str(msg);
    if (path) o["path"] = json::str(*path);
    return o;
}

SyncActivityEntry SyncActivityEntry::fromJson(const json::Object& o) {
    SyncActivityEntry e;
    e.at = QDateTime::fromMSecsSinceEpoch(json::optIntTruncating(o, "ts").value_or(0));
    if (const std::optional<QString> name = json::optString(o, "type"))
        e.type = syncActivityTypeFromName(*name).value_or(SyncActivityType::info);
    e.msg = json::optString(o, "msg").value_or(QString());
    e.path = json::optString(o, "path");
    return e;
}

SyncActivityLog::SyncActivityLog(QString vaultDir)
    : vaultDir_(std::move(vaultDir)), pending_(std::make_shared<Pending>()) {}

SyncActivityLog::~SyncActivityLog() = default;

QString SyncActivityLog::filePath() const {
    return vaultDir_.isEmpty() ? QString() : vaultDir_ + QStringLiteral("/.sync/activity.json");
}

void SyncActivityLog::load() {
    if (vaultDir_.isEmpty() || !QFileInfo::exists(filePath())) return;
    entries_.clear();
    const std::optional<json::Array> items = syncstate::readArrayFile(filePath(), checkEntries);
    if (!items) return;
    for (const json::Value& v : *items)
        if (v.is_object()) entries_.append(SyncActivityEntry::fromJson(v.as_object()));
    while (entries_.size() > kKept) entries_.removeFirst();
}

void SyncActivityLog::add(SyncActivityEntry entry) {
    entries_.append(entry);
    while (entries_.size() > kKept) entries_.removeFirst();
    if (vaultDir_.isEmpty()) return;
    pending_->entries.append(std::move(entry));
    if (pending_->writing) return;
    pending_->writing.emplace();
    writeBatches(filePath(), pending_);
}

void SyncActivityLog::addLine(const QString& message, bool isError) {
    add({QDateTime::currentDateTime(), isError ? SyncActivityType::error : classifySyncMessage(message), message, {}});
}

QCoro::Task<void> SyncActivityLog::flush() {
    if (pending_->writing) {
        const Completion<void> done = *pending_->writing;
        co_await done;
    }
}

}  // namespace skerrow
