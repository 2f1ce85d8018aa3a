#include "core/sync/encrypted_index_codec.h"

#include "config/s.h"
#include "core/sync/sync_index.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

auto storeCrypto() { return std::make_shared<const StoreSyncCrypto>(); }

SyncKeyPtr randomKey() { return StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes))); }

EncryptedIndexCodec codecWith(SyncKeyPtr key) {
    return EncryptedIndexCodec(storeCrypto(), [key]() -> QCoro::Task<SyncKeyPtr> { co_return key; });
}

QString decoded(EncryptedIndexCodec& codec, const QString& text) { return json::write(run(codec.decodeAsync(text))); }

}  // namespace

TEST(EncryptedIndexCodec, DecodesEveryKindOfStoredText) {
    const SyncKeyPtr key = randomKey();
    auto codec = codecWith(key);
    const QString sealedList = StoreSyncCrypto().encryptText(*key, QStringLiteral("[1,2]"));
    const QString sealedGarbage = StoreSyncCrypto().encryptText(*key, QStringLiteral("not json"));
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral(R"({"files":{}})")},
        {QStringLiteral(" \n\t "), QStringLiteral(R"({"files":{}})")},
        {QStringLiteral(R"(  {"files":{"notes/a":{"ts":1}},"version":3} )"),
         QStringLiteral(R"({"files":{"notes/a":{"ts":1}},"version":3})")},
        {QStringLiteral(R"({"other":1})"), QStringLiteral(R"({"other":1})")},
        {QStringLiteral("[1,2,3]"), QStringLiteral(R"({"files":{}})")},
        {QStringLiteral("<html>502</html>"), QStringLiteral(R"({"files":{}})")},
        {QStringLiteral(R"({"ct":"x","nonce":"y"})"), QStringLiteral(R"({"ct":"x","nonce":"y"})")},  // two of three
        {sealedList, QStringLiteral(R"({"files":{}})")},
        {sealedGarbage, QStringLiteral(R"({"files":{}})")},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(codec, c.text), c.expected) << c.text.toStdString();
}

TEST(EncryptedIndexCodec, EncodedIndexRoundTripsUnderTheKeyWithMembersInOrder) {
    auto codec = codecWith(randomKey());
    IdxMap files;
    files.insert(QStringLiteral("notes/z.json.enc"), Idx{9, 90, QString(64, u'f'), false});
    files.insert(QStringLiteral("notes/a.json.enc"), Idx::tombstone(8));
    const json::Object document = buildIndexDocument(files, IndexKind::remote);
    const QString sealed = run(codec.encodeAsync(document));
    EXPECT_TRUE(EncryptedIndexCodec::looksLikeSecretBoxJson(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("notes/")));
    EXPECT_EQ(decoded(codec, QStringLiteral("\n ") + sealed), json::write(document));
}

TEST(EncryptedIndexCodec, AnIndexTheVaultKeyDoesNotOpenStopsWithTheCodedErrorInBothLanguages) {
    auto writer = codecWith(randomKey());
    const QString sealed = run(writer.encodeAsync(json::parseObject(QStringLiteral(R"({"files":{}})"))));
    QString damaged = sealed;
    damaged.replace(damaged.indexOf(QStringLiteral("\"ct\":\"")) + 6, 2, QStringLiteral("AA"));

    const struct {
        const char* locale;
        QString message;
    } languages[] = {
        {"en", QStringLiteral("Remote index cannot be decrypted with this vault's key; sync stopped, nothing changed")},
        {"zh", QStringLiteral("远端索引无法用本库密钥解密，已停止同步，未做任何更改")},
    };
    for (const auto& l : languages) {
        ScopedLocalization localization(QString::fromLatin1(l.locale));
        auto reader = codecWith(randomKey());  // another vault's key
        for (const QString& text : {sealed, damaged, QStringLiteral(R"({"ct":"%%%","nonce":"@","mac":"!"})")}) {
            try {
                run(reader.decodeAsync(text));
                ADD_FAILURE() << "decoded under the wrong key: " << text.toStdString();
            } catch (const RemoteIndexUndecryptable& e) {
                EXPECT_EQ(e.code(), ErrorCode::wrongPassword);
                EXPECT_EQ(e.message(), l.message);
            }
        }
    }
}

TEST(EncryptedIndexCodec, TheVaultCodecDerivesTheKeyFromMkJsonOnceAndPrefersTheOpenVaultsKey) {
    TempDir vault;
    const auto params = crypto::MkKdfParams::withIterations(1000);
    writeFile(vault.file(QStringLiteral("mk.json")), json::writeUtf8(params.toJson()));
    const SyncKeyPtr vaultKey = StoreSyncCrypto::wrap(crypto::deriveMkSync(QStringLiteral("pw"), params));
    const QString sealed =
        run(codecWith(vaultKey).encodeAsync(json::parseObject(QStringLiteral(R"({"files":{"n":{}}})"))));

    QStringList prompts;
    auto codec = EncryptedIndexCodec::withMkJson(
        storeCrypto(),
        [&](QString prompt) -> QCoro::Task<std::optional<QString>> {
            prompts << prompt;
            co_return QStringLiteral("pw");
        },
        [] { return SyncKeyPtr(); }, vault.path());
    // Three reads: a cache hit must leave the key cached for the next one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(decoded(codec, sealed), QStringLiteral(R"({"files":{"n":{}}})"));
    EXPECT_EQ(prompts, QStringList{QStringLiteral("请输入主口令以进行同步")});  // cached after the first

    int promptsAfterOpenKey = 0;
    auto open = EncryptedIndexCodec::withMkJson(
        storeCrypto(),
        [&](QString) -> QCoro::Task<std::optional<QString>> {
            ++promptsAfterOpenKey;
            co_return std::nullopt;
        },
        [vaultKey] { return vaultKey; }, vault.path());
    EXPECT_EQ(decoded(open, sealed), QStringLiteral(R"({"files":{"n":{}}})"));
    EXPECT_EQ(promptsAfterOpenKey, 0);
}

TEST(EncryptedIndexCodec, KeyFailuresFailTheEncodeAndAreNotTakenForAMissingIndex) {
    TempDir vault;
    auto prompt = [](std::optional<QString> answer) {
        return [answer](QString) -> QCoro::Task<std::optional<QString>> { co_return answer; };
    };
    auto none = [] { return SyncKeyPtr(); };
    const json::Object doc = json::parseObject(QStringLiteral(R"({"files":{}})"));
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        auto codec = EncryptedIndexCodec::withMkJson(storeCrypto(), prompt(QStringLiteral("pw")), none, vault.path());
        try {
            run(codec.encodeAsync(doc));
            ADD_FAILURE() << "encoded without mk.json";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("mk.json 不存在，无法派生主密钥"));
        }
    }
    writeFile(vault.file(QStringLiteral("mk.json")),
              json::writeUtf8(crypto::MkKdfParams::withIterations(1000).toJson()));
    const QString sealed = run(codecWith(randomKey()).encodeAsync(doc));
    for (const auto& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto codec = EncryptedIndexCodec::withMkJson(storeCrypto(), prompt(answer), none, vault.path());
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0)
                    run(codec.encodeAsync(doc));
                else
                    run(codec.decodeAsync(sealed));
                ADD_FAILURE() << "went on without a password";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("SYNC_NEEDS_PASSWORD"));
            }
        }
    }
}
