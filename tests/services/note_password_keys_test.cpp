// The note-password key cache: keyed by note, parameters and password; keys of
// earlier parameters go when met; forgetting a note drops its keys.

#include "services/store/note_password_keys.h"

#include <gtest/gtest.h>

namespace skerrow::encstore {
namespace {

crypto::SecretKey key() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

TEST(NotePasswordKeys, KeysAreFoundOnlyForTheirNoteParametersAndPassword) {
    NotePasswordKeys cache;
    const crypto::MkKdfParams params = crypto::MkKdfParams::withIterations(200000);
    const crypto::SecretKey k = key();
    cache.keep(QStringLiteral("n1"), params, QStringLiteral("pw"), k);

    const std::optional<crypto::SecretKey> found = cache.find(QStringLiteral("n1"), params, QStringLiteral("pw"));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->equals(k));
    EXPECT_FALSE(cache.find(QStringLiteral("n1"), params, QStringLiteral("other")).has_value());
    EXPECT_FALSE(cache.find(QStringLiteral("n2"), params, QStringLiteral("pw")).has_value());

    // A new note password (other salt) makes the old key go.
    const crypto::MkKdfParams next = crypto::MkKdfParams::withIterations(200000);
    EXPECT_FALSE(cache.find(QStringLiteral("n1"), next, QStringLiteral("pw")).has_value());
    EXPECT_FALSE(cache.find(QStringLiteral("n1"), params, QStringLiteral("pw")).has_value());
}

TEST(NotePasswordKeys, DropAndForget) {
    NotePasswordKeys cache;
    const crypto::MkKdfParams params = crypto::MkKdfParams::withIterations(200000);
    cache.keep(QStringLiteral("n1"), params, QStringLiteral("a"), key());
    cache.keep(QStringLiteral("n1"), params, QStringLiteral("b"), key());
    cache.drop(QStringLiteral("n1"), params, QStringLiteral("a"));
    EXPECT_FALSE(cache.find(QStringLiteral("n1"), params, QStringLiteral("a")).has_value());
    EXPECT_TRUE(cache.find(QStringLiteral("n1"), params, QStringLiteral("b")).has_value());
    cache.forget(QStringLiteral("n1"));
    EXPECT_FALSE(cache.find(QStringLiteral("n1"), params, QStringLiteral("b")).has_value());
    EXPECT_EQ(cache.derivations(), 0);
    cache.countDerivation();
    EXPECT_EQ(cache.derivations(), 1);
}

}  // namespace
}  // namespace skerrow::encstore
