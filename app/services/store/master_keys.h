#pragma once

// The keys of the open vault, held by the vault store and lent to the
// collaborators that encrypt with them. Nothing in it is written to disk.

#include "services/store/crypto_core.h"
#include "services/store/index_record.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace skerrow::encstore {

struct MasterKeys {
    // Opens the index and every note key wrapped under the master key; nothing while locked.
    std::optional<crypto::SecretKey> master;
    // The other master key of an unfinished password change: readers try it second.
    std::optional<crypto::SecretKey> other;
    // The vault DEK that vault blobs are written under (nothing: the master key is used).
    std::optional<crypto::SecretKey> vaultDek;

    bool unlocked() const { return master.has_value(); }
    // The master key, then the other one; the pointers live as long as the keys are unchanged.
    std::vector<const crypto::SecretKey*> candidates() const {
        std::vector<const crypto::SecretKey*> keys;
        if (master) keys.push_back(&*master);
        if (other && !(master && master->equals(*other))) keys.push_back(&*other);
        return keys;
    }
    // The note's data key from its "mk" wrap under either master key. StateError when locked
    // or when the record has no such wrap (missingMkMessage); the cipher's error when neither
    // key opens it.
    crypto::SecretKey noteDek(const IndexRecord& record, const QString& missingMkMessage) const;
};

// The key the first of the keys that unwraps the wrap opens, with that key's place in the list.
std::optional<std::pair<crypto::SecretKey, int>> unwrapWithAnyKey(const crypto::Wrapped& wrapped,
                                                                  const std::vector<const crypto::SecretKey*>& keys);

}  // namespace skerrow::encstore
