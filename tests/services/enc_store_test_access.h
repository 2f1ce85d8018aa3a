#pragma once

// The one door of the store tests into EncryptedRepo's private parts.

#include "enc_store_fixture.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {

struct EncryptedRepoTestAccess {
    static auto reencryptDecorationBlobs(EncryptedRepo& r, crypto::SecretKey from, crypto::SecretKey to) {
        return test::run(r.blobs_.reencryptDecorations(std::move(from), std::move(to)));
    }
    static int reencryptMasterKeyVaultBlobs(EncryptedRepo& r, crypto::SecretKey from, crypto::SecretKey to) {
        return test::run(r.blobs_.reencryptMasterKeyBlobs(std::move(from), std::move(to)));
    }
    static void setOtherMasterKey(EncryptedRepo& r, std::optional<crypto::SecretKey> key) {
        r.keys_.other = std::move(key);
    }
    static std::optional<std::pair<crypto::SecretKey, int>> unwrapWithAnyKey(const crypto::Wrapped& w,
                                                                            const std::vector<const crypto::SecretKey*>& keys) {
        return encstore::unwrapWithAnyKey(w, keys);
    }
    static void setStageHook(EncryptedRepo& r, std::function<void(const QString&)> hook) {
        r.passwordChange_.setStageHook(std::move(hook));
    }
};

}  // namespace skerrow
