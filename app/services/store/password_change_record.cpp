#include "services/store/password_change_record.h"

#include "services/store/enc_store_internal.h"
#include "utils/log.h"

namespace skerrow::encstore {

namespace {

const json::Object& requiredObject(const json::Object& o, std::string_view key) {
    const json::Object* v = json::optObject(o, key);
    if (!v)
        throw TypeError(
            QStringLiteral("Missing object member \"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return *v;
}

}  // namespace

json::Object makeChangeRecord(const crypto::MkKdfParams& oldParams, const crypto::MkKdfParams& newParams,
                              const crypto::SecretKey& oldKey, const crypto::SecretKey& newKey) {
    json::Object o;
    o.emplace("version", 1);
    o.emplace("stage", json::str(kStagePrepared));
    o.emplace("old", oldParams.toJson());
    o.emplace("new", newParams.toJson());
    o.emplace("new_mk_under_old", crypto::wrapDek(oldKey, newKey.bytes()).toJson());
    o.emplace("old_mk_under_new", crypto::wrapDek(newKey, oldKey.bytes()).toJson());
    return o;
}

std::optional<ChangeRecord> readChangeRecord(const QString& path) {
    if (!fileExists(path)) return std::nullopt;
    try {
        ChangeRecord r;
        r.raw = json::parseObject(readText(path));
        r.oldParams = crypto::MkKdfParams::fromJson(requiredObject(r.raw, "old"));
        r.newParams = crypto::MkKdfParams::fromJson(requiredObject(r.raw, "new"));
        r.newUnderOld = crypto::Wrapped::fromJson(requiredObject(r.raw, "new_mk_under_old"));
        r.oldUnderNew = crypto::Wrapped::fromJson(requiredObject(r.raw, "old_mk_under_new"));
        r.stage = json::stringOr(r.raw, "stage", QString());
        return r;
    } catch (const std::exception& e) {
        log::error(kLogRepo, QStringLiteral("Password change record unreadable, ignored: ") + errorText(e));
        return std::nullopt;
    }
}

std::optional<ChangeKeys> matchChangeRecord(const ChangeRecord& r, const crypto::SecretKey& key) {
    if (std::optional<crypto::SecretKey> newKey = crypto::tryUnwrapDek(key, r.newUnderOld))
        return ChangeKeys{key, std::move(*newKey)};
    if (std::optional<crypto::SecretKey> oldKey = crypto::tryUnwrapDek(key, r.oldUnderNew))
        return ChangeKeys{std::move(*oldKey), key};
    return std::nullopt;
}

bool sameParams(const crypto::MkKdfParams& a, const crypto::MkKdfParams& b) {
    return a.salt == b.salt && a.iter == b.iter;
}

std::vector<crypto::MkKdfParams> otherParams(const ChangeRecord& r, const crypto::MkKdfParams& tried) {
    std::vector<crypto::MkKdfParams> out;
    if (!sameParams(r.oldParams, tried)) out.push_back(r.oldParams);
    if (!sameParams(r.newParams, tried) && !sameParams(r.newParams, r.oldParams)) out.push_back(r.newParams);
    return out;
}

}  // namespace skerrow::encstore
