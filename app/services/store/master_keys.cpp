#include "services/store/master_keys.h"

#include "services/store/enc_store_internal.h"

namespace skerrow::encstore {

crypto::SecretKey MasterKeys::noteDek(const IndexRecord& record, const QString& missingMkMessage) const {
    if (!master) throw vaultNotUnlocked();
    const std::optional<json::Object> mk = record.wrap("mk");
    if (!mk) throw StateError(ErrorCode::damaged, missingMkMessage);
    const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(*mk);
    // During a password change a record may still be wrapped under the other master key.
    if (auto opened = unwrapWithAnyKey(wrapped, candidates())) return std::move(opened->first);
    return crypto::unwrapDek(*master, wrapped);  // raises the cipher's own error
}

std::optional<std::pair<crypto::SecretKey, int>> unwrapWithAnyKey(const crypto::Wrapped& wrapped,
                                                                  const std::vector<const crypto::SecretKey*>& keys) {
    for (int i = 0; i < int(keys.size()); ++i)
        if (std::optional<crypto::SecretKey> key = crypto::tryUnwrapDek(*keys[size_t(i)], wrapped))
            return std::make_pair(std::move(*key), i);
    return std::nullopt;
}

}  // namespace skerrow::encstore
