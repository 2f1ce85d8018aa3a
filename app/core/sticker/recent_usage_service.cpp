#include "core/sticker/recent_usage_service.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("RecentUsageService");

}  // namespace

void RecentUsageService::init(const QString& vaultFolder) {
    file_ = QDir(vaultFolder).filePath(kFileName);
    cached_.clear();
    cachedTime_.reset();
    cachedSize_ = -1;
    ++binding_;
}

void RecentUsageService::dispose() {
    file_.clear();
    cached_.clear();
    cachedTime_.reset();
    cachedSize_ = -1;
    ++binding_;
}

QStringList RecentUsageService::parseUsage(const QByteArray& bytes, bool* failed) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        if (failed) *failed = true;
        throw AppError(error.errorString());
    }
    QStringList out;
    if (!doc.isArray()) return out;
    for (const QJsonValue& v : doc.array())
        if (v.isString()) out << v.toString();
    return out;
}

QStringList RecentUsageService::readIfChanged() {
    if (file_.isEmpty()) return {};
    try {
        QFileInfo info(file_);
        if (!info.exists()) {
            cached_.clear();
            cachedTime_.reset();
            cachedSize_ = 0;
            return {};
        }
        const QDateTime time = info.lastModified();
        const qint64 size = info.size();
        if (cachedTime_ && *cachedTime_ == time && cachedSize_ == size) return cached_;
        const QByteArray bytes = fileio::readAll(file_);
        QStringList list = parseUsage(bytes);
        cached_ = list;
        cachedTime_ = time;
        cachedSize_ = size;
        return list;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("read failed: ") + errorText(e));
        return cached_;
    }
}

QCoro::Task<QStringList> RecentUsageService::getRecent() {
    // One small file: its attributes, and its text only when they changed.
    co_return readIfChanged();
}

QCoro::Task<bool> RecentUsageService::recordUsage(QString resourceId) {
    if (file_.isEmpty() || resourceId.isEmpty()) co_return false;
    AsyncMutex::Guard guard = co_await writes_.lock();
    if (file_.isEmpty()) co_return false;
    const quint64 binding = binding_;
    const QString path = file_;
    QStringList list = readIfChanged();
    list.removeOne(resourceId);
    list.prepend(resourceId);
    while (list.size() > kMaxEntries) list.removeLast();
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
    std::exception_ptr failure;
    try {
        co_await fileio::writeAtomic(path, bytes, fileio::tmpSibling(path));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log::info(kTag, QStringLiteral("write failed: ") + errorText(failure));
        co_return false;
    }
    if (binding != binding_) co_return true;  // written, but the service moved to another vault
    const QFileInfo info(path);
    cached_ = list;
    cachedTime_ = info.lastModified();
    cachedSize_ = info.size();
    co_return true;
}

int RecentUsageService::recentHitsInPack(const StickerPack& pack, const QStringList& recentIds) {
    if (recentIds.isEmpty() || pack.items.isEmpty()) return 0;
    const QSet<QString> recent(recentIds.begin(), recentIds.end());
    int hits = 0;
    for (const StickerSpec& s : pack.items) hits += recent.contains(s.id) ? 1 : 0;
    return hits;
}

}  // namespace skerrow
