#pragma once
// A note's primary document put in place as a sync download puts it: sealed under the note's
// key and renamed over its file, behind the store's and the note door's backs.

#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/json.h"

namespace skerrow::test {

inline void replaceAsSyncDoes(EncryptedRepo& repo, const QString& noteId, const json::Object& doc) {
    const std::optional<QString> file = repo.primaryJsonFile(noteId);
    if (!file) throw StateError(QStringLiteral("no primary document to replace: ") + noteId);
    const QByteArray sealed = crypto::encryptBytesWithDekUtf8(repo.noteDekForWrite(noteId), json::writeUtf8(doc));
    fileio::writeAtomicSync(*file, sealed, *file + QStringLiteral(".dl.tmp"));
}

}  // namespace skerrow::test
