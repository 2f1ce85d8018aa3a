// Master password change, password checks, hint and recovery key, against real
// vault folders holding notes (one with a note password), vault blobs under the
// vault DEK and under the master key, decoration blobs, texts of other features
// under the master key and index snapshots. A change is also cut short after
// each of its stages, and the vault must then open with either password and
// finish it.

#include "enc_store_fixture.h"
#include "enc_store_test_access.h"

#include "core/recovery_key.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDirIterator>
#include <QThread>

#include <functional>

namespace skerrow {

namespace test {
namespace {

using Access = EncryptedRepoTestAccess;

const QString kNewPassword = QStringLiteral("a brand new pass phrase");
const QString kNotePassword = QStringLiteral("note secret");
const QString kHint = QStringLiteral("the stable");
const QString kRecordName = QStringLiteral(".keyguard/mk_change.json");
const QString kMismatchedName =
    QStringLiteral("decoration_blobs/") + sha256Hex("not these bytes") + QStringLiteral(".png.enc.json");
const QString kUpperCaseName =
    QStringLiteral("decoration_blobs/") + sha256Hex("upper").toUpper() + QStringLiteral(".png.enc.json");

QByteArray pngLike(const char* tag) {
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b.append(tag);
    b.append(QByteArray(200, '\x42'));
    return b;
}

crypto::MkKdfParams paramsOf(const QString& vault) {
    return crypto::MkKdfParams::fromJson(
        json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/mk.json")))));
}

crypto::SecretKey keyOf(const QString& vault, const QString& password) {
    return crypto::deriveMkSync(password, paramsOf(vault));
}

// Every copy gets a vault id of its own, so that the fingerprints that the keyguard
// keeps in the credential store never mix between tests.
void giveOwnVaultId(const QString& vault) {
    writeFile(vault + QStringLiteral("/.keyguard/vault_id"), uuidV4().toUtf8());
}

// What the prepared vault holds, for reading back.
struct Content {
    QString vault;
    QMap<QString, QString> notes;  // id -> document JSON text
    QString lockedId;
    QByteArray derivedIndex;
    QByteArray legacyBlob;  // a vault blob from before the vault had a DEK
    QMap<QString, QByteArray> decorations;
    QString reminderText;
    QString historyText;
    QString recoveryKey;
    QStringList untouched;  // decoration files the change must leave as they are
};

QCoro::Task<void> fill(std::shared_ptr<EncryptedRepo> repo, Content* c) {
    const QStringList tags{QStringLiteral("t")};
    for (int i = 0; i < 3; ++i) {
        const IndexRecord r = co_await repo->create(QStringLiteral("note"), tags, QStringLiteral("Note %1").arg(i));
        json::Object doc = *co_await repo->readPrimaryJson(r.id);
        doc["title"] = json::str(QStringLiteral("Note %1, edited").arg(i));
        co_await repo->writePrimaryJson(r.id, doc);
        c->notes.insert(r.id, json::write(doc));
        if (i == 1) c->lockedId = r.id;
    }
    co_await repo->setNotePassword(c->lockedId, kNotePassword, QStringLiteral("np hint"));

    c->derivedIndex = QByteArray("{\"derived\":true}");
    co_await repo->writeVaultBlob(QStringLiteral("derived_index"), c->derivedIndex);
    c->legacyBlob = QByteArray("legacy cache under the master key");
    fileio::ensureDir(c->vault + QStringLiteral("/derived"));
    writeFile(c->vault + QStringLiteral("/derived/legacy_cache.enc.json"),
              crypto::encryptBytesWithDek(*repo->masterKey(), c->legacyBlob).toUtf8());

    const QList<QByteArray> images = {pngLike("sun"), pngLike("moon")};
    for (const QByteArray& png : images) {
        co_await repo->writeDecorationBlob(sha256Hex(png), png);
        c->decorations.insert(sha256Hex(png), png);
    }
    // Left alone by the change: content that is not what its name says, and a name of upper-case digits.
    const QByteArray other = pngLike("other");
    writeFile(
        c->vault + QLatin1Char('/') + kMismatchedName,
        crypto::encryptBytesWithDekDeterministic(*repo->masterKey(), other, crypto::contentNonce(other)).toUtf8());
    writeFile(c->vault + QLatin1Char('/') + kUpperCaseName,
              crypto::encryptBytesWithDek(*repo->masterKey(), pngLike("upper")).toUtf8());
    c->untouched = {kMismatchedName, kUpperCaseName};

    // Texts that other features keep under the master key, one of them in the Base64 form.
    c->reminderText = QStringLiteral("{\"reminder\":\"water the plants\"}");
    fileio::ensureDir(c->vault + QStringLiteral("/reminders"));
    writeFile(c->vault + QStringLiteral("/reminders/r1.json.enc"), repo->encryptWithMk(c->reminderText).toUtf8());
    c->historyText = QStringLiteral("[{\"fired\":1}]");
    writeFile(c->vault + QStringLiteral("/.reminder_history.json"),
              base64Encode(repo->encryptWithMk(c->historyText).toUtf8()).toUtf8());

    co_await repo->setVaultPasswordHint(kHint);
    c->recoveryKey = co_await repo->setupRecoveryKey();
}

const Content& content() {
    static QTemporaryDir dir;
    static const Content c = [] {
        Content out;
        out.vault = dir.filePath(QStringLiteral("vault"));
        copyTree(preparedVault(), out.vault);
        giveOwnVaultId(out.vault);
        // An hour back, so that no snapshot of the fixture shares its name (its second) with
        // the one a test's own index save takes.
        ScopedManualClock clock(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
        auto repo = openVault(out.vault);
        run(fill(repo, &out));
        // Index snapshots with names a second apart, and one in the older plain form.
        for (int i = 0; i < 3; ++i) {
            clock->advance(1000);
            run(repo->saveIndex());
        }
        writeFile(out.vault + QStringLiteral("/.keyguard/index_snapshots/20200101-000000.enc"),
                  json::writeUtf8(decryptIndex(out.vault)));
        return out;
    }();
    return c;
}

// The old password's key is the same for every copy of the prepared vault.
const crypto::SecretKey& oldKey() {
    static const crypto::SecretKey key = keyOf(content().vault, kVaultPassword);
    return key;
}

void expectReadsEverything(EncryptedRepo& repo) {
    const Content& c = content();
    EXPECT_EQ(run(repo.list()).size(), c.notes.size());
    for (auto it = c.notes.begin(); it != c.notes.end(); ++it) {
        std::optional<QString> np;
        if (it.key() == c.lockedId) np = kNotePassword;
        const std::optional<json::Object> doc = run(repo.readPrimaryJson(it.key(), np));
        ASSERT_TRUE(doc.has_value()) << it.key().toStdString();
        EXPECT_EQ(json::write(*doc), it.value());
    }
    EXPECT_EQ(repo.readVaultBlob(QStringLiteral("derived_index")), c.derivedIndex);
    EXPECT_EQ(repo.readVaultBlob(QStringLiteral("derived/legacy_cache")), c.legacyBlob);
    for (auto it = c.decorations.begin(); it != c.decorations.end(); ++it)
        EXPECT_EQ(repo.readDecorationBlob(it.key()), it.value()) << it.key().left(8).toStdString();
    const QString root = repo.rootPath();
    EXPECT_EQ(repo.decryptWithMk(QString::fromUtf8(readFile(root + QStringLiteral("/reminders/r1.json.enc")))),
              c.reminderText);
    EXPECT_EQ(repo.decryptWithMk(QString::fromUtf8(readFile(root + QStringLiteral("/.reminder_history.json")))),
              c.historyText);
}

bool opensUnder(const crypto::SecretKey& key, const QString& text) {
    try {
        crypto::decryptBytesWithDek(key, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// No file of the vault opens under the old key any more, and no note key inside the index
// or a snapshot is still wrapped under it; the new key opens them all.
void expectOldKeyOpensNothing(const QString& vault, const crypto::SecretKey& oldKey, const crypto::SecretKey& newKey) {
    QDirIterator it(vault, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(vault).relativeFilePath(path);
        if (content().untouched.contains(rel)) continue;
        const QString text = QString::fromUtf8(readFile(path));
        ++files;
        EXPECT_FALSE(opensUnder(oldKey, text)) << rel.toStdString();
        const bool isIndex =
            rel == QLatin1String("index.json.enc") || rel.startsWith(QLatin1String(".keyguard/index_snapshots/"));
        if (!isIndex) continue;
        EXPECT_TRUE(opensUnder(newKey, text)) << rel.toStdString();
        if (!opensUnder(newKey, text)) continue;
        const json::Object index = json::parseObject(crypto::decryptTextWithDek(newKey, text));
        int wraps = 0;
        for (const json::Value& item : index.at("items").as_array()) {
            const IndexRecord r = IndexRecord::fromJson(item.as_object());
            if (!r.wrap("mk")) continue;
            ++wraps;
            const crypto::Wrapped w = crypto::Wrapped::fromJson(*r.wrap("mk"));
            EXPECT_ANY_THROW(crypto::unwrapDek(oldKey, w)) << rel.toStdString();
            EXPECT_NO_THROW(crypto::unwrapDek(newKey, w)) << rel.toStdString();
        }
        if (rel == QLatin1String("index.json.enc")) {
            EXPECT_EQ(wraps, 3);
        }
    }
    EXPECT_GT(files, 10);
    const json::Object sealed =
        json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/.keyguard/vault.dek.sealed"))));
    EXPECT_NO_THROW(crypto::unwrapDek(newKey, crypto::Wrapped::fromJson(sealed)));
}

QMap<QString, qint64> snapshotTimes(const QString& vault) {
    QMap<QString, qint64> out;
    const QString dir = vault + QStringLiteral("/.keyguard/index_snapshots");
    for (const QString& name : snapshotNames(vault))
        out.insert(name, QFileInfo(dir + QLatin1Char('/') + name).lastModified().toMSecsSinceEpoch());
    return out;
}

// Snapshots are named to the second: a save in the second a copied snapshot was stamped in
// would take its name. Waits until that second has passed.
void waitPastSnapshotStamps(const QString& vault) {
    QString newest;
    for (const QString& name : snapshotNames(vault)) newest = std::max(newest, name.left(15));
    while (!newest.isEmpty() && encstore::localStamp(Clock::current().nowMs()) <= newest) QThread::msleep(20);
}

json::Object mkJson(const QString& vault) {
    return json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/mk.json"))));
}

QStringList memberNames(const json::Object& o) {
    QStringList out;
    for (const auto& kv : o) out.push_back(json::toQString(kv.key()));
    return out;
}

bool verifyFolder(const QString& vault, const QString& password) {
    return run(EncryptedRepo::verifyPasswordForVault(vault, password));
}

class PasswordTest : public StoreTest {
protected:
    QString freshContentCopy(const QString& name = QStringLiteral("vault")) {
        const QString path = tmp_.file(name);
        copyTree(content().vault, path);
        giveOwnVaultId(path);
        return path;
    }
    QString recordPath(const QString& vault) const { return vault + QLatin1Char('/') + kRecordName; }
};

// ---- the change ----

TEST_F(PasswordTest, ChangeRewrapsEverythingAndOnlyTheNewPasswordOpensTheVault) {
    const QString vault = freshContentCopy();
    const QMap<QString, QString> before = treeState(vault);
    const QMap<QString, qint64> snapshotsBefore = snapshotTimes(vault);
    const json::Object mkBefore = mkJson(vault);
    waitPastSnapshotStamps(vault);
    {
        auto repo = openVault(vault);
        const crypto::SecretKey dek = *repo->vaultDek();
        run(repo->changeMasterPassword(kVaultPassword, kNewPassword));
        EXPECT_FALSE(repo->passwordChangePending());
        EXPECT_FALSE(QFileInfo::exists(recordPath(vault))) << "the change record goes last";
        EXPECT_FALSE(repo->hasRecoveryEntry());
        EXPECT_EQ(repo->passwordHint(), kHint);
        EXPECT_TRUE(repo->vaultDek()->equals(dek));  // wrapped again, never replaced
        EXPECT_TRUE(repo->masterKey()->equals(keyOf(vault, kNewPassword)));
        expectReadsEverything(*repo);  // in the same session
        EXPECT_TRUE(run(repo->verifyVaultPassword(kNewPassword)));
        EXPECT_FALSE(run(repo->verifyVaultPassword(kVaultPassword)));
        // The recovery key held the old master key: it is gone with its entry.
        EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(content().recoveryKey)).has_value());
    }
    EXPECT_FALSE(QFileInfo::exists(recordPath(vault)));

    const json::Object mk = mkJson(vault);
    EXPECT_EQ(memberNames(mk), (QStringList{"salt", "iter", "kdf", "hint"}));
    EXPECT_NE(json::getString(mk, "salt"), json::getString(mkBefore, "salt"));
    EXPECT_EQ(json::getInt(mk, "iter"), 300000);
    EXPECT_EQ(crypto::b64d(json::getString(mk, "salt")).size(), 16);
    // The new "mk.json" is sealed, and the old one was backed up first.
    EXPECT_EQ(readFile(vault + QStringLiteral("/.keyguard/mk.sealed")), readFile(vault + QStringLiteral("/mk.json")));
    bool backedUp = false;
    for (const QString& name : QDir(vault + QStringLiteral("/.keyguard")).entryList({QStringLiteral("mk.json.bak.*")}))
        backedUp |=
            json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/.keyguard/") + name))) == mkBefore;
    EXPECT_TRUE(backedUp);

    const crypto::SecretKey newKey = keyOf(vault, kNewPassword);
    expectOldKeyOpensNothing(vault, oldKey(), newKey);
    // Snapshots keep their times (pruning goes by them); one more holds the index before the change.
    const QMap<QString, qint64> snapshotsAfter = snapshotTimes(vault);
    for (auto it = snapshotsBefore.begin(); it != snapshotsBefore.end(); ++it)
        EXPECT_EQ(snapshotsAfter.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_GE(snapshotsAfter.size(), snapshotsBefore.size());
    // A text kept in the Base64 form stays in that form.
    EXPECT_FALSE(readFile(vault + QStringLiteral("/.reminder_history.json")).startsWith('{'));
    // Decoration files the change must not rewrite.
    const QMap<QString, QString> after = treeState(vault);
    for (const QString& rel : content().untouched) EXPECT_EQ(after.value(rel), before.value(rel)) << rel.toStdString();
}

TEST_F(PasswordTest, SnapshotsTheOldKeyOpensAreReencryptedOrRemovedOthersAreKept) {
    const QString vault = freshVaultCopy();
    giveOwnVaultId(vault);
    const QString dir = vault + QStringLiteral("/.keyguard/index_snapshots/");
    const crypto::SecretKey old = keyOf(vault, kVaultPassword);
    const crypto::SecretKey other(crypto::randBytes(32));
    writeFile(dir + QStringLiteral("20200101-000000.enc"),
              crypto::encryptTextWithDek(old, QStringLiteral("{\"version\":1,\"items\":[]}")).toUtf8());
    writeFile(dir + QStringLiteral("20200102-000000.enc"),
              crypto::encryptTextWithDek(old, QStringLiteral("not json")).toUtf8());
    writeFile(dir + QStringLiteral("20200103-000000.enc"),
              crypto::encryptTextWithDek(other, QStringLiteral("{\"items\":[]}")).toUtf8());
    writeFile(dir + QStringLiteral("notes.txt"), "left alone");
    const QByteArray foreign = readFile(dir + QStringLiteral("20200103-000000.enc"));

    auto repo = openVault(vault);
    run(repo->changeMasterPassword(kVaultPassword, kNewPassword));
    const QString first = QString::fromUtf8(readFile(dir + QStringLiteral("20200101-000000.enc")));
    EXPECT_TRUE(opensUnder(*repo->masterKey(), first));
    EXPECT_FALSE(opensUnder(old, first));
    // One that the old key opens but that cannot be rewritten does not stay.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("20200102-000000.enc")));
    EXPECT_EQ(readFile(dir + QStringLiteral("20200103-000000.enc")), foreign);
    EXPECT_EQ(readFile(dir + QStringLiteral("notes.txt")), QByteArray("left alone"));
}

TEST_F(PasswordTest, AfterTheChangeTheVaultReopensWithTheNewPasswordOnly) {
    const QString vault = freshContentCopy();
    run(openVault(vault)->changeMasterPassword(kVaultPassword, kNewPassword));

    auto wrong = makeRepo(passwordScript(kVaultPassword));
    EXPECT_EQ(errorOf<StateError>(wrong->init(vault)), QStringLiteral("Password incorrect or cancelled"));
    EXPECT_FALSE(verifyFolder(vault, kVaultPassword));
    EXPECT_TRUE(verifyFolder(vault, kNewPassword));

    auto repo = openVault(vault, passwordScript(kNewPassword));
    EXPECT_FALSE(repo->openReport().mkJsonRestored) << "the new mk.json was sealed by the change";
    EXPECT_TRUE(repo->openReport().indexRestoredFrom.isEmpty());
    EXPECT_TRUE(repo->vaultDek().has_value()) << "the vault DEK opens under the new key";
    expectReadsEverything(*repo);
    EXPECT_EQ(repo->passwordHint(), kHint);
}

TEST_F(PasswordTest, AWrongOldPasswordChangesNoFile) {
    const QString vault = freshContentCopy();
    auto repo = openVault(vault);
    const QMap<QString, QString> before = treeState(vault);
    EXPECT_EQ(errorOf<StateError>(repo->changeMasterPassword(QStringLiteral("not it"), kNewPassword)),
              QStringLiteral("Old vault password is incorrect"));
    EXPECT_EQ(treeState(vault), before);
    EXPECT_FALSE(repo->passwordChangePending());
    EXPECT_TRUE(repo->masterKey()->equals(oldKey()));
    EXPECT_TRUE(repo->hasRecoveryEntry());
    expectReadsEverything(*repo);

    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(errorOf<StateError>(repo->changeMasterPassword(QStringLiteral("not it"), kNewPassword)),
                  QStringLiteral("旧库密码不正确"));
    }
    EXPECT_EQ(errorOf<ArgumentError>(repo->changeMasterPassword(kVaultPassword, QString())),
              QStringLiteral("The new vault password must not be empty"));
    EXPECT_EQ(treeState(vault), before);

    // A locked store changes nothing and asks for nothing.
    auto script = passwordScript(std::nullopt);
    auto locked = makeRepo(script);
    EXPECT_EQ(errorOf<StateError>(locked->init(vault)), QStringLiteral("Password incorrect or cancelled"));
    const qsizetype prompts = script->prompts.size();
    EXPECT_EQ(errorOf<StateError>(locked->changeMasterPassword(kVaultPassword, kNewPassword)),
              QStringLiteral("Vault not unlocked: modifications prohibited"));
    EXPECT_EQ(script->prompts.size(), prompts);
    EXPECT_EQ(treeState(vault), before);
}

TEST_F(PasswordTest, TheChangeRecordIsOnDiskBeforeMkJsonChanges) {
    // The order of the renames that make files final.
    const QString vault = freshContentCopy();
    {
        auto repo = openVault(vault);
        QStringList renamed;
        fileio::setWriteStepHook([&renamed](fileio::WriteStep step, const QString& path) {
            if (step == fileio::WriteStep::rename) renamed.push_back(QFileInfo(path).fileName());
        });
        run(repo->changeMasterPassword(kVaultPassword, kNewPassword));
        fileio::setWriteStepHook({});
        const qsizetype record = renamed.indexOf(QStringLiteral("mk_change.json"));
        const qsizetype mk = renamed.indexOf(QStringLiteral("mk.json"));
        ASSERT_GE(record, 0);
        ASSERT_GE(mk, 0);
        EXPECT_LT(record, mk);
    }

    // With ".keyguard" refusing the record, the change fails before "mk.json" changes.
    const QString blocked = freshContentCopy(QStringLiteral("blocked"));
    auto repo = openVault(blocked);
    QDir().mkpath(recordPath(blocked) + QStringLiteral(".tmp/blocker"));  // the record cannot be written
    const QByteArray mkBefore = readFile(blocked + QStringLiteral("/mk.json"));
    EXPECT_THROW(run(repo->changeMasterPassword(kVaultPassword, kNewPassword)), IoError);
    EXPECT_EQ(readFile(blocked + QStringLiteral("/mk.json")), mkBefore);
    EXPECT_FALSE(QFileInfo::exists(recordPath(blocked)));
    EXPECT_TRUE(repo->masterKey()->equals(oldKey()));
    repo.reset();
    EXPECT_TRUE(verifyFolder(blocked, kVaultPassword));
    EXPECT_FALSE(verifyFolder(blocked, kNewPassword));
    auto reopened = openVault(blocked);
    expectReadsEverything(*reopened);
}

TEST_F(PasswordTest, OneChangeAtATime) {
    const QString vault = freshContentCopy();
    auto repo = openVault(vault);
    QCoro::Task<void> first = repo->changeMasterPassword(kVaultPassword, kNewPassword);
    EXPECT_EQ(errorOf<StateError>(repo->changeMasterPassword(kVaultPassword, QStringLiteral("third"))),
              QStringLiteral("A vault password change is already running"));
    EXPECT_EQ(errorOf<StateError>(repo->setupRecoveryKey()),
              QStringLiteral("A vault password change is already running"));
    run(std::move(first));
    EXPECT_TRUE(verifyFolder(vault, kNewPassword));
    EXPECT_FALSE(verifyFolder(vault, QStringLiteral("third")));
}

// ---- a change cut short ----

const QString kStages[] = {QStringLiteral("prepared"),         QStringLiteral("vault_dek"),
                           QStringLiteral("decoration_blobs"), QStringLiteral("master_key_files"),
                           QStringLiteral("mk_json"),          QStringLiteral("index"),
                           QStringLiteral("snapshots")};

class InterruptedChangeTest : public PasswordTest, public ::testing::WithParamInterface<QString> {};

TEST_P(InterruptedChangeTest, TheVaultOpensWithEitherPasswordAndTheNextOpeningFinishesTheChange) {
    const QString stage = GetParam();
    const QString crashed = freshContentCopy(QStringLiteral("crashed"));
    const QString crash = QStringLiteral("simulated crash after ") + stage;
    {
        auto repo = openVault(crashed);
        QStringList seen;
        Access::setStageHook(*repo, [&seen, stage, crash](const QString& s) {
            seen.push_back(s);
            if (s == stage) throw IoError(crash);
        });
        EXPECT_EQ(errorOf<IoError>(repo->changeMasterPassword(kVaultPassword, kNewPassword)), crash);
        EXPECT_EQ(seen.last(), stage);
        EXPECT_TRUE(repo->passwordChangePending());
        // Meanwhile the same store reads everything, whichever key each file is under.
        expectReadsEverything(*repo);
        EXPECT_EQ(errorOf<StateError>(repo->changeMasterPassword(kNewPassword, QStringLiteral("other"))),
                  QStringLiteral("A vault password change was interrupted; reopen the vault to finish it"));
    }

    // The record names the stage and holds both keys only wrapped.
    ASSERT_TRUE(QFileInfo::exists(recordPath(crashed)));
    const QString recordText = QString::fromUtf8(readFile(recordPath(crashed)));
    const json::Object record = json::parseObject(recordText);
    EXPECT_EQ(json::getString(record, "stage"), stage);
    const crypto::SecretKey newKey =
        crypto::deriveMkSync(kNewPassword, crypto::MkKdfParams::fromJson(*json::optObject(record, "new")));
    for (const crypto::SecretKey* k : {&oldKey(), &newKey}) {
        EXPECT_FALSE(recordText.contains(crypto::b64(k->bytes())));
        EXPECT_FALSE(recordText.contains(QString::fromLatin1(k->bytes().toHex())));
    }
    EXPECT_TRUE(verifyFolder(crashed, kVaultPassword));
    EXPECT_TRUE(verifyFolder(crashed, kNewPassword));
    EXPECT_FALSE(verifyFolder(crashed, QStringLiteral("neither")));

    for (const QString& password : {kVaultPassword, kNewPassword}) {
        SCOPED_TRACE(password.toStdString());
        const QString vault = tmp_.file(QStringLiteral("reopened-") + QString::number(password.size()));
        copyTree(crashed, vault);
        {
            auto repo = openVault(vault, passwordScript(password));
            // The opening finished the change: its record is gone and everything is under the new key.
            EXPECT_FALSE(QFileInfo::exists(recordPath(vault)));
            EXPECT_TRUE(repo->vaultDek().has_value());
            EXPECT_FALSE(repo->passwordChangePending());
            EXPECT_FALSE(repo->hasRecoveryEntry());
            EXPECT_TRUE(repo->masterKey()->equals(newKey));
            expectReadsEverything(*repo);
        }
        EXPECT_FALSE(QFileInfo::exists(recordPath(vault)));
        EXPECT_TRUE(keyOf(vault, kNewPassword).equals(newKey));
        expectOldKeyOpensNothing(vault, oldKey(), newKey);
        EXPECT_FALSE(verifyFolder(vault, kVaultPassword));
        const auto finished = treeState(vault);
        auto again = openVault(vault, passwordScript(kNewPassword));
        EXPECT_FALSE(again->openReport().mkJsonRestored);
        EXPECT_FALSE(again->passwordChangePending());
        EXPECT_EQ(treeState(vault), finished) << "nothing left to finish";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStage, InterruptedChangeTest, ::testing::ValuesIn(kStages),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

// ---- password checks ----

TEST_F(PasswordTest, PasswordChecks) {
    const QString vault = freshContentCopy();
    auto repo = openVault(vault);
    EXPECT_TRUE(run(repo->verifyVaultPassword(kVaultPassword)));
    EXPECT_FALSE(run(repo->verifyVaultPassword(QStringLiteral("wrong"))));
    EXPECT_TRUE(verifyFolder(vault, kVaultPassword));
    EXPECT_FALSE(verifyFolder(vault, QStringLiteral("wrong")));

    // A store that never read "mk.json" has nothing to check against.
    auto unopened = makeRepo();
    EXPECT_FALSE(run(unopened->verifyVaultPassword(kVaultPassword)));

    // A folder without "mk.json", or with a damaged one.
    EXPECT_FALSE(verifyFolder(tmp_.file(QStringLiteral("nothing")), kVaultPassword));
    const QString damaged = tmp_.file(QStringLiteral("damaged"));
    fileio::ensureDir(damaged);
    writeFile(damaged + QStringLiteral("/mk.json"), "{\"salt\":");
    EXPECT_FALSE(verifyFolder(damaged, kVaultPassword));
}

TEST_F(PasswordTest, AVaultWithoutAnIndexAcceptsAnyPassword) {
    const QString vault = tmp_.file(QStringLiteral("new"));
    auto repo = makeRepo(passwordScript(std::nullopt));
    EXPECT_EQ(errorOf<StateError>(repo->init(vault)), QStringLiteral("Password incorrect or cancelled"));
    EXPECT_TRUE(run(repo->verifyVaultPassword(QStringLiteral("anything"))));
    EXPECT_TRUE(verifyFolder(vault, QStringLiteral("anything at all")));
}

TEST_F(PasswordTest, AnOlderPlainIndexIsCheckedAgainstItsFirstMasterKeyWrap) {
    const QString vault = tmp_.file(QStringLiteral("older"));
    copyTree(preparedVault(), vault);
    const crypto::SecretKey key = keyOf(vault, kVaultPassword);
    const json::Object wrap = crypto::wrapDek(key, crypto::randBytes(32)).toJson();
    const QString index = QStringLiteral(
                              "{\"version\":1,\"items\":[{\"id\":\"a\",\"title\":\"A\",\"created\":1,\"updated\":1},"
                              "{\"id\":\"b\",\"title\":\"B\",\"created\":1,\"updated\":1,\"wraps\":{\"mk\":%1}}]}")
                              .arg(json::write(wrap));
    writeFile(vault + QStringLiteral("/index.json.enc"), base64Encode(index.toUtf8()).toUtf8());
    EXPECT_TRUE(verifyFolder(vault, kVaultPassword));
    EXPECT_FALSE(verifyFolder(vault, QStringLiteral("wrong")));
    // Without any wrapped key, or with a record that does not load, the index cannot tell:
    // the sealed vault DEK and the snapshots decide.
    for (const char* text : {"{\"version\":1,\"items\":[{\"id\":\"a\",\"title\":\"A\",\"created\":1,\"updated\":1}]}",
                             "{\"items\":[{\"id\":\"a\",\"title\":5,\"created\":1,\"updated\":1}]}", "{}"}) {
        writeFile(vault + QStringLiteral("/index.json.enc"), text);
        EXPECT_FALSE(verifyFolder(vault, QStringLiteral("wrong"))) << text;
        EXPECT_TRUE(verifyFolder(vault, kVaultPassword)) << text;
    }
}

// ---- hint ----

TEST_F(PasswordTest, HintIsTrimmedBackedUpSealedAndRemovedWhenBlank) {
    const QString vault = freshVaultCopy();
    giveOwnVaultId(vault);
    const QByteArray original = readFile(vault + QStringLiteral("/mk.json"));
    {
        auto repo = openVault(vault);
        run(repo->setVaultPasswordHint(QStringLiteral("  in the stable  ")));
        EXPECT_EQ(repo->passwordHint(), QStringLiteral("in the stable"));
        const json::Object mk = mkJson(vault);
        EXPECT_EQ(memberNames(mk), (QStringList{"salt", "iter", "kdf", "hint"}));
        EXPECT_EQ(json::getString(mk, "hint"), QStringLiteral("in the stable"));
        EXPECT_EQ(readFile(vault + QStringLiteral("/.keyguard/mk.sealed")),
                  readFile(vault + QStringLiteral("/mk.json")));
        const QStringList backups =
            QDir(vault + QStringLiteral("/.keyguard")).entryList({QStringLiteral("mk.json.bak.*")});
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(readFile(vault + QStringLiteral("/.keyguard/") + backups.first()), original);

        run(repo->setupRecoveryKey());
        EXPECT_EQ(memberNames(mkJson(vault)), (QStringList{"salt", "iter", "kdf", "hint", "wrapsVersion", "recovery"}));
        run(repo->setVaultPasswordHint(QStringLiteral(" \t ")));
        EXPECT_FALSE(repo->passwordHint().has_value());
        EXPECT_EQ(memberNames(mkJson(vault)), (QStringList{"salt", "iter", "kdf", "wrapsVersion", "recovery"}));
        run(repo->setVaultPasswordHint(QStringLiteral("again")));
        run(repo->setVaultPasswordHint(std::nullopt));
        EXPECT_EQ(memberNames(mkJson(vault)), (QStringList{"salt", "iter", "kdf", "wrapsVersion", "recovery"}));
    }
    const QByteArray written = readFile(vault + QStringLiteral("/mk.json"));
    auto repo = openVault(vault);  // the rewritten file is accepted as it is
    EXPECT_FALSE(repo->openReport().mkJsonRestored);
    EXPECT_EQ(readFile(vault + QStringLiteral("/mk.json")), written);
    EXPECT_FALSE(repo->passwordHint().has_value());
    EXPECT_TRUE(repo->hasRecoveryEntry());
}

// ---- recovery key ----

TEST_F(PasswordTest, RecoveryKeyEntryAndUse) {
    const QString vault = freshVaultCopy();
    giveOwnVaultId(vault);
    QString first;
    {
        auto repo = openVault(vault);
        first = run(repo->setupRecoveryKey());
        EXPECT_TRUE(RecoveryKey::isValid(first));
        EXPECT_EQ(RecoveryKey::decode(first)->size(), 32);
        EXPECT_EQ(repo->wrapsVersion(), 2);

        const json::Object mk = mkJson(vault);
        EXPECT_EQ(memberNames(mk), (QStringList{"salt", "iter", "kdf", "wrapsVersion", "recovery"}));
        EXPECT_EQ(json::getInt(mk, "wrapsVersion"), 2);
        const json::Object& entry = *json::optObject(mk, "recovery");
        EXPECT_EQ(memberNames(entry), (QStringList{"salt", "iter", "kdf", "wrapped_mk"}));
        EXPECT_EQ(crypto::b64d(json::getString(entry, "salt")).size(), 16);
        EXPECT_EQ(json::getInt(entry, "iter"), 300000);
        EXPECT_EQ(json::getString(entry, "kdf"), QStringLiteral("pbkdf2-hmac-sha256"));
        EXPECT_EQ(crypto::b64d(json::getString(entry, "wrapped_mk")).size(), 60);
        // The key encryption key comes from the Base64 text of the recovery key bytes.
        crypto::MkKdfParams params;
        params.salt = json::getString(entry, "salt");
        params.iter = 300000;
        const crypto::SecretKey kek = crypto::deriveMkSync(crypto::b64(*RecoveryKey::decode(first)), params);
        const QByteArray sealed = crypto::b64d(json::getString(entry, "wrapped_mk"));
        const crypto::Wrapped w{crypto::b64(sealed.mid(12, 32)), crypto::b64(sealed.left(12)),
                                crypto::b64(sealed.right(16))};
        EXPECT_TRUE(crypto::unwrapDek(kek, w).equals(*repo->masterKey()));

        // Separators are optional; a wrong or mistyped key gives nothing.
        const std::optional<crypto::SecretKey> mkBack = run(repo->unwrapMkWithRecoveryKey(QString(first).remove('-')));
        ASSERT_TRUE(mkBack.has_value());
        EXPECT_TRUE(mkBack->equals(*repo->masterKey()));
        EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(RecoveryKey::encode(RecoveryKey::generate()))).has_value());
        EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(first.left(first.size() - 1))).has_value());

        // A new recovery key replaces the earlier one.
        const QString second = run(repo->setupRecoveryKey());
        EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(first)).has_value());
        EXPECT_TRUE(run(repo->unwrapMkWithRecoveryKey(second)).has_value());
        first = second;
    }
    // After a restart the entry is still there and the file opens without a keyguard mismatch.
    const QByteArray written = readFile(vault + QStringLiteral("/mk.json"));
    auto repo = openVault(vault);
    EXPECT_FALSE(repo->openReport().mkJsonRestored);
    EXPECT_EQ(readFile(vault + QStringLiteral("/mk.json")), written);
    EXPECT_TRUE(repo->hasRecoveryEntry());
    EXPECT_TRUE(run(repo->unwrapMkWithRecoveryKey(first))->equals(*repo->masterKey()));

    auto unopened = makeRepo();
    EXPECT_EQ(errorOf<StateError>(unopened->setupRecoveryKey()), QStringLiteral("MK not unlocked"));
    EXPECT_FALSE(run(unopened->unwrapMkWithRecoveryKey(first)).has_value());
}

TEST_F(PasswordTest, ADamagedRecoveryEntryGivesNothingOrATypeError) {
    const QString vault = freshVaultCopy();
    giveOwnVaultId(vault);
    const QString anyKey = RecoveryKey::encode(RecoveryKey::generate());
    const json::Object plain = mkJson(vault);
    auto withEntry = [&](const char* entry) {
        json::Object mk = plain;
        mk["wrapsVersion"] = 2;
        mk["recovery"] = json::parseObject(QString::fromUtf8(entry));
        writeFile(vault + QStringLiteral("/mk.json"), json::writeUtf8(mk));
        QFile::remove(vault + QStringLiteral("/.keyguard/mk.sealed"));  // edited by hand: not the sealed one
        return openVault(vault);
    };
    {
        auto repo = withEntry("{\"salt\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"iter\":300000,\"wrapped_mk\":\"AAAA\"}");
        EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(anyKey)).has_value());  // shorter than 28 bytes
        EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(QStringLiteral("not a key"))).has_value());
    }
    {
        auto repo = withEntry("{\"salt\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"iter\":\"many\",\"wrapped_mk\":\"AAAA\"}");
        EXPECT_EQ(errorOf<TypeError>(repo->unwrapMkWithRecoveryKey(anyKey)).contains(QStringLiteral("iter")), true);
    }
    {
        auto repo = withEntry("{\"iter\":300000,\"wrapped_mk\":\"AAAA\"}");
        EXPECT_TRUE(errorOf<TypeError>(repo->unwrapMkWithRecoveryKey(anyKey)).contains(QStringLiteral("salt")));
    }
}

// The recovery dialog runs inside the password prompt of the opening: the recovery key gives
// the master key, a new password is set, and the opening goes on with it.
struct RecoveryFlow {
    std::weak_ptr<EncryptedRepo> repo;
    QString recoveryKey;
    QString newPassword;
    int prompts = 0;
};

QCoro::Task<std::optional<QString>> recoverInPrompt(std::shared_ptr<RecoveryFlow> flow, QString) {
    ++flow->prompts;
    std::shared_ptr<EncryptedRepo> repo = flow->repo.lock();
    const QString text = flow->recoveryKey;
    const std::optional<crypto::SecretKey> mk = co_await repo->unwrapMkWithRecoveryKey(text);
    if (!mk) co_return std::nullopt;
    const crypto::SecretKey key = *mk;
    const QString password = flow->newPassword;
    co_await repo->changeMasterPasswordWithMk(key, password);
    co_return QString(flow->newPassword);
}

TEST_F(PasswordTest, RecoveryKeyResetsAForgottenPasswordDuringTheOpening) {
    const QString vault = freshContentCopy();
    auto flow = std::make_shared<RecoveryFlow>();
    flow->recoveryKey = content().recoveryKey;
    flow->newPassword = kNewPassword;
    auto repo = std::make_shared<EncryptedRepo>([flow](QString prompt) { return recoverInPrompt(flow, prompt); },
                                                EncryptedRepo::fileAtomicWrite());
    flow->repo = repo;
    run(repo->init(vault));
    EXPECT_EQ(flow->prompts, 1);
    EXPECT_TRUE(repo->isUnlocked());
    EXPECT_FALSE(repo->hasRecoveryEntry());
    EXPECT_EQ(repo->wrapsVersion(), 1);
    expectReadsEverything(*repo);
    EXPECT_FALSE(run(repo->unwrapMkWithRecoveryKey(content().recoveryKey)).has_value());
    // The caller sets up a new recovery key at once.
    const QString fresh = run(repo->setupRecoveryKey());
    EXPECT_TRUE(run(repo->unwrapMkWithRecoveryKey(fresh))->equals(*repo->masterKey()));
    repo.reset();

    EXPECT_EQ(json::getString(mkJson(vault), "hint"), kHint);
    EXPECT_FALSE(verifyFolder(vault, kVaultPassword));
    EXPECT_TRUE(verifyFolder(vault, kNewPassword));
    expectOldKeyOpensNothing(vault, oldKey(), keyOf(vault, kNewPassword));
    auto reopened = openVault(vault, passwordScript(kNewPassword));
    expectReadsEverything(*reopened);
}

TEST_F(PasswordTest, ChangeWithMasterKeyOnAnUnlockedStoreAndWithAKeyThatOpensNothing) {
    const QString vault = freshContentCopy();
    auto repo = openVault(vault);
    const QMap<QString, QString> before = treeState(vault);
    EXPECT_EQ(
        errorOf<StateError>(repo->changeMasterPasswordWithMk(crypto::SecretKey(crypto::randBytes(32)), kNewPassword)),
        QStringLiteral("This master key does not open the vault"));
    EXPECT_EQ(errorOf<ArgumentError>(
                  repo->changeMasterPasswordWithMk(crypto::SecretKey(crypto::randBytes(16)), kNewPassword)),
              QStringLiteral("The master key must be 32 bytes"));
    EXPECT_EQ(treeState(vault), before);

    const std::optional<crypto::SecretKey> mk = run(repo->unwrapMkWithRecoveryKey(content().recoveryKey));
    ASSERT_TRUE(mk.has_value());
    run(repo->changeMasterPasswordWithMk(*mk, kNewPassword));
    EXPECT_FALSE(repo->hasRecoveryEntry());
    expectReadsEverything(*repo);
    repo.reset();
    EXPECT_TRUE(verifyFolder(vault, kNewPassword));
    EXPECT_FALSE(verifyFolder(vault, kVaultPassword));
    expectOldKeyOpensNothing(vault, oldKey(), keyOf(vault, kNewPassword));
}

}  // namespace
}  // namespace test
}  // namespace skerrow
