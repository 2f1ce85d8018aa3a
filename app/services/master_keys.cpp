#include "services/master_keys.h"

#include "services/enc_store_internal.h"

namespace skerrow::encstore {

crypto::SecretKey MasterKeys::noteDek(const IndexRecord& record, const QString& missingMkMessage) const {
    if (!master) throw vaultNotUnlocked();
    const json::Object* mk = record.wrap("mk");
    if (!mk) throw StateError(missingMkMessage);
    const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(*mk);
    // During a password change a record may still be wrapped under the other master key.
    for (const crypto::SecretKey* key : candidates())
        if (std::optional<crypto::SecretKey> dek = crypto::tryUnwrapDek(*key, wrapped)) return std::move(*dek);
    return crypto::unwrapDek(*master, wrapped);  // raises the cipher's own error
}

}  // namespace skerrow::encstore
