#pragma once

// The record of a master password change, ".keyguard/mk_change.json": both
// parameter sets, the new master key wrapped under the old one and the old
// under the new (never a key in clear), and the last stage done. While it
// exists, either password gives both keys, so a change cut short can be
// finished by the next opening.

#include "services/store/crypto_core.h"
#include "utils/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace skerrow::encstore {

inline const QString kChangeRecordName = QStringLiteral("mk_change.json");

// Stages of a change, in order; the record names the last one done.
inline const QString kStagePrepared = QStringLiteral("prepared");
inline const QString kStageVaultDek = QStringLiteral("vault_dek");
inline const QString kStageDecorationBlobs = QStringLiteral("decoration_blobs");
inline const QString kStageMasterKeyFiles = QStringLiteral("master_key_files");
inline const QString kStageMkJson = QStringLiteral("mk_json");
inline const QString kStageIndex = QStringLiteral("index");
inline const QString kStageSnapshots = QStringLiteral("snapshots");

struct ChangeRecord {
    json::Object raw;
    crypto::MkKdfParams oldParams;
    crypto::MkKdfParams newParams;
    crypto::Wrapped newUnderOld;
    crypto::Wrapped oldUnderNew;
    QString stage;
};

struct ChangeKeys {
    crypto::SecretKey oldKey;
    crypto::SecretKey newKey;
};

// A new record at stage "prepared".
json::Object makeChangeRecord(const crypto::MkKdfParams& oldParams, const crypto::MkKdfParams& newParams,
                              const crypto::SecretKey& oldKey, const crypto::SecretKey& newKey);
// The record of an unfinished change, or nothing when there is none. An unreadable
// record is logged and left in place.
std::optional<ChangeRecord> readChangeRecord(const QString& path);
// Both keys of the change when `key` is one of them.
std::optional<ChangeKeys> matchChangeRecord(const ChangeRecord& r, const crypto::SecretKey& key);
bool sameParams(const crypto::MkKdfParams& a, const crypto::MkKdfParams& b);
// The record's parameters that differ from those already tried.
std::vector<crypto::MkKdfParams> otherParams(const ChangeRecord& r, const crypto::MkKdfParams& tried);

}  // namespace skerrow::encstore
