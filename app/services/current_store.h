#pragma once

#include "services/enc_store.h"

#include <memory>

namespace skerrow {

// The shared store of the open vault, held for the length of an operation that waits
// (StateError from EncryptedRepo::instance when no vault is open). A store not owned by a
// shared pointer is borrowed; its owner keeps it alive while operations run.
inline std::shared_ptr<EncryptedRepo> currentStore() {
    EncryptedRepo& repo = EncryptedRepo::instance();
    if (auto owned = repo.weak_from_this().lock()) return owned;
    return std::shared_ptr<EncryptedRepo>(&repo, [](EncryptedRepo*) {});
}

}  // namespace skerrow
