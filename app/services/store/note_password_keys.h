#pragma once

// The note-password keys that attachment reads have derived, kept for the
// life of the vault store so that the images of a locked note do not each
// cost a derivation. Keyed by note id, the derivation's salt and count, and an
// HMAC of the password under a random key of this cache (no plain hash of a
// password is kept). A key made under other parameters belongs to an earlier
// note password of the note and is dropped when met.

#include "services/store/crypto_core.h"

#include <QHash>
#include <QString>

#include <optional>

namespace skerrow::encstore {

class NotePasswordKeys {
public:
    // The key kept for the note, parameters and password, when there is one.
    std::optional<crypto::SecretKey> find(const QString& noteId, const crypto::MkKdfParams& params,
                                          const QString& password);
    void keep(const QString& noteId, const crypto::MkKdfParams& params, const QString& password,
              crypto::SecretKey key);
    // Drops one key (it no longer opens the note's wrap).
    void drop(const QString& noteId, const crypto::MkKdfParams& params, const QString& password);
    // Drops every key of the note (its note password changed or it was deleted).
    void forget(const QString& noteId) { keys_.remove(noteId); }
    // Drops every key (the vault closes).
    void clear() {
        keys_.clear();
        tagKey_.reset();
    }

    // How many keys were derived for the cache (diagnostics and tests).
    int derivations() const { return derivations_; }
    void countDerivation() { ++derivations_; }

private:
    static QString slotOf(const crypto::MkKdfParams& params);
    QString tagOf(const QString& password);

    QHash<QString, QHash<QString, crypto::SecretKey>> keys_;  // note id -> (slot + tag -> key)
    std::optional<crypto::SecretKey> tagKey_;
    int derivations_ = 0;
};

}  // namespace skerrow::encstore
