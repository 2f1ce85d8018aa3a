// "mk.json" (the derivation parameters, the hint, the recovery entry) as the
// opening reads it, with and without a sealed copy in ".keyguard" to restore from.

#include "fuzz_support.h"

#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

// Bit 0: the sealed copy and its fingerprint are removed first. Bit 1: the prompt is cancelled.
enum Flags : char { noSeal = 1, cancel = 2 };

void writeSeeds(const QString& folder) {
    const QByteArray mk = fileBytes(prepared().path + QStringLiteral("/mk.json"));
    for (char flags = 0; flags < 4; ++flags) writeSeed(folder, flags, mk);
    writeSeed(folder, 0,
              QByteArrayLiteral(R"({"salt":"c2tlcnJvdy1mdXp6LXNhbHQ=","iter":1,"kdf":"pbkdf2-hmac-sha256","hint":"h",)"
                                R"("wrapsVersion":2,"recovery":{"salt":"AAAA","iter":1,"wrapped":{"ct":"","nonce":"","mac":""}}})"));
    writeSeed(folder, noSeal, QByteArrayLiteral(R"({"salt":"","iter":1.9})"));
    // Parameters that differ from the sealed copy's: the password chooses between the two.
    writeSeed(folder, 0, QByteArrayLiteral(R"({"salt":"c2tlcnJvdy1mdXp6LXNhbHQ=","iter":2,"kdf":"pbkdf2-hmac-sha256"})"));
    // A salt the derivation cannot read, beside a good sealed copy.
    writeSeed(folder, 0, QByteArrayLiteral(R"({"salt":"c2tl*nJvdy1mdXp6LXNhbHQ=","iter":2,"kdf":"pbkdf2-hmac-sha256"})"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char flags = char(data[0]);
    const QByteArray mk = bytesOf(data + 1, size - 1);

    const QString vault = freshVault();
    putFile(vault + QStringLiteral("/mk.json"), mk);
    if (flags & noSeal) {
        removePath(vault + QStringLiteral("/.keyguard/mk.sealed"));
        removePath(vault + QStringLiteral("/.keyguard/mk.fingerprint"));
    }
    const bool answer = !(flags & cancel) && iterationsBounded(mk);
    if (answer) {
        // A wrong password writes nothing in the folder, whatever "mk.json" holds.
        const QByteArray before = treeDigest(vault);
        auto wrong = makeStore(QStringLiteral("not the fuzz password"));
        open(*wrong, vault);
        check(!wrong->isUnlocked(), "a wrong password does not unlock");
        check(treeDigest(vault) == before, "a refused password changes no file");
    }
    {
        auto store = makeStore(answer ? std::optional<QString>(kPassword) : std::nullopt);
        if (open(*store, vault)) {
            readEverything(*store);
            tolerant([&] { run(store->setVaultPasswordHint(QStringLiteral("new hint"))); });
            tolerant([&] { run(store->verifyVaultPassword(kPassword)); });
        }
        check(!store->isUnlocked() || answer, "a cancelled prompt unlocks nothing");
    }
    if (answer) tolerant([&] { run(EncryptedRepo::verifyPasswordForVault(vault, kPassword)); });
    settle();
    return 0;
}
