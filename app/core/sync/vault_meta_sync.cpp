#include "core/sync/vault_meta_sync.h"

#include "config/s.h"
#include "core/sync/friendly_error.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace skerrow {

namespace {

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

// A member that is missing or not a number reads as 0; a number no integer holds as 0 too, but
// a record from the server holding one is refused first (numbersFit).
std::int64_t numberOr0(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    if (!v) return 0;
    return json::checkedInteger(*v).value_or(0);
}

bool numbersFit(const json::Object& o) {
    for (const char* key : {"updated", "title_updated"}) {
        const json::Value* v = o.if_contains(key);
        if (v && json::isNumber(*v) && !json::checkedInteger(*v)) return false;
    }
    return true;
}

// The server's records that can be merged: objects whose times an integer holds.
json::Array acceptable(const json::Array& remote) {
    json::Array out;
    for (const json::Value& v : remote)
        if (v.is_object() && numbersFit(v.get_object())) out.push_back(v);
    return out;
}

// The record's id; none when it has no non-empty text id (a non-text id is a TypeError).
std::optional<QString> idOf(const json::Object& o) {
    const std::optional<QString> id = json::optString(o, "id");
    if (!id || id->isEmpty()) return std::nullopt;
    return id;
}

struct Keyed {
    QStringList order;
    QHash<QString, json::Object> byId;
};

Keyed keyById(const json::Array& list) {
    Keyed k;
    for (const json::Value& v : list) {
        if (!v.is_object()) continue;
        const json::Object& o = v.get_object();
        const std::optional<QString> id = idOf(o);
        if (!id) continue;
        if (!k.byId.contains(*id)) k.order.append(*id);
        k.byId.insert(*id, o);
    }
    return k;
}

QString textOf(const json::Value* v) {
    if (!v || v->is_null()) return QStringLiteral("null");
    if (v->is_string()) return json::toQString(v->as_string());
    return json::write(*v);
}

QString joined(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    if (!v || !v->is_array()) return QString();
    QStringList parts;
    for (const json::Value& e : v->as_array()) parts << textOf(&e);
    return parts.join(u',');
}

QSet<QString> signatures(const json::Array& list) {
    QSet<QString> set;
    for (const json::Value& v : list)
        if (v.is_object()) set.insert(vaultmeta::recordSignature(v.get_object()));
    return set;
}

}  // namespace

namespace vaultmeta {

void mergeTitleField(json::Object& target, const json::Object& local, const json::Object& remote) {
    const std::int64_t lt = numberOr0(local, "title_updated");
    const std::int64_t rt = numberOr0(remote, "title_updated");
    if (lt == rt) return;  // both unknown, or changed at the same moment
    const json::Object& from = rt < lt ? local : remote;
    // Copied before they are written: from may be the target itself.
    const json::Value* title = from.if_contains("title");
    const json::Value titleCopy = title ? *title : json::Value();
    const json::Value* when = from.if_contains("title_updated");
    const json::Value whenCopy = when ? *when : json::Value();
    if (title) target["title"] = titleCopy;
    if (when)
        target["title_updated"] = whenCopy;
    else
        target.erase("title_updated");
}

void mergeWraps(json::Object& target, const json::Object& source) {
    const json::Value* from = source.if_contains("wraps");
    if (!from || !from->is_object()) return;
    json::Value* into = target.if_contains("wraps");
    if (!into || !into->is_object()) {
        target["wraps"] = from->as_object();
        return;
    }
    const bool hasNp = json::isTrue(target, "has_np");
    json::Object& wraps = into->as_object();
    for (const auto& [name, wrap] : from->as_object()) {
        if (wraps.contains(name)) continue;
        if (name == "np" && !hasNp) continue;
        wraps[name] = wrap;
    }
}

QString recordSignature(const json::Object& record) {
    QStringList wrapNames;
    if (const json::Value* w = record.if_contains("wraps"); w && w->is_object())
        for (const auto& [name, wrap] : w->as_object()) wrapNames << json::toQString(name);
    std::sort(wrapNames.begin(), wrapNames.end());
    return QStringList{textOf(record.if_contains("id")), textOf(record.if_contains("updated")), wrapNames.join(u','),
                       joined(record, "tags"), joined(record, "aliases")}
        .join(u':');
}

json::Array mergeItems(json::Array local, const json::Array& remoteItems) {
    const json::Array remote = acceptable(remoteItems);
    if (remote.empty()) return local;
    if (local.empty()) return remote;
    Keyed merged = keyById(local);
    const Keyed theirs = keyById(remote);
    for (const QString& id : theirs.order) {
        const json::Object& r = theirs.byId[id];
        auto mine = merged.byId.find(id);
        if (mine == merged.byId.end()) {
            merged.order.append(id);
            merged.byId.insert(id, r);
        } else if (numberOr0(*mine, "updated") >= numberOr0(r, "updated")) {
            const json::Object l = *mine;
            mergeWraps(*mine, r);
            mergeTitleField(*mine, l, r);
        } else {
            json::Object c = r;
            mergeWraps(c, *mine);
            mergeTitleField(c, *mine, r);
            *mine = std::move(c);
        }
    }
    json::Array out;
    out.reserve(std::size_t(merged.order.size()));
    for (const QString& id : merged.order) out.push_back(merged.byId[id]);
    return out;
}

}  // namespace vaultmeta

VaultMetaSync::VaultMetaSync(Inputs inputs) : in_(std::move(inputs)) {}

QCoro::Task<VaultMetaSync::RemoteMeta> VaultMetaSync::readRemote() {
    RemoteMeta read;
    if (!in_.isEncrypted) co_return read;
    std::optional<QString> failure;
    try {
        read.text = co_await in_.client->readVaultMeta(in_.vaultId);
        read.reachable = true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure && in_.onLog) in_.onLog(l10n().sync_meta_read_failed(*failure));
    if (read.text && EncryptedIndexCodec::isPlainObject(*read.text)) throw RemoteNotSealed(QStringLiteral("vault_meta.enc"));
    co_return read;
}

QCoro::Task<void> VaultMetaSync::run() {
    if (!in_.isEncrypted) co_return;
    RemoteMeta read = co_await readRemote();
    co_await run(std::move(read));
}

QCoro::Task<void> VaultMetaSync::run(RemoteMeta read) {
    if (!in_.isEncrypted) co_return;
    // Checked here too: a caller may hand in a read of its own.
    if (read.text && EncryptedIndexCodec::isPlainObject(*read.text)) throw RemoteNotSealed(QStringLiteral("vault_meta.enc"));
    const json::Array local = in_.exportIndexItems();

    const bool reachable = read.reachable;
    bool present = false;
    json::Array remote;
    bool unreadable = false;  // a remote object that is there but does not open
    const std::optional<QString>& text = read.text;
    if (text && !text->trimmed().isEmpty()) {
        try {
            QString plain = text->trimmed();
            if (EncryptedIndexCodec::looksLikeSecretBoxJson(plain)) plain = co_await in_.codec.decryptTextAsync(plain);
            const json::Object object = json::parseObject(plain);
            json::Array items;
            if (const json::Array* list = json::optArray(object, "items"))
                for (const json::Value& v : *list) items.push_back(json::asObject(v, "vault metadata record"));
            remote = std::move(items);
            present = true;
        } catch (const std::exception& e) {
            if (in_.onLog) in_.onLog(l10n().sync_meta_read_failed(errorText(e)));
            unreadable = true;
        }
    }

    const json::Array merged = vaultmeta::mergeItems(local, remote);
    const QSet<QString> mergedSet = signatures(merged);
    const bool localChanged = signatures(local) != mergedSet;
    const bool remoteChanged = signatures(remote) != mergedSet;
    const int n = int(merged.size());

    if (localChanged) {
        try {
            co_await in_.mergeIndex(merged);
            if (in_.onLog) in_.onLog(l10n().sync_meta_local_updated(n));
        } catch (const std::exception& e) {
            if (in_.onError) in_.onError(l10n().sync_meta_local_write_failed(errorText(e)));
        }
    }

    if (!reachable || merged.empty() || (!remoteChanged && present)) co_return;
    try {
        json::Object document;
        document["version"] = 1;
        document["items"] = merged;
        // Sealed first: without a key nothing is set aside or written.
        const QString sealed = co_await in_.codec.encodeAsync(std::move(document));
        if (unreadable) {
            const bool kept = co_await keepUnreadableRemote();
            if (!kept) co_return;
        }
        co_await in_.client->writeVaultMeta(in_.vaultId, sealed);
        if (in_.onLog) in_.onLog(l10n().sync_meta_remote_updated(n));
    } catch (const std::exception& e) {
        if (in_.onError) in_.onError(l10n().sync_meta_upload_failed(errorText(e)));
    }
}

// The server's file itself is fetched and sent on: the text the store handed over is decoded,
// and bytes that are not UTF-8 would not survive it.
QCoro::Task<bool> VaultMetaSync::keepUnreadableRemote() {
    const QString name = QStringLiteral("vault_meta.enc.unreadable-") + QString::number(Clock::current().nowMs());
    const QString temp = in_.vaultDir + QStringLiteral("/.sync/") + name;
    bool kept = false;
    try {
        fileio::ensureDir(in_.vaultDir + QStringLiteral("/.sync"));
        co_await in_.client->downloadFileUpTo(in_.vaultId, QStringLiteral("vault_meta.enc"), temp, kMaxAsideBytes);
        co_await in_.client->uploadFile(in_.vaultId, name, temp);
        kept = true;
        if (in_.onLog) in_.onLog(l10n().sync_meta_set_aside(name));
    } catch (const std::exception& e) {
        if (in_.onError) in_.onError(l10n().sync_meta_upload_failed(errorText(e)));
    }
    QFile::remove(temp);
    co_return kept;
}

QCoro::Task<CloudPasswordCheck> checkCloudVaultPassword(std::shared_ptr<SyncClient> store,
                                                         std::shared_ptr<const SyncCrypto> crypto, QString vaultId,
                                                         QString mkJsonText, QString password) {
    SyncKeyPtr key;
    try {
        QCoro::Task<SyncKeyPtr> derived = crypto->keyFromMkJson(mkJsonText, password);
        key = co_await std::move(derived);
    } catch (const std::exception& e) {
        co_return CloudPasswordCheck{CloudPasswordCheck::unchecked, errorText(e)};
    }
    if (!key) co_return CloudPasswordCheck{CloudPasswordCheck::wrong, {}};
    std::optional<QString> sealed;
    try {
        // Read into memory: nothing of the check lands in the vault folder.
        QCoro::Task<std::optional<QString>> meta = store->readVaultMeta(vaultId);
        sealed = co_await std::move(meta);
        if (!sealed || sealed->trimmed().isEmpty()) {
            // No metadata yet: the remote index is sealed by the same key.
            QCoro::Task<RemoteIndexRead> read = store->readIndexJsonWithMeta(vaultId);
            const RemoteIndexRead index = co_await std::move(read);
            sealed = index.text;
        }
    } catch (const std::exception& e) {
        co_return CloudPasswordCheck{CloudPasswordCheck::unchecked, errorText(e)};
    }
    // Neither file: a vault nobody has synced into yet, nothing to check against.
    if (!sealed || sealed->trimmed().isEmpty()) co_return CloudPasswordCheck{CloudPasswordCheck::opens, {}};
    // A plain index in an encrypted vault proves nothing about the password.
    if (EncryptedIndexCodec::looksLikeSecretBoxJson(*sealed) && crypto->decryptText(*key, *sealed))
        co_return CloudPasswordCheck{CloudPasswordCheck::opens, {}};
    co_return CloudPasswordCheck{CloudPasswordCheck::wrong, {}};
}

}  // namespace skerrow
