// Steps of the opening that bring older vault layouts and blob forms up to
// date, and the resource registry of attachments. They arrive with the
// attachment and vault-blob support; until then a vault passes through them
// unchanged.

#include "services/enc_store.h"

namespace skerrow {

QCoro::Task<void> EncryptedRepo::loadResourceRegistry() { co_return; }

void EncryptedRepo::migrateOldBackups() {}

QCoro::Task<void> EncryptedRepo::migrateDerivedPlaintext() { co_return; }

QCoro::Task<void> EncryptedRepo::migrateV1BlobsToV2() { co_return; }

QCoro::Task<void> EncryptedRepo::migrateDecorationBlobsToMk() { co_return; }

}  // namespace skerrow
