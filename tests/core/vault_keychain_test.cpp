#include "core/vault_keychain.h"
#include "platform/credential_store.h"
#include "utils/encoding.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

using namespace skerrow;
using test::run;

namespace {

using Opt = std::optional<QString>;
Opt some(const char16_t* text) { return QString::fromUtf16(text); }

std::string show(const Opt& v) { return v ? '"' + v->toStdString() + '"' : std::string("nothing"); }

// Entry names computed here, independently of the keychain.
QString pwdKey(const QString& vaultPath) {
    return QStringLiteral("vault_pwd_") +
           QString::fromLatin1(QCryptographicHash::hash(vaultPath.toUtf8(), QCryptographicHash::Sha256).toHex());
}
QString fpKey(const QString& vaultId) { return QStringLiteral("mk_fp_") + vaultId; }

class VaultKeychainTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& key : created_) {
            try {
                run(store_.remove(key));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "cleanup of " << key.toStdString() << ": " << e.what();
            }
        }
    }

    QString vault(const QString& path) {
        created_ << pwdKey(path);
        return path;
    }
    QString vaultId(const QString& id) {
        created_ << fpKey(id);
        return id;
    }

    CredentialStore store_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    VaultKeychain keychain_{store_};
    QStringList created_;
};

}  // namespace

TEST_F(VaultKeychainTest, FingerprintMustMatchExactly) {
    struct Case {
        const char16_t* name;
        std::optional<const char16_t*> savedFp;  // nothing: saved with savePassword
        const char16_t* password;
        const char16_t* askedFp;
        Opt expected;
    };
    const Case cases[] = {
        {u"no fp, asked empty", std::nullopt, u"pw", u"", std::nullopt},
        {u"no fp, asked some", std::nullopt, u"pw", u"fp-1", std::nullopt},
        {u"same fp", u"fp-Abc", u"pw", u"fp-Abc", some(u"pw")},
        {u"other case", u"fp-Abc", u"pw", u"fp-abc", std::nullopt},
        {u"trailing blank", u"fp-Abc", u"pw", u"fp-Abc ", std::nullopt},
        {u"other fp", u"fp-Abc", u"pw", u"fp-Abd", std::nullopt},
        {u"asked empty", u"fp-Abc", u"pw", u"", std::nullopt},
        {u"saved empty fp", u"", u"pw", u"", std::nullopt},
        {u"empty password", u"fp-Abc", u"", u"fp-Abc", std::nullopt},
        {u"non-ASCII", u"指纹-ü", u"密码 🔑", u"指纹-ü", some(u"密码 🔑")},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const QString path = vault(QStringLiteral("/vaults/case-%1").arg(i++));
        const QString password = QString::fromUtf16(c.password);
        if (c.savedFp)
            run(keychain_.savePasswordWithFingerprint(path, QString::fromUtf16(*c.savedFp), password));
        else
            run(keychain_.savePassword(path, password));

        const Opt matched = run(keychain_.readPasswordIfFingerprintMatches(path, QString::fromUtf16(c.askedFp)));
        EXPECT_EQ(matched, c.expected) << show(matched);
        // The plain read gives the password whatever the fingerprint, an empty one included.
        EXPECT_EQ(run(keychain_.readPassword(path)), Opt(password));
    }
}

TEST_F(VaultKeychainTest, PasswordEntryIsCompactJsonWithPwdThenFp) {
    // SHA-256 of "abc" is a published test vector.
    const QString path = vault(QStringLiteral("abc"));
    const QString key = QStringLiteral("vault_pwd_ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    run(keychain_.savePasswordWithFingerprint(path, QStringLiteral("f p"), QStringLiteral("p\"w 密")));
    EXPECT_EQ(run(store_.read(key)), Opt(QStringLiteral(R"({"pwd":"p\"w 密","fp":"f p"})")));

    run(keychain_.savePassword(path, QStringLiteral("second")));
    EXPECT_EQ(run(store_.read(key)), Opt(QStringLiteral(R"({"pwd":"second","fp":""})")));
}

TEST_F(VaultKeychainTest, StoredEntriesOfOtherShapes) {
    struct Case {
        const char16_t* text;
        Opt password;  // from readPassword
        Opt matched;   // from readPasswordIfFingerprintMatches with "fp"
    };
    const Case cases[] = {
        {uR"({"value":"old"})", some(u"old"), std::nullopt},
        {uR"({"value":"old","fp":"fp"})", some(u"old"), std::nullopt},
        {uR"({"pwd":null,"value":"old","fp":"fp"})", some(u"old"), std::nullopt},
        {uR"({"pwd":"new","value":"old","fp":"fp"})", some(u"new"), some(u"new")},
        {uR"({"fp":"fp","pwd":"p"})", some(u"p"), some(u"p")},
        {uR"({"pwd":"p","fp":null})", some(u"p"), std::nullopt},
        {uR"({"pwd":"p"})", some(u"p"), std::nullopt},
        {uR"({"pwd":"","value":"old","fp":"fp"})", some(u""), std::nullopt},
        {uR"({"pwd":5,"value":"old","fp":"fp"})", some(u"old"), std::nullopt},
        {uR"({"pwd":"p","fp":7})", some(u"p"), std::nullopt},
        {uR"({})", std::nullopt, std::nullopt},
        {uR"(not json)", std::nullopt, std::nullopt},
        {uR"({"pwd":"p","fp":"fp")", std::nullopt, std::nullopt},
        {uR"(["pwd","p"])", std::nullopt, std::nullopt},
        {uR"("pwd")", std::nullopt, std::nullopt},
        {uR"(null)", std::nullopt, std::nullopt},
        {u"", std::nullopt, std::nullopt},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const QString path = vault(QStringLiteral("/vaults/raw-%1").arg(i++));
        run(store_.write(pwdKey(path), text));

        Opt password, matched;
        ASSERT_NO_THROW(password = run(keychain_.readPassword(path)));
        ASSERT_NO_THROW(matched = run(keychain_.readPasswordIfFingerprintMatches(path, QStringLiteral("fp"))));
        EXPECT_EQ(password, c.password) << show(password);
        EXPECT_EQ(matched, c.matched) << show(matched);
        // Read, never repaired or removed.
        EXPECT_EQ(run(store_.read(pwdKey(path))), Opt(text));
    }
}

TEST_F(VaultKeychainTest, PathsAreTakenAsWritten) {
    const QString paths[] = {
        vault(QStringLiteral(R"(C:\Vaults\Work)")), vault(QStringLiteral("C:/Vaults/Work")),
        vault(QStringLiteral("c:/vaults/work")),    vault(QStringLiteral("C:/Vaults/Work/")),
        vault(QStringLiteral("/home/ü/笔记库")),
    };
    for (int i = 0; i < int(std::size(paths)); ++i)
        run(keychain_.savePasswordWithFingerprint(paths[i], QStringLiteral("fp"), QStringLiteral("pw-%1").arg(i)));
    for (int i = 0; i < int(std::size(paths)); ++i)
        EXPECT_EQ(run(keychain_.readPassword(paths[i])), Opt(QStringLiteral("pw-%1").arg(i))) << paths[i].toStdString();

    run(keychain_.deletePassword(paths[0]));
    EXPECT_EQ(run(keychain_.readPassword(paths[0])), std::nullopt);
    EXPECT_EQ(run(keychain_.readPasswordIfFingerprintMatches(paths[0], QStringLiteral("fp"))), std::nullopt);
    EXPECT_EQ(run(keychain_.readPassword(paths[1])), Opt(QStringLiteral("pw-1")));
    // The non-ASCII path is named by the SHA-256 of its UTF-8 bytes.
    EXPECT_TRUE(run(store_.read(pwdKey(paths[4]))).has_value());
}

TEST_F(VaultKeychainTest, DeletingAnAbsentPasswordIsFine) {
    const QString path = vault(QStringLiteral("/vaults/never-saved"));
    EXPECT_NO_THROW(run(keychain_.deletePassword(path)));
    EXPECT_EQ(run(keychain_.readPassword(path)), std::nullopt);
}

TEST_F(VaultKeychainTest, MasterKeyFingerprintIsPlainTextUnderTheVaultId) {
    const QString id = vaultId(uuidV4());
    const QString fp1 = sha256Hex("first mk.json");
    const QString fp2 = sha256Hex("second mk.json");

    EXPECT_EQ(run(keychain_.readMkFingerprint(id)), std::nullopt);
    run(keychain_.saveMkFingerprint(id, fp1));
    EXPECT_EQ(run(keychain_.readMkFingerprint(id)), Opt(fp1));
    EXPECT_EQ(run(store_.read(fpKey(id))), Opt(fp1));

    run(keychain_.saveMkFingerprint(id, fp2));
    EXPECT_EQ(run(keychain_.readMkFingerprint(id)), Opt(fp2));
    // Another vault and the password entries are apart.
    EXPECT_EQ(run(keychain_.readMkFingerprint(id + QStringLiteral("x"))), std::nullopt);
    EXPECT_EQ(run(keychain_.readPassword(id)), std::nullopt);
}

TEST(VaultKeychainUnreachable, FingerprintReadDegradesOthersRaise) {
    test::TempDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir.file(QStringLiteral("no-bus")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(SKERROW_TEST_BIN_DIR "/credential_store_child"),
                {QStringLiteral("skerrow-notes-test-") + uuidV4()});
    ASSERT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("readMkFingerprint=none"))) << lines.join(u'\n').toStdString();
    for (const char* op : {"readPassword", "savePassword"}) {
        const QString prefix = QString::fromLatin1(op) + QStringLiteral("=unavailable:");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }))
            << op << " in:\n"
            << lines.join(u'\n').toStdString();
    }
}
