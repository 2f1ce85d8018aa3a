#include "core/sync/sync_keychain.h"
#include "platform/credential_store.h"
#include "utils/encoding.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

using namespace skerrow;
using test::run;

namespace {

using Opt = std::optional<QString>;

// The store's key computed here, apart from the keychain.
QString expectedKey(const QString& account) {
    return QStringLiteral("sync_pwd_") +
           QString::fromLatin1(
               QCryptographicHash::hash((QStringLiteral("sync:") + account).toUtf8(), QCryptographicHash::Sha256)
                   .toHex());
}
QString oldKey(const QString& account) { return QStringLiteral("sync-password:") + account; }

// A credential-store service of the test's own on the real keyring.
class SyncKeychainTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& account : accounts_) {
            try {
                run(store_.remove(expectedKey(account)));
                run(store_.remove(oldKey(account)));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "cleanup: " << e.what();
            }
        }
    }
    QString account(const QString& text) {
        accounts_ << text;
        return text;
    }

    CredentialStore store_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SyncKeychain keychain_{store_};
    QStringList accounts_;
};

}  // namespace

TEST_F(SyncKeychainTest, KeysAreTheDigestOfTheAccountText) {
    static const QRegularExpression form(QStringLiteral("^sync_pwd_[0-9a-f]{64}$"));
    for (const QString& a :
         {QStringLiteral("https://dav.example.com/dav|me"), QStringLiteral("jianguoyun|名字@example.cn"),
          QStringLiteral("dropbox_refresh_token"), QString()}) {
        const QString key = SyncKeychain::keyFor(a);
        EXPECT_EQ(key, expectedKey(a)) << a.toStdString();
        EXPECT_EQ(key.size(), 73);
        EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
    }
    EXPECT_EQ(SyncKeychain::accountKey(QStringLiteral(" https://h/dav "), QStringLiteral(" me ")),
              QStringLiteral("https://h/dav|me"));
}

TEST_F(SyncKeychainTest, SavedSecretIsReadUnderTheKeyOnly) {
    const QString a = account(QStringLiteral("https://dav.example.com/dav/|me"));
    run(keychain_.savePassword(a, QStringLiteral(" pass word ")));
    EXPECT_EQ(run(keychain_.readPassword(a)), Opt(QStringLiteral(" pass word ")));
    EXPECT_EQ(run(store_.read(expectedKey(a))), Opt(QStringLiteral(" pass word ")));
    EXPECT_EQ(run(store_.read(oldKey(a))), std::nullopt);
    // Another text is another entry: no trailing slash, other letter case, other user.
    for (const QString& other :
         {QStringLiteral("https://dav.example.com/dav|me"), QStringLiteral("https://DAV.example.com/dav/|me"),
          QStringLiteral("https://dav.example.com/dav/|Me")})
        EXPECT_EQ(run(keychain_.readPassword(account(other))), std::nullopt) << other.toStdString();
    // Replaced by a later save; an empty secret is stored as one.
    run(keychain_.savePassword(a, QString()));
    EXPECT_EQ(run(keychain_.readPassword(a)), Opt(QString()));
}

TEST_F(SyncKeychainTest, DeleteTwiceSucceeds) {
    const QString a = account(QStringLiteral("jianguoyun|me@example.com"));
    run(keychain_.savePassword(a, QStringLiteral("pw")));
    run(keychain_.deletePassword(a));
    EXPECT_EQ(run(keychain_.readPassword(a)), std::nullopt);
    EXPECT_NO_THROW(run(keychain_.deletePassword(a)));
    EXPECT_NO_THROW(run(keychain_.deletePassword(account(QStringLiteral("never saved|x")))));
    EXPECT_EQ(run(store_.read(expectedKey(a))), std::nullopt);
}

TEST_F(SyncKeychainTest, EntryUnderTheOldNameIsMovedOnRead) {
    const QString a = account(QStringLiteral("https://h.example/dav|me"));
    run(store_.write(oldKey(a), QStringLiteral("saved before")));
    EXPECT_EQ(run(keychain_.readPassword(a)), Opt(QStringLiteral("saved before")));
    EXPECT_EQ(run(store_.read(expectedKey(a))), Opt(QStringLiteral("saved before")));
    EXPECT_EQ(run(store_.read(oldKey(a))), std::nullopt);
    EXPECT_EQ(run(keychain_.readPassword(a)), Opt(QStringLiteral("saved before")));
}

TEST_F(SyncKeychainTest, OldEntryNeverComesBackAfterSaveOrDelete) {
    // Deleted while still under the old name.
    const QString a = account(QStringLiteral("https://a.example/dav|me"));
    run(store_.write(oldKey(a), QStringLiteral("old")));
    run(keychain_.deletePassword(a));
    EXPECT_EQ(run(keychain_.readPassword(a)), std::nullopt);
    EXPECT_EQ(run(store_.read(oldKey(a))), std::nullopt);
    // Saved anew, then deleted: the old one does not stand in.
    const QString b = account(QStringLiteral("https://b.example/dav|me"));
    run(store_.write(oldKey(b), QStringLiteral("old")));
    run(keychain_.savePassword(b, QStringLiteral("new")));
    EXPECT_EQ(run(keychain_.readPassword(b)), Opt(QStringLiteral("new")));
    run(keychain_.deletePassword(b));
    EXPECT_EQ(run(keychain_.readPassword(b)), std::nullopt);
}
