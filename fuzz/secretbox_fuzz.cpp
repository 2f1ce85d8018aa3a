// The SecretBox text {"nonce","mac","ct"} (and its older Base64 form) that holds
// every encrypted file of a vault, the wrapped keys {"ct","nonce","mac"} and the
// derivation parameters {"salt","iter"}, read under a fixed key.

#include "fuzz_support.h"

#include "utils/encoding.h"
#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

const crypto::SecretKey& key() {
    static const crypto::SecretKey k(QByteArray(crypto::kKeyBytes, '\x5a'));
    return k;
}

void writeSeeds(const QString& folder) {
    const QByteArray plain = QByteArrayLiteral(R"({"version":1,"items":[]})");
    const QString box = crypto::encryptBytesWithDek(key(), plain);
    writeSeed(folder, box.toUtf8());
    writeSeed(folder, base64Encode(box.toUtf8()).toUtf8());  // the older form
    writeSeed(folder, crypto::encryptBytesWithDek(key(), {}).toUtf8());
    writeSeed(folder, json::writeUtf8(crypto::wrapDek(key(), QByteArray(32, '\x01')).toJson()));
    writeSeed(folder, json::writeUtf8(crypto::MkKdfParams::newDefault().toJson()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const QString text = textOf(bytes);

    QByteArray plain;
    if (tolerant([&] { plain = crypto::decryptBytesWithDek(key(), text); })) {
        // Only a text sealed under the key opens; sealing the plaintext again must give it back.
        const QString again = crypto::encryptBytesWithDek(key(), plain);
        check(crypto::decryptBytesWithDek(key(), again) == plain, "SecretBox round trip");
    }
    tolerant([&] { crypto::decryptTextWithDek(key(), text); });

    json::Object o;
    if (!tolerant([&] { o = json::parseObject(text); })) return 0;
    tolerant([&] { crypto::unwrapDek(key(), crypto::Wrapped::fromJson(o)); });
    crypto::MkKdfParams params;
    if (tolerant([&] { params = crypto::MkKdfParams::fromJson(o); })) {
        const crypto::MkKdfParams back = crypto::MkKdfParams::fromJson(params.toJson());
        check(back.salt == params.salt && back.iter == params.iter, "derivation parameters round trip");
    }
    return 0;
}
