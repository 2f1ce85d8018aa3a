// The password change record: made, read back, matched by either key, and
// refused (as no record) when it does not read.

#include "services/store/password_change_record.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using namespace encstore;

crypto::SecretKey key() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

TEST(PasswordChangeRecord, EitherKeyGivesBothAndNoOtherKeyDoes) {
    TempDir dir;
    const QString path = dir.file("mk_change.json");
    const crypto::MkKdfParams oldParams = crypto::MkKdfParams::newDefault();
    const crypto::MkKdfParams newParams = crypto::MkKdfParams::newDefault();
    const crypto::SecretKey oldKey = key();
    const crypto::SecretKey newKey = key();
    writeFile(path, json::writeUtf8(makeChangeRecord(oldParams, newParams, oldKey, newKey)));

    const std::optional<ChangeRecord> record = readChangeRecord(path);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->stage, kStagePrepared);
    EXPECT_TRUE(sameParams(record->oldParams, oldParams));
    EXPECT_TRUE(sameParams(record->newParams, newParams));
    // No key in clear: neither key's bytes appear in the file.
    const QByteArray text = readFile(path);
    EXPECT_FALSE(text.contains(crypto::b64(oldKey.bytes()).toUtf8()));
    EXPECT_FALSE(text.contains(crypto::b64(newKey.bytes()).toUtf8()));

    for (const crypto::SecretKey* k : {&oldKey, &newKey}) {
        const std::optional<ChangeKeys> keys = matchChangeRecord(*record, *k);
        ASSERT_TRUE(keys.has_value());
        EXPECT_TRUE(keys->oldKey.equals(oldKey));
        EXPECT_TRUE(keys->newKey.equals(newKey));
    }
    EXPECT_FALSE(matchChangeRecord(*record, key()).has_value());

    const std::vector<crypto::MkKdfParams> others = otherParams(*record, oldParams);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(sameParams(others[0], newParams));
}

TEST(PasswordChangeRecord, AMissingOrUnreadableRecordIsNone) {
    TempDir dir;
    const QString path = dir.file("mk_change.json");
    EXPECT_FALSE(readChangeRecord(path).has_value());
    json::Object good = makeChangeRecord(crypto::MkKdfParams::newDefault(), crypto::MkKdfParams::newDefault(), key(), key());
    const char* const removed[] = {"old", "new", "new_mk_under_old", "old_mk_under_new"};
    for (const char* member : removed) {
        json::Object o = good;
        o.erase(member);
        writeFile(path, json::writeUtf8(o));
        EXPECT_FALSE(readChangeRecord(path).has_value()) << member;
    }
    json::Object huge = good;
    huge["new"].as_object()["iter"] = std::int64_t(2147483647);
    writeFile(path, json::writeUtf8(huge));
    EXPECT_FALSE(readChangeRecord(path).has_value());
    writeFile(path, "\xff not json");
    EXPECT_FALSE(readChangeRecord(path).has_value());
}

}  // namespace
}  // namespace skerrow::test
