// The files of ".keyguard": the sealed "mk.json" and its fingerprint, the vault
// id, the sealed vault DEK, the record of an unfinished password change and the
// index snapshots, each opened through the store.

#include "fuzz_support.h"

#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Target : char {
    mkSealed = 0,     // differs from "mk.json", so the opening restores from it
    mkFingerprint,    // read when nothing is sealed
    vaultId,
    vaultDekSealed,
    changeRecord,     // "mk_change.json"
    snapshotRaw,      // the newest snapshot, then a recovery from the snapshots
    snapshotSealed,   // the same, its body sealed under the master key
    targets
};

QString keyguard(const QString& vault) { return vault + QStringLiteral("/.keyguard"); }

void writeSeeds(const QString& folder) {
    const QString kg = keyguard(prepared().path);
    writeSeed(folder, mkSealed, fileBytes(kg + QStringLiteral("/mk.sealed")));
    writeSeed(folder, mkSealed, QByteArrayLiteral(R"({"salt":"AAAAAAAAAAAAAAAAAAAAAA==","iter":1,"hint":"h"})"));
    writeSeed(folder, mkFingerprint, fileBytes(kg + QStringLiteral("/mk.fingerprint")));
    writeSeed(folder, vaultId, fileBytes(kg + QStringLiteral("/vault_id")));
    writeSeed(folder, vaultDekSealed, fileBytes(kg + QStringLiteral("/vault.dek.sealed")));

    // A change record as a password change writes it, from the vault's key to another one.
    const crypto::MkKdfParams oldParams =
        crypto::MkKdfParams::fromJson(json::parseObject(textOf(fileBytes(prepared().path + QStringLiteral("/mk.json")))));
    const crypto::MkKdfParams newParams = crypto::MkKdfParams::withIterations(2);
    const crypto::SecretKey newKey(crypto::randBytes(crypto::kKeyBytes));
    json::Object record;
    record.emplace("version", 1);
    record.emplace("stage", "mk_json");
    record.emplace("old", oldParams.toJson());
    record.emplace("new", newParams.toJson());
    record.emplace("new_mk_under_old", crypto::wrapDek(prepared().masterKey, newKey.bytes()).toJson());
    record.emplace("old_mk_under_new", crypto::wrapDek(newKey, prepared().masterKey.bytes()).toJson());
    writeSeed(folder, changeRecord, json::writeUtf8(record));

    // A sealed copy with other parameters than "mk.json": the password decides which is kept.
    writeSeed(folder, mkSealed,
              QByteArrayLiteral(R"({"salt":"c2tlcnJvdy1mdXp6LXNhbHQ=","iter":2,"kdf":"pbkdf2-hmac-sha256"})"));

    const QByteArray index = fileBytes(prepared().path + QStringLiteral("/index.json.enc"));
    writeSeed(folder, snapshotRaw, index);
    // The older plain form with the vault's own wrapped keys, and one planted without any.
    const QByteArray plainIndex = crypto::decryptBytesWithDek(prepared().masterKey, textOf(index));
    writeSeed(folder, snapshotRaw, plainIndex);
    writeSeed(folder, snapshotRaw, QByteArrayLiteral(R"({"version":1,"saved":9223372036854775807,"items":[]})"));
    writeSeed(folder, snapshotSealed, QByteArrayLiteral(R"({"version":1,"saved":9223372036854775807,"items":[]})"));
    writeSeed(folder, snapshotRaw, QByteArrayLiteral(R"({"version":1,"items":[]})"));
    writeSeed(folder, snapshotSealed, crypto::decryptBytesWithDek(prepared().masterKey, textOf(index)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char target = char(data[0] % targets);
    const QByteArray body = bytesOf(data + 1, size - 1);

    const QString vault = freshVault();
    const QString kg = keyguard(vault);
    bool answer = true;
    switch (target) {
    case mkSealed:
        putFile(kg + QStringLiteral("/mk.sealed"), body);
        answer = iterationsBounded(body);
        break;
    case mkFingerprint:
        removePath(kg + QStringLiteral("/mk.sealed"));
        putFile(kg + QStringLiteral("/mk.fingerprint"), body);
        break;
    case vaultId: putFile(kg + QStringLiteral("/vault_id"), body); break;
    case vaultDekSealed: putFile(kg + QStringLiteral("/vault.dek.sealed"), body); break;
    case changeRecord:
        putFile(kg + QStringLiteral("/mk_change.json"), body);
        answer = iterationsBounded(body);
        break;
    case snapshotRaw:
    case snapshotSealed: {
        // Named to sort after every snapshot of the prepared vault.
        const QByteArray file =
            target == snapshotRaw ? body : crypto::encryptBytesWithDek(prepared().masterKey, body).toUtf8();
        putFile(kg + QStringLiteral("/index_snapshots/99991231-235959.enc"), file);
        break;
    }
    default: break;
    }

    if (answer) {
        // A wrong password writes nothing, whatever the keyguard holds.
        const QByteArray before = treeDigest(vault);
        auto wrong = makeStore(QStringLiteral("not the fuzz password"));
        open(*wrong, vault);
        check(!wrong->isUnlocked(), "a wrong password does not unlock");
        check(treeDigest(vault) == before, "a refused password changes no file");
    }
    {
        auto store = makeStore(answer ? std::optional<QString>(kPassword) : std::nullopt);
        if (open(*store, vault)) {
            tolerant([&] { run(store->recoverIndexFromSnapshot()); });
            readEverything(*store);
            tolerant([&] { run(store->saveIndex()); });
        }
    }
    settle();
    return 0;
}
