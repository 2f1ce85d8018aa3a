#include "config/vault_registry.h"

#include "config/settings_service.h"
#include "utils/async_lock.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("VaultRegistry");

AsyncMutex& registryLock() {
    static AsyncMutex lock;
    return lock;
}

}  // namespace

VaultRegistry::VaultRegistry(SettingsService& settings) : settings_(settings) {}
VaultRegistry::VaultRegistry() : settings_(SettingsService::instance()) {}

std::optional<QString> VaultRegistry::normalizePath(const QString& path) {
    if (path.trimmed().isEmpty()) return std::nullopt;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString resolved = QFileInfo(absolute).canonicalFilePath();
    if (resolved.isEmpty()) resolved = absolute;
    resolved = QDir::toNativeSeparators(QDir::cleanPath(resolved));
    if (!QFileInfo(resolved).isDir()) return std::nullopt;
    return resolved;
}

QString VaultRegistry::comparisonKey(const QString& path) {
    QString key = QDir::cleanPath(QDir::fromNativeSeparators(path));
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    key = key.toLower();
#endif
    return key;
}

VaultRegistry::Record VaultRegistry::read() const {
    Record r;
    try {
        const json::Object section = settings_.loadVaultRegistry();
        if (const json::Value* recents = section.if_contains("recents"); recents && recents->is_array()) {
            for (const json::Value& v : recents->get_array())
                if (v.is_string()) r.recents << json::toQString(v.get_string());
        }
        if (const json::Value* last = section.if_contains("lastUsed"); last && last->is_string())
            r.lastUsed = json::toQString(last->get_string());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("read"), e);
        r = {};
    }
    return r;
}

QCoro::Task<void> VaultRegistry::write(std::optional<QString> lastUsed, QStringList recents) {
    json::Object section;
    json::Array list;
    for (const QString& p : recents) list.emplace_back(json::str(p));
    section["recents"] = std::move(list);
    if (lastUsed && !lastUsed->isEmpty()) section["lastUsed"] = json::str(*lastUsed);
    try {
        const json::Object stored = settings_.loadVaultRegistry();
        if (const json::Value* b = stored.if_contains("bookmarks"); b && b->is_object()) section["bookmarks"] = *b;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("read bookmarks"), e);
    }
    co_await settings_.saveVaultRegistry(std::move(section));
}

QStringList VaultRegistry::withFront(const QStringList& stored, const QString& path) const {
    const QString key = comparisonKey(path);
    QStringList out{path};
    for (const QString& p : stored)
        if (comparisonKey(p) != key) out << p;
    while (out.size() > kMaxRecents) out.removeLast();
    return out;
}

QCoro::Task<void> VaultRegistry::addRecent(QString path) {
    const std::optional<QString> normal = normalizePath(path);
    if (!normal) {
        log::info(kTag, QStringLiteral("addRecent ignored (missing): ") + path);
        co_return;
    }
    auto guard = co_await registryLock().lock();
    const Record r = read();
    co_await write(r.lastUsed, withFront(r.recents, *normal));
    log::info(kTag, QStringLiteral("addRecent -> ") + *normal);
}

QCoro::Task<void> VaultRegistry::setLastUsed(QString path) {
    const std::optional<QString> normal = normalizePath(path);
    if (!normal) {
        log::info(kTag, QStringLiteral("setLastUsed ignored (missing): ") + path);
        co_return;
    }
    auto guard = co_await registryLock().lock();
    const Record r = read();
    co_await write(*normal, withFront(r.recents, *normal));
    log::info(kTag, QStringLiteral("lastUsed -> ") + *normal);
}

QCoro::Task<void> VaultRegistry::removeRecent(QString path) {
    auto guard = co_await registryLock().lock();
    Record r = read();
    const QString key = comparisonKey(path);
    QStringList kept;
    for (const QString& p : r.recents)
        if (comparisonKey(p) != key) kept << p;
    if (r.lastUsed && comparisonKey(*r.lastUsed) == key) r.lastUsed.reset();
    co_await write(r.lastUsed, kept);
    log::info(kTag, QStringLiteral("removeRecent -> ") + path);
}

QStringList VaultRegistry::existing(const QStringList& stored) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : stored) {
        const std::optional<QString> normal = normalizePath(p);
        if (!normal) continue;
        const QString key = comparisonKey(*normal);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out << *normal;
        if (out.size() >= kMaxRecents) break;
    }
    return out;
}

bool VaultRegistry::sameList(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (comparisonKey(a[i]) != comparisonKey(b[i])) return false;
    return true;
}

QCoro::Task<QStringList> VaultRegistry::listRecent() {
    const Record r = read();
    QStringList out = existing(r.recents);
    if (out.isEmpty() && !r.recents.isEmpty()) {
        log::info(kTag, QStringLiteral("listRecent: all %1 paths inaccessible, skip rewrite").arg(r.recents.size()));
        co_return out;
    }
    if (sameList(out, r.recents)) co_return out;
    try {
        // A locked write may have landed since the read above: decide again on what is
        // stored now, so a vault added in between is kept.
        auto guard = co_await registryLock().lock();
        const Record now = read();
        out = existing(now.recents);
        if (out.isEmpty() && !now.recents.isEmpty()) co_return out;
        if (!sameList(out, now.recents)) {
            log::info(kTag,
                      QStringLiteral("listRecent: rewriting (%1 -> %2 items)").arg(now.recents.size()).arg(out.size()));
            co_await write(now.lastUsed, out);
        }
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("listRecent rewrite failed: ") + errorText(e));
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> VaultRegistry::getLastUsed() {
    const Record r = read();
    if (r.lastUsed && !r.lastUsed->isEmpty())
        if (std::optional<QString> normal = normalizePath(*r.lastUsed)) co_return normal;
    const QStringList recents = co_await listRecent();
    if (recents.isEmpty()) co_return std::nullopt;
    co_return recents.first();
}

QCoro::Task<std::optional<QString>> VaultRegistry::lastUsedOrNull() {
    std::optional<QString> last = co_await getLastUsed();
    if (last) co_return last;
    const QStringList recents = co_await listRecent();
    if (recents.isEmpty()) co_return std::nullopt;
    co_return recents.first();
}

}  // namespace skerrow
