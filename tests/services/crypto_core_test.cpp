#include "services/store/crypto_core.h"

#include "test_support.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <vector>

using namespace skerrow;
using namespace skerrow::crypto;

namespace {

SecretKey freshKey() { return SecretKey(randBytes(kKeyBytes)); }

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

MkKdfParams params(const QByteArray& salt, qint64 iter) {
    MkKdfParams p;
    p.salt = b64(salt);
    p.iter = iter;
    return p;
}

QByteArray directPbkdf2(const QByteArray& pass, const QByteArray& salt, int iter) {
    QByteArray out(32, '\0');
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                                reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iter,
                                EVP_sha256(), 32, reinterpret_cast<unsigned char*>(out.data())),
              1);
    return out;
}

json::Object boxObject(const QString& box) { return json::parseObject(box); }

QString withMember(const QString& box, const char* key, json::Value value) {
    json::Object o = boxObject(box);
    o[key] = std::move(value);
    return json::write(o);
}

// One character changed to another character of the Base64 alphabet; the first
// character always carries six meaningful bits.
QString changeFirstChar(const QString& b64text) {
    QString out = b64text;
    out[0] = out[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    return out;
}

QString toUrlSafe(QString s) {
    s.replace(QLatin1Char('+'), QLatin1Char('-'));
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    return s;
}

}  // namespace

// ---- Key derivation ----

TEST(CryptoDerive, MatchesPbkdf2HmacSha256Vectors) {
    struct Case {
        qint64 iter;
        const char* hex;
    };
    const Case cases[] = {
        {1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& c : cases) {
        const MkKdfParams p = params("salt", c.iter);
        const SecretKey viaWorker = test::run(deriveMk(QStringLiteral("password"), p));
        EXPECT_EQ(hex(viaWorker.bytes()), QLatin1String(c.hex)) << c.iter;
        EXPECT_EQ(hex(deriveMkSync(QStringLiteral("password"), p).bytes()), QLatin1String(c.hex)) << c.iter;
    }
}

TEST(CryptoDerive, WorkerSyncAndDirectOpenSslAgree) {
    const QString password = QStringLiteral("库密码 with spaces 😀");
    const QByteArray salt = randBytes(16);
    const MkKdfParams p = params(salt, 2000);
    const SecretKey a = test::run(deriveMk(password, p));
    const SecretKey b = deriveMkSync(password, p);
    EXPECT_EQ(a.size(), 32);
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.bytes(), directPbkdf2(password.toUtf8(), salt, 2000));
}

TEST(CryptoDerive, PasswordIsUsedExactlyAsGiven) {
    const MkKdfParams p = params(randBytes(16), 1000);
    const QString base = QStringLiteral("Caf\u00e9 pass");  // é precomposed (NFC)
    const SecretKey baseKey = deriveMkSync(base, p);
    const QString variants[] = {
        base + QLatin1Char(' '),
        QLatin1Char(' ') + base,
        QStringLiteral("Cafe\u0301 pass"),  // e + combining acute (NFD)
        base.normalized(QString::NormalizationForm_KD).toUpper(),
    };
    for (const auto& v : variants) EXPECT_FALSE(deriveMkSync(v, p).equals(baseKey)) << v.toStdString();
    EXPECT_TRUE(deriveMkSync(QStringLiteral("Caf\u00e9 pass"), p).equals(baseKey));
}

TEST(CryptoDerive, SaltAndCountChangeTheKey) {
    const QString pw = QStringLiteral("pw");
    const SecretKey k = deriveMkSync(pw, params("0123456789abcdef", 1000));
    EXPECT_FALSE(deriveMkSync(pw, params("0123456789abcdeg", 1000)).equals(k));
    EXPECT_FALSE(deriveMkSync(pw, params("0123456789abcdef", 1001)).equals(k));
}

// The key kept from the last derivation serves only the same password, salt and count: a
// password checked and then another typed must never get the checked one's key.
TEST(CryptoDerive, AKeyKeptFromTheLastDerivationServesOnlyTheSameInputs) {
    const QByteArray salt = randBytes(16);
    const QByteArray otherSalt = randBytes(16);
    const QString pw = QStringLiteral("库 password");
    const struct {
        QString password;
        QByteArray salt;
        int iter;
    } cases[] = {
        {pw, salt, 3000},                            // the same again: kept
        {pw, salt, 3000},                            // taken once, derived anew
        {pw + QLatin1Char(' '), salt, 3000},
        {QStringLiteral("wrong"), salt, 3000},
        {pw, otherSalt, 3000},
        {pw, salt, 3001},
        {pw, salt, 3000},
    };
    for (const auto& first : cases) {
        const SecretKey kept = test::run(deriveMk(first.password, params(first.salt, first.iter)));
        for (const auto& next : cases) {
            const SecretKey key = test::run(deriveMk(next.password, params(next.salt, next.iter)));
            EXPECT_EQ(key.bytes(), directPbkdf2(next.password.toUtf8(), next.salt, next.iter))
                << next.password.toStdString() << " " << next.iter << " after " << first.password.toStdString();
        }
        Q_UNUSED(kept);
    }
    // A lock wipes it; the next derivation still gives the right key.
    const SecretKey before = test::run(deriveMk(pw, params(salt, 3000)));
    forgetRecentKey();
    EXPECT_TRUE(test::run(deriveMk(pw, params(salt, 3000))).equals(before));
}

TEST(CryptoDerive, WorkerFailuresReachTheCaller) {
    MkKdfParams badSalt;
    badSalt.salt = QStringLiteral("not base64!");
    badSalt.iter = 1000;
    EXPECT_THROW(test::run(deriveMk(QStringLiteral("pw"), badSalt)), FormatError);
    EXPECT_THROW(test::run(deriveMk(QStringLiteral("pw"), params("salt", 0))), ArgumentError);
    EXPECT_THROW(deriveMkSync(QStringLiteral("pw"), params("salt", qint64(1) << 40)), ArgumentError);
}

TEST(CryptoDerive, SeveralDerivationsRunAtOnce) {
    const QByteArray salt = randBytes(16);
    auto all = [&]() -> QCoro::Task<std::vector<SecretKey>> {
        std::vector<QCoro::Task<SecretKey>> tasks;
        for (int i = 0; i < 6; ++i) tasks.push_back(deriveMk(QStringLiteral("pw%1").arg(i), params(salt, 20000)));
        std::vector<SecretKey> keys;
        for (auto& t : tasks) keys.push_back(co_await std::move(t));
        co_return keys;
    };
    const std::vector<SecretKey> keys = test::run(all());
    ASSERT_EQ(keys.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(keys[size_t(i)].bytes(), directPbkdf2(QStringLiteral("pw%1").arg(i).toUtf8(), salt, 20000)) << i;
}

// ---- SecretBox ----

TEST(CryptoSecretBox, KnownAnswerAndExactLayout) {
    // AES-256-GCM, zero key and nonce, 16 zero bytes (the published GCM test case).
    const SecretKey key(QByteArray(32, '\0'));
    const QString box = encryptBytesWithDekDeterministic(key, QByteArray(16, '\0'), QByteArray(12, '\0'));
    const QString expected = QStringLiteral(R"({"nonce":"%1","mac":"%2","ct":"%3"})")
                                 .arg(b64(QByteArray(12, '\0')),
                                      b64(QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919")),
                                      b64(QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18")));
    EXPECT_EQ(box, expected);
    EXPECT_EQ(decryptBytesWithDek(key, box), QByteArray(16, '\0'));
}

TEST(CryptoSecretBox, TextRoundTripsWithExpectedFieldLengths) {
    const SecretKey key = freshKey();
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("hello, world"),
        QStringLiteral("库密码与笔记 — 中文内容"),
        QStringLiteral("emoji 😀👍🏽 and \u0000 nul"),
        QString(100000, QLatin1Char('x')),
    };
    for (const auto& text : texts) {
        const QString box = encryptTextWithDek(key, text);
        const json::Object o = boxObject(box);
        const qsizetype n = text.toUtf8().size();
        EXPECT_EQ(json::getString(o, "nonce").size(), 16);
        EXPECT_EQ(json::getString(o, "mac").size(), 24);
        EXPECT_EQ(json::getString(o, "ct").size(), 4 * ((n + 2) / 3));
        EXPECT_EQ(decryptTextWithDek(key, box), text) << n;
    }
    const json::Object empty = boxObject(encryptTextWithDek(key, QString()));
    EXPECT_EQ(json::getString(empty, "ct"), QString());
}

TEST(CryptoSecretBox, BytesRoundTrip) {
    const SecretKey key = freshKey();
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    const QByteArray inputs[] = {QByteArray(), all, randBytes(1 << 20)};
    for (const auto& in : inputs) EXPECT_EQ(decryptBytesWithDek(key, encryptBytesWithDek(key, in)), in);
}

TEST(CryptoSecretBox, FreshNonceMakesEncryptionsDiffer) {
    const SecretKey key = freshKey();
    const QString a = encryptTextWithDek(key, QStringLiteral("same"));
    const QString b = encryptTextWithDek(key, QStringLiteral("same"));
    EXPECT_NE(a, b);
    EXPECT_NE(json::getString(boxObject(a), "nonce"), json::getString(boxObject(b), "nonce"));
}

TEST(CryptoSecretBox, DeterministicEncryptionIsStable) {
    const SecretKey key = freshKey();
    const QByteArray content = "decoration image bytes";
    const QByteArray nonce = contentNonce(content);
    ASSERT_EQ(nonce.size(), 12);
    EXPECT_EQ(nonce, QByteArray::fromHex(sha256Hex(content).left(24).toLatin1()));
    const QString a = encryptBytesWithDekDeterministic(key, content, nonce);
    EXPECT_EQ(a, encryptBytesWithDekDeterministic(key, content, nonce));
    EXPECT_EQ(json::getString(boxObject(a), "nonce"), b64(nonce));
    EXPECT_EQ(decryptBytesWithDek(key, a), content);
    EXPECT_NE(a, encryptBytesWithDekDeterministic(key, content, contentNonce("other")));
}

TEST(CryptoSecretBox, FixedNonceOfWrongLengthIsRefusedFirst) {
    const SecretKey key = freshKey();
    const SecretKey badKey(QByteArray(5, 'k'));
    for (int len : {0, 11, 13, 16}) {
        for (const SecretKey* k : {&key, &badKey}) {
            try {
                encryptBytesWithDekDeterministic(*k, "data", QByteArray(len, 'n'));
                ADD_FAILURE() << "accepted a nonce of " << len << " bytes";
            } catch (const ArgumentError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("fixedNonce must be exactly 12 bytes"));
            }
        }
    }
}

TEST(CryptoSecretBox, TamperingOrAnotherKeyFailsAuthentication) {
    const SecretKey key = freshKey();
    const QString box = encryptTextWithDek(key, QStringLiteral("secret note body"));
    const json::Object o = boxObject(box);
    struct Case {
        const char* name;
        QString text;
        SecretKey key;
    };
    const std::vector<Case> cases = {
        {"ct", withMember(box, "ct", json::str(changeFirstChar(json::getString(o, "ct")))), key},
        {"mac", withMember(box, "mac", json::str(changeFirstChar(json::getString(o, "mac")))), key},
        {"nonce", withMember(box, "nonce", json::str(changeFirstChar(json::getString(o, "nonce")))), key},
        {"ct truncated", withMember(box, "ct", json::str(b64(b64d(json::getString(o, "ct")).chopped(1)))), key},
        {"other key", box, freshKey()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(decryptTextWithDek(c.key, c.text), AuthenticationError) << c.name;
        EXPECT_THROW(decryptBytesWithDek(c.key, c.text), AuthenticationError) << c.name;
    }
    EXPECT_EQ(decryptTextWithDek(key, box), QStringLiteral("secret note body"));
}

TEST(CryptoSecretBox, ReaderAcceptsOtherForms) {
    const SecretKey key = freshKey();
    // Find a box whose Base64 uses '+' or '/', so the URL-safe case really differs.
    QByteArray plain;
    QString box;
    do {
        plain = randBytes(48);
        box = encryptBytesWithDek(key, plain);
    } while (!box.contains(QLatin1Char('+')) && !box.contains(QLatin1Char('/')));
    const json::Object o = boxObject(box);
    const QString ct = json::getString(o, "ct"), nonce = json::getString(o, "nonce"), mac = json::getString(o, "mac");

    json::Object reordered;
    reordered["ct"] = json::str(ct);
    reordered["mac"] = json::str(mac);
    reordered["nonce"] = json::str(nonce);
    json::Object urlSafe;
    urlSafe["nonce"] = json::str(toUrlSafe(nonce));
    urlSafe["mac"] = json::str(toUrlSafe(mac));
    urlSafe["ct"] = json::str(toUrlSafe(ct));

    const QString forms[] = {
        json::write(reordered),
        withMember(box, "v", 2),
        withMember(box, "extra", json::Object{{"x", 1}}),
        base64Encode(box.toUtf8()),
        json::write(urlSafe),
        QStringLiteral("\n { \"nonce\" : \"%1\",\n \"mac\" : \"%2\", \"ct\" : \"%3\" }\n").arg(nonce, mac, ct),
    };
    for (const auto& form : forms) EXPECT_EQ(decryptBytesWithDek(key, form), plain) << form.toStdString();
    EXPECT_NE(json::write(urlSafe), box);
}

TEST(CryptoSecretBox, ReaderRefusesMalformedInput) {
    const SecretKey key = freshKey();
    const QString box = encryptTextWithDek(key, QStringLiteral("body"));
    const json::Object o = boxObject(box);
    auto without = [&](const char* k) {
        json::Object c = o;
        c.erase(k);
        return json::write(c);
    };
    enum Kind { Type, Format };
    struct Case {
        const char* name;
        QString text;
        Kind kind;
    };
    const QString mac = json::getString(o, "mac");
    const std::vector<Case> cases = {
        {"array", QStringLiteral("[1,2]"), Type},
        {"string", QStringLiteral("\"text\""), Type},
        {"number", QStringLiteral("42"), Type},
        {"null", QStringLiteral("null"), Type},
        {"base64 of array", base64Encode("[1]"), Type},
        {"missing ct", without("ct"), Type},
        {"missing nonce", without("nonce"), Type},
        {"missing mac", without("mac"), Type},
        {"numeric ct", withMember(box, "ct", 5), Type},
        {"null nonce", withMember(box, "nonce", nullptr), Type},
        {"array mac", withMember(box, "mac", json::Array{}), Type},
        {"garbage", QStringLiteral("garbage!!"), Format},
        {"empty", QString(), Format},
        {"truncated json", box.chopped(1), Format},
        {"base64 of non-json", base64Encode("hello there"), Format},
        {"base64 of invalid utf-8", base64Encode("\xff\xfe{}"), Format},
        {"mac padding removed", withMember(box, "mac", json::str(mac.chopped(2))), Format},
        {"mac bad character", withMember(box, "mac", json::str(QLatin1Char('*') + mac.mid(1))), Format},
        {"short nonce", withMember(box, "nonce", json::str(b64(QByteArray(8, 'n')))), Format},
        {"long nonce", withMember(box, "nonce", json::str(b64(QByteArray(16, 'n')))), Format},
        {"short mac", withMember(box, "mac", json::str(b64(QByteArray(12, 'm')))), Format},
        {"empty mac", withMember(box, "mac", json::str(QString())), Format},
    };
    for (const auto& c : cases) {
        if (c.kind == Type) {
            EXPECT_THROW(decryptBytesWithDek(key, c.text), TypeError) << c.name;
        } else {
            EXPECT_THROW(decryptBytesWithDek(key, c.text), FormatError) << c.name;
        }
    }
}

TEST(CryptoSecretBox, TextDecryptionRequiresValidUtf8) {
    const SecretKey key = freshKey();
    const QString box = encryptBytesWithDek(key, QByteArray("ok \xc3\x28 bad"));
    EXPECT_THROW(decryptTextWithDek(key, box), FormatError);
    EXPECT_EQ(decryptBytesWithDek(key, box), QByteArray("ok \xc3\x28 bad"));
}

TEST(CryptoSecretBox, KeysOfOtherSizesAreRefused) {
    const SecretKey good = freshKey();
    const QString box = encryptTextWithDek(good, QStringLiteral("x"));
    const Wrapped w = wrapDek(good, randBytes(32));
    for (int size : {0, 16, 31, 33, 64}) {
        const SecretKey k(QByteArray(size, 'k'));
        EXPECT_THROW(encryptTextWithDek(k, QStringLiteral("x")), ArgumentError) << size;
        EXPECT_THROW(encryptBytesWithDekDeterministic(k, "x", QByteArray(12, 'n')), ArgumentError) << size;
        EXPECT_THROW(decryptTextWithDek(k, box), ArgumentError) << size;
        EXPECT_THROW(wrapDek(k, randBytes(32)), ArgumentError) << size;
        EXPECT_THROW(unwrapDek(k, w), ArgumentError) << size;
    }
}

TEST(CryptoSecretBox, CallableFromManyThreadsAtOnce) {
    std::vector<QFuture<bool>> futures;
    for (int t = 0; t < 8; ++t) {
        futures.push_back(QtConcurrent::run([t] {
            const SecretKey key = freshKey();
            for (int i = 0; i < 200; ++i) {
                const QByteArray plain = QByteArray::number(t) + randBytes(i);
                if (decryptBytesWithDek(key, encryptBytesWithDek(key, plain)) != plain) return false;
                const Wrapped w = wrapDek(key, plain);
                if (unwrapDek(key, w).bytes() != plain) return false;
            }
            return true;
        }));
    }
    for (auto& f : futures) EXPECT_TRUE(f.result());
}

// ---- Key wrapping ----

TEST(CryptoWrap, WrapsAndUnwrapsKeys) {
    const SecretKey kek = freshKey();
    const QByteArray dek = randBytes(32);
    const Wrapped w = wrapDek(kek, dek);
    EXPECT_EQ(w.ct.size(), 44);
    EXPECT_EQ(w.nonce.size(), 16);
    EXPECT_EQ(w.mac.size(), 24);
    EXPECT_EQ(unwrapDek(kek, w).bytes(), dek);
    EXPECT_NE(wrapDek(kek, dek).nonce, w.nonce);
    // The unwrapped length is not checked.
    EXPECT_EQ(unwrapDek(kek, wrapDek(kek, "short")).bytes(), QByteArray("short"));

    EXPECT_THROW(unwrapDek(freshKey(), w), AuthenticationError);
    Wrapped tampered = w;
    tampered.ct = changeFirstChar(w.ct);
    EXPECT_THROW(unwrapDek(kek, tampered), AuthenticationError);
    Wrapped badNonce = w;
    badNonce.nonce = b64(QByteArray(11, 'n'));
    EXPECT_THROW(unwrapDek(kek, badNonce), FormatError);
}

TEST(CryptoWrap, ManyWrapsNeverShareANonce) {
    // Under one key-encryption key a repeated GCM nonce would give both wrapped keys away.
    const SecretKey kek = freshKey();
    const QByteArray dek = randBytes(32);
    QSet<QString> nonces;
    constexpr int kWraps = 20000;
    for (int i = 0; i < kWraps; ++i) nonces.insert(wrapDek(kek, dek).nonce);
    EXPECT_EQ(nonces.size(), kWraps);
    for (int i = 0; i < 1000; ++i) nonces.insert(encryptBytesWithDek(kek, dek).section(QLatin1Char('"'), 3, 3));
    EXPECT_EQ(nonces.size(), kWraps + 1000);
}

TEST(CryptoKdfParams, IterationCountsAboveTheMaximumAreRefused) {
    json::Object o = MkKdfParams::newDefault().toJson();
    for (const std::int64_t iter : {std::int64_t(0), std::int64_t(-5), std::int64_t(MkKdfParams::kMaxIterations + 1),
                                    std::int64_t(2147483647), std::int64_t(1) << 40}) {
        o["iter"] = iter;
        EXPECT_THROW(MkKdfParams::fromJson(o), ArgumentError) << iter;
    }
    o["iter"] = std::int64_t(MkKdfParams::kMaxIterations);
    EXPECT_EQ(MkKdfParams::fromJson(o).iter, MkKdfParams::kMaxIterations);
}

TEST(CryptoWrap, JsonFormAndReader) {
    const Wrapped w{QStringLiteral("C"), QStringLiteral("N"), QStringLiteral("M")};
    EXPECT_EQ(json::write(w.toJson()), QStringLiteral(R"({"ct":"C","nonce":"N","mac":"M"})"));

    const Wrapped r = Wrapped::fromJson(json::parseObject(QStringLiteral(R"({"mac":"m","x":1,"nonce":"n","ct":"c"})")));
    EXPECT_EQ(r.ct, QStringLiteral("c"));
    EXPECT_EQ(r.nonce, QStringLiteral("n"));
    EXPECT_EQ(r.mac, QStringLiteral("m"));

    const char* refused[] = {
        R"({"nonce":"n","mac":"m"})",
        R"({"ct":"c","mac":"m"})",
        R"({"ct":"c","nonce":"n"})",
        R"({"ct":1,"nonce":"n","mac":"m"})",
        R"({"ct":"c","nonce":null,"mac":"m"})",
        R"({"ct":"c","nonce":"n","mac":{}})",
    };
    for (const char* text : refused)
        EXPECT_THROW(Wrapped::fromJson(json::parseObject(QString::fromLatin1(text))), TypeError) << text;

    const SecretKey kek = freshKey();
    const Wrapped real = wrapDek(kek, randBytes(32));
    const Wrapped back = Wrapped::fromJson(json::parseObject(json::write(real.toJson())));
    EXPECT_EQ(unwrapDek(kek, back).bytes(), unwrapDek(kek, real).bytes());
}

// ---- Derivation parameters ----

TEST(CryptoKdfParams, NewDefaultAndJsonForm) {
    const MkKdfParams p = MkKdfParams::newDefault();
    EXPECT_EQ(p.iter, 300000);
    EXPECT_EQ(p.salt.size(), 24);
    EXPECT_EQ(b64d(p.salt).size(), 16);
    EXPECT_NE(MkKdfParams::newDefault().salt, p.salt);
    EXPECT_EQ(json::write(p.toJson()),
              QStringLiteral(R"({"salt":"%1","iter":300000,"kdf":"pbkdf2-hmac-sha256"})").arg(p.salt));

    const MkKdfParams np = MkKdfParams::withIterations(MkKdfParams::kNotePasswordIterations);
    EXPECT_EQ(np.iter, 200000);
    EXPECT_EQ(b64d(np.salt).size(), 16);
}

TEST(CryptoKdfParams, ReaderRules) {
    struct Accepted {
        const char* text;
        qint64 iter;
    };
    const Accepted accepted[] = {
        {R"({"salt":"c2FsdA==","iter":300000.0})", 300000},
        {R"({"salt":"c2FsdA==","iter":300000.9})", 300000},
        {R"({"salt":"c2FsdA==","iter":200000,"kdf":"pbkdf2-hmac-sha256"})", 200000},
        {R"({"kdf":"something-else","iter":5,"salt":"c2FsdA=="})", 5},
    };
    for (const auto& a : accepted) {
        const MkKdfParams p = MkKdfParams::fromJson(json::parseObject(QString::fromLatin1(a.text)));
        EXPECT_EQ(p.iter, a.iter) << a.text;
        EXPECT_EQ(p.salt, QStringLiteral("c2FsdA==")) << a.text;
    }
    const char* refused[] = {
        R"({"salt":"c2FsdA==","iter":"300000"})",
        R"({"salt":"c2FsdA=="})",
        R"({"salt":"c2FsdA==","iter":null})",
        R"({"salt":"c2FsdA==","iter":true})",
        R"({"iter":300000})",
        R"({"salt":42,"iter":300000})",
    };
    for (const char* text : refused)
        EXPECT_THROW(MkKdfParams::fromJson(json::parseObject(QString::fromLatin1(text))), TypeError) << text;

    const MkKdfParams p = MkKdfParams::newDefault();
    const MkKdfParams back = MkKdfParams::fromJson(json::parseObject(json::write(p.toJson())));
    EXPECT_EQ(back.salt, p.salt);
    EXPECT_EQ(back.iter, p.iter);
}

// ---- Keys, random bytes, Base64 ----

TEST(CryptoSecretKey, CopiesAndSourcesSurviveAnotherHolderGoingAway) {
    const QByteArray raw = randBytes(32);
    const QByteArray rawCopy(raw.constData(), raw.size());  // independent buffer to compare against
    SecretKey a(raw);
    {
        SecretKey b = a;
        SecretKey c;
        c = b;
        EXPECT_TRUE(c.equals(a));
    }
    EXPECT_EQ(a.bytes(), rawCopy);
    {
        SecretKey d(raw);
    }
    EXPECT_EQ(raw, rawCopy);

    SecretKey moved = std::move(a);
    EXPECT_EQ(moved.bytes(), rawCopy);
    EXPECT_TRUE(a.isEmpty());  // NOLINT(bugprone-use-after-move)
    moved = SecretKey(randBytes(32));
    EXPECT_EQ(raw, rawCopy);
}

TEST(CryptoSecretKey, EqualsComparesContentAndLength) {
    const QByteArray bytes = randBytes(32);
    EXPECT_TRUE(SecretKey(bytes).equals(SecretKey(QByteArray(bytes.constData(), 32))));
    QByteArray other = bytes;
    other[31] = char(other[31] ^ 1);
    EXPECT_FALSE(SecretKey(bytes).equals(SecretKey(other)));
    EXPECT_FALSE(SecretKey(bytes).equals(SecretKey(bytes.left(31))));
    EXPECT_TRUE(SecretKey().equals(SecretKey()));
}

TEST(CryptoRandom, SizesAndFreshness) {
    EXPECT_EQ(randBytes(0).size(), 0);
    EXPECT_EQ(randBytes(1).size(), 1);
    EXPECT_EQ(randBytes(4096).size(), 4096);
    EXPECT_NE(randBytes(32), randBytes(32));
    EXPECT_THROW(randBytes(-1), ArgumentError);
}

TEST(CryptoBase64, StandardOutputAndStrictInput) {
    EXPECT_EQ(b64(QByteArray("\xfb\xff", 2)), QStringLiteral("+/8="));
    EXPECT_EQ(b64(QByteArray()), QString());
    EXPECT_EQ(b64d(QStringLiteral("+/8=")), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(b64d(QStringLiteral("-_8=")), QByteArray("\xfb\xff", 2));
    for (const char* bad : {"+/8", "+/8==", "+/8=x", "a b=", "ab\u00e9="})
        EXPECT_THROW(b64d(QString::fromUtf8(bad)), FormatError) << bad;
}

// A blob's file read as UTF-8 bytes opens as its text does, the older Base64-wrapped form too,
// and what does not open gives nothing in both.
TEST(CryptoSecretBox, TheUtf8FormOpensWhatTheTextFormOpens) {
    const SecretKey key = freshKey();
    const QByteArray plain = QByteArray("{\"search\":{}} ") + QByteArray(5000, 'x');
    const QString box = encryptBytesWithDek(key, plain);
    QString tampered = box;
    tampered[tampered.indexOf(QStringLiteral("\"ct\":\"")) + 8] = tampered[tampered.indexOf(QStringLiteral("\"ct\":\"")) + 8] == u'A' ? u'B' : u'A';
    const struct {
        const char* name;
        QString text;
        const SecretKey* key;
        bool opens;
    } cases[] = {
        {"as written", box, &key, true},
        {"Base64-wrapped", QString::fromLatin1(box.toUtf8().toBase64()), &key, true},
        {"another key", box, nullptr, false},
        {"tampered", tampered, &key, false},
        {"no ct", QStringLiteral(R"({"nonce":"AAAA","mac":"AAAA"})"), &key, false},
        {"not json", QStringLiteral("{{{"), &key, false},
    };
    const SecretKey other = freshKey();
    for (const auto& c : cases) {
        const SecretKey& k = c.key ? *c.key : other;
        const std::optional<QByteArray> viaText = tryDecryptBytes(k, c.text);
        EXPECT_EQ(tryDecryptBytesUtf8(k, c.text.toUtf8()), viaText) << c.name;
        EXPECT_EQ(viaText.has_value(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(*viaText, plain) << c.name;
        }
    }
}

// The encoder the sealed files use writes exactly what the standard one does, padding
// included, and not a byte past its size.
TEST(CryptoBase64, TheWriterMatchesTheStandardEncoding) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(255 - i));
    std::vector<QByteArray> inputs;
    for (int n = 0; n <= 7; ++n) inputs.push_back(all.left(n));  // every remainder, twice
    inputs.push_back(all);
    inputs.push_back(QByteArray(3 * 1024 + 2, '\xff'));
    inputs.push_back(randBytes(100001));
    for (const QByteArray& in : inputs) {
        const QByteArray expected = in.toBase64();
        ASSERT_EQ(base64Size(in.size()), expected.size()) << in.size();
        QByteArray out(expected.size() + 4, '#');
        const char* end = writeBase64(out.data(), in.constData(), in.size());
        EXPECT_EQ(end - out.constData(), expected.size()) << in.size();
        EXPECT_EQ(out.left(expected.size()), expected) << in.size();
        EXPECT_EQ(out.mid(expected.size()), QByteArray(4, '#')) << in.size();
    }
}

// The sealed form made as UTF-8 bytes is the text form's layout, and both readers open it.
TEST(CryptoSecretBox, TheUtf8SealHasTheTextLayoutAndOpens) {
    const SecretKey key = freshKey();
    const QRegularExpression layout(QStringLiteral(R"re(^\{"nonce":"[A-Za-z0-9+/]{16}","mac":"[A-Za-z0-9+/]{22}==","ct":"([A-Za-z0-9+/=]*)"\}$)re"));
    for (const QByteArray& plain : {QByteArray(), QByteArray("a"), QByteArray("ab"), QByteArray("abc"),
                                    QByteArray("库 😀").append('\0'), randBytes(70000)}) {
        const QByteArray sealed = encryptBytesWithDekUtf8(key, plain);
        const QRegularExpressionMatch m = layout.match(QString::fromLatin1(sealed));
        ASSERT_TRUE(m.hasMatch()) << sealed.left(80).toStdString();
        EXPECT_EQ(m.captured(1).size(), 4 * ((plain.size() + 2) / 3));
        EXPECT_EQ(decryptBytesWithDek(key, QString::fromUtf8(sealed)), plain);
        EXPECT_EQ(tryDecryptBytesUtf8(key, sealed), std::optional<QByteArray>(plain));
        EXPECT_FALSE(tryDecryptBytesUtf8(freshKey(), sealed).has_value());
    }
}

// Plaintext handed over and held by nobody else is sealed in its own buffer: the same text as
// from a plaintext still held elsewhere, for every length around a group of three and a slice.
TEST(CryptoSecretBox, PlaintextHandedOverIsSealedInItsOwnBuffer) {
    const SecretKey key = freshKey();
    const QRegularExpression layout(QStringLiteral(R"re(^\{"nonce":"[A-Za-z0-9+/]{16}","mac":"[A-Za-z0-9+/]{22}==","ct":"([A-Za-z0-9+/=]*)"\}$)re"));
    const QByteArray source = randBytes(3 * 4096 * 3 + 7);
    for (const qsizetype n : {1, 2, 3, 4, 5, 12287, 12288, 12289, 24576, 24577, 36871}) {
        const QByteArray plain = source.left(n);
        QByteArray handed(plain.constData(), n);  // a buffer of its own
        const QByteArray sealed = encryptBytesWithDekUtf8(key, std::move(handed));
        const QRegularExpressionMatch m = layout.match(QString::fromLatin1(sealed));
        ASSERT_TRUE(m.hasMatch()) << n;
        EXPECT_EQ(m.captured(1).size(), 4 * ((n + 2) / 3)) << n;
        EXPECT_EQ(decryptBytesWithDek(key, QString::fromUtf8(sealed)), plain) << n;
        // A plaintext another holder shares is left as it was.
        QByteArray shared = plain;
        const QByteArray other = encryptBytesWithDekUtf8(key, std::move(shared));
        EXPECT_EQ(plain, source.left(n));
        EXPECT_EQ(decryptBytesWithDek(key, QString::fromUtf8(other)), plain) << n;
    }
}
