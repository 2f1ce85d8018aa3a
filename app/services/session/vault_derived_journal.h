#pragma once

// The vault's side of the derived index's change journal: the file
// ".keyguard/derived_index_journal", each record sealed under the vault DEK (the master key
// where the vault has none, as the stored index itself) and framed as the note index's journal
// frames its records. The records' text is the derived index's own (core/derived/derived_journal).

#include "core/derived/derived_journal.h"
#include "services/store/crypto_core.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace skerrow {

class EncryptedRepo;

namespace derivedjournal {

QString pathOf(const EncryptedRepo& repo);

// The keys that may have sealed a record: the vault DEK, then the master key.
std::vector<crypto::SecretKey> keysOf(const EncryptedRepo& repo);

// The file's records opened in order, up to the first that does not open (damaged then set).
DerivedJournalRead read(const QString& path, const std::vector<crypto::SecretKey>& keys);

// Seals the record and writes it at byte `at` (cutting what follows), synced; the file's new end.
qint64 append(const QString& path, qint64 at, const crypto::SecretKey& key, const QByteArray& plain);

// Takes the journal out: removed, or kept beside it as "<name>.damaged-<stamp>" (returned).
QString drop(const QString& path, bool keepAside);

}  // namespace derivedjournal
}  // namespace skerrow
