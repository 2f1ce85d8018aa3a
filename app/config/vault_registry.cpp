#include "config/vault_registry.h"

#include "config/settings_service.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("VaultRegistry");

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
#if defined(Q_OS_WIN)
    // As the sync identity decides: only there do two spellings in case name one folder.
    key = key.toLower();
#endif
    return key;
}

VaultRegistry::Record VaultRegistry::parse(const json::Object& section) {
    Record r;
    if (const json::Value* recents = section.if_contains("recents"); recents && recents->is_array()) {
        for (const json::Value& v : recents->get_array())
            if (v.is_string()) r.recents << json::toQString(v.get_string());
    }
    if (const json::Value* last = section.if_contains("lastUsed"); last && last->is_string())
        r.lastUsed = json::toQString(last->get_string());
    return r;
}

VaultRegistry::Record VaultRegistry::read() const {
    try {
        return parse(settings_.loadVaultRegistry());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("read"), e);
        return {};
    }
}

QCoro::Task<void> VaultRegistry::change(std::function<std::optional<Record>(const Record& now)> edit) {
    // Decided inside the settings' save queue on what the section holds then: the exclusion
    // belongs to the owner of the file, so a change cut off with it holds nothing of anyone else's.
    // Named, not a temporary of the co_await: the compiler frees such a closure twice.
    SettingsService::RegistryEdit onSection = [edit = std::move(edit)](const json::Object& now) -> std::optional<json::Object> {
        const std::optional<Record> r = edit(parse(now));
        if (!r) return std::nullopt;
        json::Object section;
        json::Array list;
        for (const QString& p : r->recents) list.emplace_back(json::str(p));
        section["recents"] = std::move(list);
        if (r->lastUsed && !r->lastUsed->isEmpty()) section["lastUsed"] = json::str(*r->lastUsed);
        if (const json::Value* b = now.if_contains("bookmarks"); b && b->is_object()) section["bookmarks"] = *b;
        return section;
    };
    co_await settings_.editVaultRegistry(std::move(onSection));
}

QStringList VaultRegistry::withFront(const QStringList& stored, const QString& path) {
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
    std::function<std::optional<Record>(const Record&)> front = [normal = *normal](const Record& r) {
        return Record{withFront(r.recents, normal), r.lastUsed};
    };
    co_await change(std::move(front));
    log::info(kTag, QStringLiteral("addRecent -> ") + *normal);
}

QCoro::Task<void> VaultRegistry::setLastUsed(QString path) {
    const std::optional<QString> normal = normalizePath(path);
    if (!normal) {
        log::info(kTag, QStringLiteral("setLastUsed ignored (missing): ") + path);
        co_return;
    }
    std::function<std::optional<Record>(const Record&)> front = [normal = *normal](const Record& r) {
        return Record{withFront(r.recents, normal), normal};
    };
    co_await change(std::move(front));
    log::info(kTag, QStringLiteral("lastUsed -> ") + *normal);
}

QCoro::Task<void> VaultRegistry::removeRecent(QString path) {
    const QString key = comparisonKey(path);
    std::function<std::optional<Record>(const Record&)> without = [key](const Record& r) {
        Record kept;
        for (const QString& p : r.recents)
            if (comparisonKey(p) != key) kept.recents << p;
        if (r.lastUsed && comparisonKey(*r.lastUsed) != key) kept.lastUsed = r.lastUsed;
        return kept;
    };
    co_await change(std::move(without));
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
        // A change may have landed since the read above: decided again on what is stored
        // then, so a vault added in between is kept.
        std::function<std::optional<Record>(const Record&)> dropMissing = [&out](const Record& now) -> std::optional<Record> {
            out = existing(now.recents);
            if ((out.isEmpty() && !now.recents.isEmpty()) || sameList(out, now.recents)) return std::nullopt;
            log::info(kTag,
                      QStringLiteral("listRecent: rewriting (%1 -> %2 items)").arg(now.recents.size()).arg(out.size()));
            return Record{out, now.lastUsed};
        };
        co_await change(std::move(dropMissing));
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
