#include "core/unlock_throttle.h"

#include "platform/app_paths.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/json.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <limits>

namespace skerrow {

UnlockThrottle& UnlockThrottle::instance() {
    static UnlockThrottle throttle;
    return throttle;
}

QString UnlockThrottle::hashPath(const QString& path) {
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
#if defined(Q_OS_WIN)
    // Only there do two spellings that differ in case name one folder.
    normalized = normalized.toLower();
#endif
    return sha256HexOfText(normalized);
}

QString UnlockThrottle::file() { return AppPaths::appDataDir() + QStringLiteral("/unlock_throttle.json"); }

UnlockThrottle::VaultRecord* UnlockThrottle::find(const QString& hash) {
    for (auto& [key, record] : records_)
        if (key == hash) return &record;
    return nullptr;
}

void UnlockThrottle::ensureLoaded() {
    if (loaded_) return;
    // Set first: a damaged file is not read again in this process.
    loaded_ = true;
    records_.clear();
    try {
        const QString path = file();
        if (!QFileInfo::exists(path)) return;
        const json::Value root = json::parseUtf8(fileio::readAll(path));
        const json::Object& members = json::asObject(root, "unlock throttle");
        std::vector<std::pair<QString, VaultRecord>> loaded;
        loaded.reserve(members.size());
        for (const auto& member : members) {
            const json::Object& o = json::asObject(member.value(), "vault record");
            VaultRecord record;
            record.failCount = json::optIntTruncating(o, "failCount").value_or(0);
            record.lastFailMs = json::optIntTruncating(o, "lastFailMs").value_or(0);
            loaded.emplace_back(json::toQString(member.key()), record);
        }
        records_ = std::move(loaded);
    } catch (const std::exception&) {
        // Any damage forgets every count; the next attempt rewrites the file.
        records_.clear();
    }
}

void UnlockThrottle::save() const {
    json::Object root;
    for (const auto& [key, record] : records_) {
        json::Object o;
        o["failCount"] = record.failCount;
        o["lastFailMs"] = record.lastFailMs;
        root[json::str(key)] = std::move(o);
    }
    try {
        fileio::writeAtomicSync(file(), json::writeUtf8(root));
    } catch (const std::exception&) {
        // The counts stay in memory for the rest of the process.
    }
}

ThrottleState UnlockThrottle::buildState(const VaultRecord& record) {
    ThrottleState state;
    state.failCount = record.failCount;
    qint64 wait = 0;
    if (record.failCount >= kLongWaitFails)
        wait = kLongWaitMs;
    else if (record.failCount >= kShortWaitFails)
        wait = kShortWaitMs;
    if (wait == 0 || record.lastFailMs <= 0) return state;
    const qint64 elapsed = Clock::current().nowMs() - record.lastFailMs;
    // A wall clock set back before the last failure must not stretch the wait.
    state.remainingMs = elapsed <= 0 ? wait : std::max<qint64>(0, wait - elapsed);
    return state;
}

ThrottleState UnlockThrottle::getState(const QString& key) {
    ensureLoaded();
    const VaultRecord* record = find(hashPath(key));
    return record ? buildState(*record) : ThrottleState{};
}

ThrottleState UnlockThrottle::recordFail(const QString& key) {
    ensureLoaded();
    const QString hash = hashPath(key);
    VaultRecord* record = find(hash);
    if (!record) {
        records_.emplace_back(hash, VaultRecord{});
        record = &records_.back().second;
    }
    if (record->failCount < std::numeric_limits<qint64>::max()) ++record->failCount;
    record->lastFailMs = Clock::current().nowMs();
    const ThrottleState state = buildState(*record);
    save();
    return state;
}

void UnlockThrottle::recordSuccess(const QString& key) {
    ensureLoaded();
    const QString hash = hashPath(key);
    std::erase_if(records_, [&](const auto& entry) { return entry.first == hash; });
    save();
}

void UnlockThrottle::resetForTests() {
    records_.clear();
    loaded_ = false;
}

}  // namespace skerrow
