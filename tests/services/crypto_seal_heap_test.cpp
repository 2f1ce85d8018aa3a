// Plaintext handed over to be sealed becomes its sealed text in its own buffer: the blocks at
// least as large as the plaintext that the heap hands out while it is sealed, seen by this
// program's own allocator hook. A long note's save, draft and history snapshot each held its
// plaintext, its ciphertext and the sealed text at once (three buffers of 50 MB or more for a
// note holding a 50 MB board card).

#include "heap_watch.h"
#include "services/store/crypto_core.h"

#include <gtest/gtest.h>

namespace skerrow::crypto {
namespace {

using test::heap::large;

TEST(CryptoSealHeap, APlaintextHandedOverIsSealedInItsOwnBuffer) {
    const SecretKey key(randBytes(kKeyBytes));
    const qsizetype length = 8 * 1024 * 1024;
    const QByteArray plain(length, 'h');
    QByteArray handed(plain.constData(), length);
    test::heap::watch(size_t(length));
    const QByteArray sealed = encryptBytesWithDekUtf8(key, std::move(handed));
    test::heap::stop();
    EXPECT_EQ(decryptBytesWithDek(key, QString::fromLatin1(sealed)), plain);
    EXPECT_EQ(large.load(), 1) << "blocks of the plaintext's length handed out while it was sealed";
}

}  // namespace
}  // namespace skerrow::crypto
