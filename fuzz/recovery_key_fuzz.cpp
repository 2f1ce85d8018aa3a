// The recovery-key text a user types or pastes: Base58 groups with a checksum.

#include "fuzz_support.h"

#include "core/recovery_key.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

void writeSeeds(const QString& folder) {
    writeSeed(folder, RecoveryKey::encode(QByteArray(32, '\x00')).toUtf8());
    writeSeed(folder, RecoveryKey::encode(QByteArray(32, '\xff')).toUtf8());
    writeSeed(folder, RecoveryKey::encode(QByteArrayLiteral("0123456789abcdef0123456789abcdef")).toUtf8());
    writeSeed(folder, ("  " + RecoveryKey::encode(QByteArray(32, '\x07')).toLower() + "\n").toUtf8());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const QString text = textOf(bytes);

    const std::optional<QByteArray> key = RecoveryKey::decode(text);
    check(key.has_value() == RecoveryKey::isValid(text), "isValid agrees with decode");
    if (key) {
        // Whatever decodes is written back as a text that decodes to the same bytes.
        const QString written = RecoveryKey::encode(*key);
        const std::optional<QByteArray> again = RecoveryKey::decode(written);
        check(again && *again == *key, "decoded key encodes back");
    }

    // Any key bytes (leading zero bytes included) survive the text form.
    const QByteArray raw = bytes.left(RecoveryKey::kKeyBytes);
    const std::optional<QByteArray> back = RecoveryKey::decode(RecoveryKey::encode(raw));
    check(raw.isEmpty() ? true : (back && *back == raw), "key bytes round trip");
    return 0;
}
