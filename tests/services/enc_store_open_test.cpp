// Opening a vault: the layout of a new vault, wrong passwords and cancels,
// older unencrypted indexes, the vault DEK and the shared instance.

#include "config/error_messages.h"
#include "enc_store_fixture.h"

#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::test {
namespace {

class StoreOpenTest : public StoreTest {};

QString toError() {
    try {
        VaultSession::require();
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST_F(StoreOpenTest, NewVaultGetsTheFullLayout) {
    const QString vault = tmp_.file(QStringLiteral("new"));
    auto script = passwordScript();
    auto repo = openVault(vault, script);

    EXPECT_EQ(script->prompts, QStringList{QStringLiteral("Set vault password for new vault")});
    for (const char* dir : {"notes", "notes/attachments", ".trash", ".keyguard", ".keyguard/index_snapshots"})
        EXPECT_TRUE(QFileInfo(vault + QLatin1Char('/') + QLatin1String(dir)).isDir()) << dir;

    const QByteArray mkText = readFile(vault + QStringLiteral("/mk.json"));
    const json::Object mk = json::parseObject(QString::fromUtf8(mkText));
    ASSERT_EQ(mk.size(), 3u);
    auto it = mk.begin();
    EXPECT_EQ(it++->key(), "salt");
    EXPECT_EQ(it++->key(), "iter");
    EXPECT_EQ(it->key(), "kdf");
    EXPECT_EQ(json::getInt(mk, "iter"), 300000);
    EXPECT_EQ(json::getString(mk, "kdf"), QStringLiteral("pbkdf2-hmac-sha256"));
    EXPECT_EQ(QString::fromUtf8(mkText), json::write(mk));  // compact

    EXPECT_EQ(QString::fromUtf8(readFile(vault + QStringLiteral("/.keyguard/vault_id"))), sha256Hex(mkText));
    EXPECT_EQ(repo->vaultId(), sha256Hex(mkText));
    // {"version":1,"saved":<ms>,"items":[]}: "saved" ranks snapshots by their content.
    const json::Object index = decryptIndex(vault);
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(json::getInt(index, "version"), 1);
    EXPECT_GT(json::getInt(index, "saved"), 0);
    EXPECT_TRUE(json::asArray(index.at("items"), "items").empty());

    // The vault DEK is sealed under the master key and held by the store.
    const json::Object sealed = json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/.keyguard/vault.dek.sealed"))));
    const crypto::SecretKey dek = crypto::unwrapDek(*repo->masterKey(), crypto::Wrapped::fromJson(sealed));
    ASSERT_TRUE(repo->vaultDek().has_value());
    EXPECT_TRUE(dek.equals(*repo->vaultDek()));

    // "mk.json" is sealed at creation.
    EXPECT_EQ(readFile(vault + QStringLiteral("/.keyguard/mk.sealed")), mkText);
    EXPECT_EQ(QString::fromUtf8(readFile(vault + QStringLiteral("/.keyguard/mk.fingerprint"))), sha256Hex(mkText));
    EXPECT_TRUE(repo->isUnlocked());
    EXPECT_TRUE(repo->records().isEmpty());
}

TEST_F(StoreOpenTest, CancellingANewVaultLeavesNoIndexAndKeepsTheSalt) {
    const QString vault = tmp_.file(QStringLiteral("new"));
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto script = passwordScript(answer);  // nothing and "" both cancel
        auto repo = makeRepo(script);
        EXPECT_EQ(errorOf<StateError>(repo->init(vault)), QStringLiteral("Password incorrect or cancelled"));
        EXPECT_EQ(script->prompts, QStringList{QStringLiteral("Set vault password for new vault")});
        EXPECT_FALSE(repo->isUnlocked());
    }
    EXPECT_TRUE(QFileInfo::exists(vault + QStringLiteral("/mk.json")));
    EXPECT_TRUE(QFileInfo::exists(vault + QStringLiteral("/.keyguard/vault_id")));
    EXPECT_FALSE(QFileInfo::exists(vault + QStringLiteral("/index.json.enc")));
    const QByteArray mkBefore = readFile(vault + QStringLiteral("/mk.json"));

    auto script = passwordScript();
    auto repo = openVault(vault, script);
    EXPECT_EQ(script->prompts, QStringList{QStringLiteral("Set vault password for new vault")});
    EXPECT_EQ(readFile(vault + QStringLiteral("/mk.json")), mkBefore);
}

TEST_F(StoreOpenTest, WrongPasswordOrCancelChangesNoFile) {
    const QString vault = freshVaultCopy();
    {
        auto repo = openVault(vault);  // a record, so the vault holds a note
        run(repo->create(QStringLiteral("note"), {}, QStringLiteral("kept")));
    }
    const auto before = treeState(vault);
    for (const std::optional<QString>& answer : {std::optional<QString>(QStringLiteral("wrong")), std::optional<QString>()}) {
        auto script = passwordScript(answer);
        auto repo = makeRepo(script);
        EXPECT_EQ(errorOf<StateError>(repo->init(vault)), QStringLiteral("Password incorrect or cancelled"));
        EXPECT_EQ(script->prompts, QStringList{QStringLiteral("Enter vault password to unlock")});
        EXPECT_FALSE(repo->isUnlocked());
        EXPECT_TRUE(repo->records().isEmpty());
        EXPECT_TRUE(run(repo->list()).isEmpty());  // asks again, fails again, no error
        EXPECT_EQ(treeState(vault), before);
    }

    ScopedLocalization zh(QStringLiteral("zh"));
    auto repo = makeRepo(passwordScript(QStringLiteral("wrong")));
    try {
        run(repo->init(vault));
        ADD_FAILURE() << "opened";
    } catch (const PasswordRefusedError& e) {
        EXPECT_EQ(e.code(), ErrorCode::wrongPassword);
        EXPECT_EQ(userMessage(e), QStringLiteral("口令错误或已取消"));
    }
}

TEST_F(StoreOpenTest, RightPasswordLoadsTheRecords) {
    const QString vault = freshVaultCopy();
    QString id;
    {
        auto repo = openVault(vault);
        id = run(repo->create(QStringLiteral("note"), {QStringLiteral("x")}, QStringLiteral("Hello"))).id;
    }
    auto repo = openVault(vault);
    ASSERT_EQ(repo->records().size(), 1);
    EXPECT_EQ(repo->records().first().id, id);
    EXPECT_EQ(repo->records().first().title, QStringLiteral("Hello"));
    EXPECT_TRUE(repo->vaultDek().has_value());
}

TEST_F(StoreOpenTest, OlderUnencryptedIndexIsCheckedAndRewrittenEncrypted) {
    const QString vault = tmp_.file(QStringLiteral("old"));
    QDir().mkpath(vault);
    const crypto::MkKdfParams params = crypto::MkKdfParams::newDefault();
    writeFile(vault + QStringLiteral("/mk.json"), json::writeUtf8(params.toJson()));
    const crypto::SecretKey key = crypto::deriveMkSync(kVaultPassword, params);
    const crypto::Wrapped wrap = crypto::wrapDek(key, crypto::randBytes(32));
    const QString plain = QStringLiteral(R"({"items":[{"id":"n1","title":"Old","created":1,"updated":2,"wraps":{"mk":)") +
                          json::write(wrap.toJson()) + QStringLiteral("}}]}");

    for (const QByteArray& form : {plain.toUtf8(), plain.toUtf8().toBase64()}) {
        writeFile(vault + QStringLiteral("/index.json.enc"), form);
        {
            auto repo = makeRepo(passwordScript(QStringLiteral("not it")));
            EXPECT_EQ(errorOf<StateError>(repo->init(vault)), QStringLiteral("Password incorrect or cancelled"));
            EXPECT_TRUE(repo->records().isEmpty());
            EXPECT_EQ(readFile(vault + QStringLiteral("/index.json.enc")), form);
        }
        auto repo = openVault(vault);
        ASSERT_EQ(repo->records().size(), 1);
        EXPECT_EQ(repo->records().first().title, QStringLiteral("Old"));
        const json::Object index = decryptIndex(vault);  // now in the encrypted form
        EXPECT_EQ(json::getInt(index, "version"), 1);
        EXPECT_EQ(json::getString(json::asObject(json::asArray(index.at("items"), "items").at(0), "item"), "title"),
                  QStringLiteral("Old"));
    }
}

TEST_F(StoreOpenTest, OlderIndexWithoutWrappedKeysAcceptsAnyPassword) {
    const QString vault = tmp_.file(QStringLiteral("old"));
    QDir().mkpath(vault);
    writeFile(vault + QStringLiteral("/mk.json"), json::writeUtf8(crypto::MkKdfParams::newDefault().toJson()));
    writeFile(vault + QStringLiteral("/index.json.enc"), R"({"items":[{"id":"n1","title":"Bare","created":1,"updated":2}]})");
    auto repo = openVault(vault, passwordScript(QStringLiteral("anything")));
    EXPECT_EQ(repo->records().size(), 1);
    EXPECT_EQ(json::getInt(decryptIndex(vault, QStringLiteral("anything")), "version"), 1);
}

TEST_F(StoreOpenTest, UnreadableVaultDekFallsBackToTheMasterKey) {
    const QString vault = freshVaultCopy();
    writeFile(vault + QStringLiteral("/.keyguard/vault.dek.sealed"), R"({"ct":"AAAA","nonce":"AAAAAAAAAAAAAAAA","mac":"AAAAAAAAAAAAAAAAAAAAAA=="})");
    const QByteArray sealed = readFile(vault + QStringLiteral("/.keyguard/vault.dek.sealed"));
    auto repo = openVault(vault);
    EXPECT_TRUE(repo->isUnlocked());
    EXPECT_FALSE(repo->vaultDek().has_value());
    EXPECT_EQ(readFile(vault + QStringLiteral("/.keyguard/vault.dek.sealed")), sealed) << "never replaced by a new key";
    // Blobs go under the master key meanwhile.
    run(repo->writeVaultBlob(QStringLiteral("probe"), "x"));
    EXPECT_TRUE(crypto::tryDecryptBytes(*repo->masterKey(),
                                        QString::fromUtf8(readFile(vault + QStringLiteral("/probe.enc.json")))));
}

TEST_F(StoreOpenTest, BadMkJsonWithoutASealedCopyFailsBeforeThePrompt) {
    const QString vault = freshVaultCopy();
    QFile::remove(vault + QStringLiteral("/.keyguard/mk.sealed"));
    writeFile(vault + QStringLiteral("/.keyguard/vault_id"), uuidV4().toUtf8());  // nothing in the credential store
    for (const char* text : {"[1,2]", R"({"salt":"AAAA","iter":"many"})", R"({"iter":300000})", "not json"}) {
        writeFile(vault + QStringLiteral("/mk.json"), text);
        auto script = passwordScript();
        auto repo = makeRepo(script);
        EXPECT_THROW(run(repo->init(vault)), AppError) << text;
        EXPECT_TRUE(script->prompts.isEmpty()) << text;
    }
}

TEST_F(StoreOpenTest, OpensOnlyOnceAndIsSharedOnlyOnceMadeTheOpenVault) {
    const QString vault = freshVaultCopy();
    auto first = openVault(vault);
    EXPECT_THROW(run(first->init(vault)), StateError);
    EXPECT_TRUE(first->isUnlocked());
    // Made and opened is not shared: only a vault session makes a store the open vault's.
    EXPECT_EQ(toError(), QStringLiteral("No vault is open"));
    auto second = makeRepo();
    EXPECT_EQ(toError(), QStringLiteral("No vault is open"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(toError(), QStringLiteral("没有打开的笔记库"));
}

TEST_F(StoreOpenTest, OperationsThatNeedTheKeyAskOnceWithTheirOwnPrompt) {
    const QString vault = freshVaultCopy();
    auto script = passwordScript(std::nullopt);
    auto repo = makeRepo(script);
    EXPECT_THROW(run(repo->init(vault)), StateError);
    script->prompts.clear();
    EXPECT_EQ(errorOf<StateError>(repo->updateCreatedMs(QStringLiteral("x"), QDate(2020, 1, 1))),
              QStringLiteral("Vault password not provided or incorrect"));
    EXPECT_EQ(script->prompts, QStringList{QStringLiteral("Enter vault password to modify creation date")});

    script->fallback = kVaultPassword;
    EXPECT_TRUE(run(repo->listTrash()).isEmpty());
    EXPECT_EQ(script->prompts.last(), QStringLiteral("Enter vault password to view trash"));
    EXPECT_TRUE(repo->isUnlocked());
}

}  // namespace
}  // namespace skerrow::test
