// The store tried from outside: a missing or damaged index, a damaged
// "mk.json", links planted inside the vault, hostile attachment bytes, file
// modes and hostile keyguard data. Each case uses the smallest vault that
// shows it, and checks that a refusal leaves every file as it was.

#include "enc_store_fixture.h"

#include "core/vault_keychain.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace skerrow::test {
namespace {

const QString kWrong = QStringLiteral("not the password");

bool looksEncrypted(const QByteArray& text) {
    const json::Object o = json::parseObject(QString::fromUtf8(text));
    return o.contains("ct") && o.contains("nonce") && o.contains("mac");
}

class StoreDamageTest : public StoreTest {
protected:
    // A vault with two notes whose newest snapshot holds both records.
    QString vaultWithNotes() {
        const QString vault = tmp_.file(QStringLiteral("vault-%1").arg(++vaults_));
        copyTree(preparedVault(), vault);
        auto repo = openVault(vault);
        ids_.clear();
        ids_.push_back(run(repo->create(QStringLiteral("note"), {}, QStringLiteral("First"))).id);
        ids_.push_back(run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Second"))).id);
        run(repo->saveIndex());  // the snapshot of this save holds both records
        return vault;
    }

    static QString index(const QString& vault) { return vault + QStringLiteral("/index.json.enc"); }

    static QStringList ids(const EncryptedRepo& repo) {
        QStringList out;
        for (const IndexRecord& r : repo.records()) out.push_back(r.id);
        out.sort();
        return out;
    }

    QStringList sortedIds() const {
        QStringList out = ids_;
        out.sort();
        return out;
    }

    static QString openError(const QString& vault, const QString& password) {
        auto repo = makeRepo(passwordScript(password));
        try {
            run(repo->init(vault));
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("<opened>");
    }
    static std::optional<ErrorCode> openCode(const QString& vault, const QString& password) {
        auto repo = makeRepo(passwordScript(password));
        return codeOf(repo->init(vault));
    }

    QStringList ids_;
    int vaults_ = 0;
};

// ---- a missing, empty or plain index ----

struct IndexCase {
    const char* name;
    std::optional<QByteArray> text;  // nothing: the file is deleted
};

const IndexCase kIndexCases[] = {
    {"missing", std::nullopt},
    {"empty object", QByteArray("{}")},
    {"plain form without keys", QByteArray(R"({"version":1,"items":[{"id":"x","title":"X","created":1,"updated":1}]})")},
    {"empty file", QByteArray()},
};

TEST_F(StoreDamageTest, AnIndexThatCannotCheckThePasswordNeverLetsAWrongOneIn) {
    for (const IndexCase& c : kIndexCases) {
        SCOPED_TRACE(c.name);
        const QString vault = vaultWithNotes();
        if (c.text)
            writeFile(index(vault), *c.text);
        else
            QFile::remove(index(vault));
        const auto before = treeState(vault);

        EXPECT_EQ(openCode(vault, kWrong), ErrorCode::wrongPassword);
        EXPECT_EQ(treeState(vault), before);  // nothing written under the unproven key
        EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, kWrong)));

        // The right password brings back the newest snapshot; a damaged file stays beside it.
        EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, kVaultPassword)));
        auto repo = openVault(vault);
        EXPECT_EQ(ids(*repo), sortedIds());
        EXPECT_FALSE(repo->openReport().indexRestoredFrom.isEmpty());
        if (c.text) {
            ASSERT_FALSE(repo->openReport().damagedIndexKeptAs.isEmpty());
            EXPECT_EQ(readFile(vault + QLatin1Char('/') + repo->openReport().damagedIndexKeptAs), *c.text);
        } else {
            EXPECT_TRUE(repo->openReport().damagedIndexKeptAs.isEmpty());
        }
        // Every note still reads: the restored index holds their keys.
        for (const QString& id : std::as_const(ids_)) EXPECT_TRUE(run(repo->readPrimaryJson(id)).has_value());
    }
}

TEST_F(StoreDamageTest, AFlippedBitInTheIndexIsRestoredFromTheNewestSnapshot) {
    const QString vault = vaultWithNotes();
    QByteArray damaged = readFile(index(vault));
    const qsizetype ct = damaged.indexOf("\"ct\":\"") + 10;
    damaged[ct] = damaged[ct] == 'A' ? 'B' : 'A';
    writeFile(index(vault), damaged);
    const auto before = treeState(vault);

    // A wrong password on the damaged copy: refused, and not a single file touched.
    EXPECT_EQ(openCode(vault, kWrong), ErrorCode::wrongPassword);
    EXPECT_EQ(treeState(vault), before);

    auto repo = openVault(vault);
    EXPECT_EQ(ids(*repo), sortedIds());
    const EncryptedRepo::OpenReport& report = repo->openReport();
    EXPECT_FALSE(report.indexRestoredFrom.isEmpty());
    EXPECT_TRUE(snapshotNames(vault).contains(report.indexRestoredFrom));
    EXPECT_EQ(readFile(vault + QLatin1Char('/') + report.damagedIndexKeptAs), damaged);
    EXPECT_EQ(readFile(index(vault)),
              readFile(vault + QStringLiteral("/.keyguard/index_snapshots/") + report.indexRestoredFrom));
}

TEST_F(StoreDamageTest, ADamagedIndexWithoutALoadableSnapshotIsRefusedAndKept) {
    const QString vault = vaultWithNotes();
    writeFile(index(vault), "{\"nonce\":\"AAAAAAAAAAAAAAAA\",\"mac\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"ct\":\"AAAA\"}");
    for (const QString& name : snapshotNames(vault))
        QFile::remove(vault + QStringLiteral("/.keyguard/index_snapshots/") + name);
    const auto before = treeState(vault);
    EXPECT_EQ(openCode(vault, kVaultPassword), ErrorCode::damaged);
    EXPECT_EQ(openCode(vault, kWrong), ErrorCode::wrongPassword);
    EXPECT_EQ(treeState(vault), before);
}

// An index sealed under the vault's key whose text is no index: its MAC proves the password,
// so the right one is told right and the index is restored from a snapshot, or refused as
// damaged when none restores it; never "wrong password", and a wrong one stays refused.
TEST_F(StoreDamageTest, ASealedIndexThatOpensButIsNoIndexProvesThePassword) {
    for (const bool snapshots : {true, false}) {
        SCOPED_TRACE(snapshots ? "with snapshots" : "without snapshots");
        const QString vault = vaultWithNotes();
        const json::Object mk = json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/mk.json"))));
        const crypto::SecretKey key = crypto::deriveMkSync(kVaultPassword, crypto::MkKdfParams::fromJson(mk));
        const QByteArray sealed = crypto::encryptBytesWithDek(key, QByteArray("[\"not an index\"]")).toUtf8();
        writeFile(index(vault), sealed);
        if (!snapshots) {
            // Nothing else to prove the key by: the index's seal alone.
            for (const QString& name : snapshotNames(vault))
                QFile::remove(vault + QStringLiteral("/.keyguard/index_snapshots/") + name);
            QFile::remove(vault + QStringLiteral("/.keyguard/vault.dek.sealed"));
            QDir(vault + QStringLiteral("/notes")).removeRecursively();
        }
        const auto before = treeState(vault);

        EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, kWrong)));
        EXPECT_EQ(openCode(vault, kWrong), ErrorCode::wrongPassword);
        EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, kVaultPassword)));
        EXPECT_EQ(treeState(vault), before);
        if (!snapshots) {
            EXPECT_EQ(openCode(vault, kVaultPassword), ErrorCode::damaged);
            EXPECT_EQ(treeState(vault), before);
            continue;
        }
        auto repo = openVault(vault);
        EXPECT_EQ(ids(*repo), sortedIds());
        EXPECT_FALSE(repo->openReport().indexRestoredFrom.isEmpty());
        ASSERT_FALSE(repo->openReport().damagedIndexKeptAs.isEmpty());
        EXPECT_EQ(readFile(vault + QLatin1Char('/') + repo->openReport().damagedIndexKeptAs), sealed);
    }
}

TEST_F(StoreDamageTest, NotesWithNothingToCheckAPasswordAgainstAreNeverTakenForANewVault) {
    const QString vault = vaultWithNotes();
    QFile::remove(index(vault));
    QFile::remove(vault + QStringLiteral("/.keyguard/vault.dek.sealed"));
    for (const QString& name : snapshotNames(vault))
        QFile::remove(vault + QStringLiteral("/.keyguard/index_snapshots/") + name);
    const auto before = treeState(vault);
    for (const QString& password : {kVaultPassword, kWrong})
        EXPECT_EQ(openCode(vault, password), ErrorCode::damaged);
    EXPECT_EQ(treeState(vault), before);
}

// ---- "mk.json" ----

TEST_F(StoreDamageTest, ADamagedMkJsonIsRestoredFromItsSeal) {
    const QString base = vaultWithNotes();
    const QByteArray sealed = readFile(base + QStringLiteral("/mk.json"));
    const json::Object mk = json::parseObject(QString::fromUtf8(sealed));
    QByteArray saltFlipped = sealed;
    const qsizetype salt = saltFlipped.indexOf("\"salt\":\"") + 9;
    saltFlipped[salt] = saltFlipped[salt] == 'A' ? 'B' : 'A';
    json::Object huge = mk;
    huge["iter"] = std::int64_t(2147483647);
    const QByteArray cases[] = {saltFlipped, json::writeUtf8(huge), QByteArray("{\"salt\":"), QByteArray("\xff\xfe")};
    int n = 0;
    for (const QByteArray& damaged : cases) {
        SCOPED_TRACE(n);
        const QString vault = tmp_.file(QStringLiteral("copy%1").arg(n++));
        copyTree(base, vault);
        writeFile(vault + QStringLiteral("/mk.json"), damaged);
        // The check without opening takes the sealed parameters too.
        EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, kVaultPassword)));
        EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, kWrong)));
        auto repo = openVault(vault);
        EXPECT_EQ(readFile(vault + QStringLiteral("/mk.json")), sealed);
        EXPECT_TRUE(repo->openReport().mkJsonRestored);
        EXPECT_EQ(ids(*repo), sortedIds());
    }
}

TEST_F(StoreDamageTest, AHugeIterationCountIsRefusedAtOnce) {
    const QString vault = freshVaultCopy();
    QFile::remove(vault + QStringLiteral("/.keyguard/mk.sealed"));
    writeFile(vault + QStringLiteral("/.keyguard/vault_id"), uuidV4().toUtf8());  // nothing sealed anywhere
    json::Object mk = json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/mk.json"))));
    mk["iter"] = std::int64_t(2147483647);
    writeFile(vault + QStringLiteral("/mk.json"), json::writeUtf8(mk));
    auto script = passwordScript();
    auto repo = makeRepo(script);
    // Without the limit this derivation would hold the opening for minutes.
    EXPECT_THROW(run(repo->init(vault)), ArgumentError);
    EXPECT_TRUE(script->prompts.isEmpty());
    EXPECT_EQ(crypto::MkKdfParams::kMaxIterations, 10'000'000);
    // The same for a note password's count, and for the derivation itself.
    crypto::MkKdfParams params = crypto::MkKdfParams::newDefault();
    params.iter = crypto::MkKdfParams::kMaxIterations + 1;
    EXPECT_THROW(run(crypto::deriveMk(QStringLiteral("p"), params)), ArgumentError);
}

TEST_F(StoreDamageTest, ADamagedVaultIdIsRebuiltOnceThePasswordIsProven) {
    const QString vault = freshVaultCopy();
    const QString idFile = vault + QStringLiteral("/.keyguard/vault_id");
    for (const QByteArray& damaged : {QByteArray("\xff\xfe\x80id"), QByteArray("  \n"), QByteArray("a\x01" "b")}) {
        writeFile(idFile, damaged);
        EXPECT_EQ(openCode(vault, kWrong), ErrorCode::wrongPassword);
        EXPECT_EQ(readFile(idFile), damaged);  // a failed attempt writes nothing
        auto repo = openVault(vault);
        EXPECT_EQ(QString::fromUtf8(readFile(idFile)), repo->vaultId());
        EXPECT_EQ(repo->vaultId(), sha256Hex(readFile(vault + QStringLiteral("/mk.json"))));
    }
}

// ---- one flipped bit in "mk.json" or its sealed copy ----

// Every file and folder with its content and modification time: a refused opening must leave
// every one of them as it was.
QMap<QString, QString> treeWithTimes(const QString& root) {
    QMap<QString, QString> out = treeState(root);
    out.insert(QStringLiteral("."), QString::number(QFileInfo(root).lastModified().toMSecsSinceEpoch()));
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.key() == QStringLiteral(".")) continue;
        struct stat st{};
        ::lstat(QFile::encodeName(root + QLatin1Char('/') + it.key()).constData(), &st);
        it.value() += QStringLiteral(" @%1.%2").arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
    }
    return out;
}

// Every single-bit flip of one copy of "mk.json": a wrong password changes nothing (contents
// and times), the right one still opens, and both files end as the original.
class BitFlipTest : public StoreDamageTest {
protected:
    // What tells which copy changed: the credential store, only "mk.fingerprint", or nothing
    // (then the password alone decides).
    enum class Fingerprints { keychain, fileOnly, none };
    // everyBit false: one bit of each byte, in turn (a lighter sweep of a case covered otherwise).
    // The bytes are dealt into `shards` interleaved runs; this call sweeps run `shard`, so that
    // the runs go in parallel and each stays short.
    void flipEveryBit(const QString& file, Fingerprints fingerprints, bool everyBit, int shard = 0, int shards = 1) {
        // A vault of a cheap derivation, so that every flip can be tried with both passwords; in
        // memory where there is such a folder, as the thousands of openings each sync their writes.
        QTemporaryDir shm(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                              ? QStringLiteral("/dev/shm/skerrow-flips-XXXXXX")
                              : tmp_.file(QStringLiteral("flips-XXXXXX")));
        ASSERT_TRUE(shm.isValid());
        const QString base = shm.filePath(QStringLiteral("base"));
        QDir().mkpath(base);
        writeFile(base + QStringLiteral("/mk.json"), json::writeUtf8(crypto::MkKdfParams::withIterations(1000).toJson()));
        QString id;
        {
            auto repo = openVault(base);
            id = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Kept"))).id;
        }
        const QByteArray original = readFile(base + QStringLiteral("/mk.json"));
        ASSERT_EQ(readFile(base + QStringLiteral("/.keyguard/mk.sealed")), original);

        int flips = 0;
        int expected = 0;
        for (qsizetype byte = shard; byte < original.size(); byte += shards) {
            for (int bit = 0; bit < 8; ++bit) {
                if (!everyBit && bit != byte % 8) continue;
                ++expected;
                const QString vault = shm.filePath(QStringLiteral("flip"));
                QDir(vault).removeRecursively();
                copyTree(base, vault);
                // A vault id of its own has no fingerprint in the credential store.
                QString ownId;
                if (fingerprints != Fingerprints::keychain) {
                    ownId = uuidV4();
                    writeFile(vault + QStringLiteral("/.keyguard/vault_id"), ownId.toUtf8());
                }
                if (fingerprints == Fingerprints::none) QFile::remove(vault + QStringLiteral("/.keyguard/mk.fingerprint"));
                QByteArray flipped = original;
                flipped[byte] = char(flipped[byte] ^ (1 << bit));
                writeFile(vault + file, flipped);
                const auto before = treeWithTimes(vault);

                const QString wrong = openError(vault, kWrong);
                ASSERT_EQ(wrong, QStringLiteral("Password incorrect or cancelled")) << byte << ":" << bit;
                ASSERT_EQ(treeWithTimes(vault), before) << byte << ":" << bit;

                auto repo = openVault(vault);
                ASSERT_TRUE(run(repo->readPrimaryJson(id)).has_value()) << byte << ":" << bit;
                ASSERT_EQ(readFile(vault + QStringLiteral("/mk.json")), original) << byte << ":" << bit;
                ASSERT_EQ(readFile(vault + QStringLiteral("/.keyguard/mk.sealed")), original) << byte << ":" << bit;
                if (repo->openReport().mkJsonRestored) {  // the replaced file is kept beside it
                    ASSERT_EQ(readFile(vault + QLatin1Char('/') + repo->openReport().replacedMkJsonKeptAs), flipped);
                }
                // The opening sealed this vault id's fingerprint into the credential store; a
                // keyring that grew by one entry per flip would slow every later write.
                if (!ownId.isEmpty()) run(VaultKeychain::instance().deleteMkFingerprint(ownId));
                ++flips;
            }
        }
        EXPECT_GT(expected, 0);
        EXPECT_EQ(flips, expected);
    }
};

const QString kSeal = QStringLiteral("/.keyguard/mk.sealed");
const QString kMkJson = QStringLiteral("/mk.json");

// The sweeps of every bit, each dealt into sixteen runs (a run stays well inside its time limit
// in the sanitizer build on a loaded machine).
class BitFlipSweep : public BitFlipTest, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShards = 16;
};

TEST_P(BitFlipSweep, OfTheSealWithKeychainData) { flipEveryBit(kSeal, Fingerprints::keychain, true, GetParam(), kShards); }
TEST_P(BitFlipSweep, OfTheSealWithOnlyTheFingerprintFile) {
    flipEveryBit(kSeal, Fingerprints::fileOnly, true, GetParam(), kShards);
}
TEST_P(BitFlipSweep, OfMkJsonWithKeychainData) { flipEveryBit(kMkJson, Fingerprints::keychain, true, GetParam(), kShards); }
INSTANTIATE_TEST_SUITE_P(Run, BitFlipSweep, ::testing::Range(0, BitFlipSweep::kShards));

// The lighter sweeps, each dealt into four runs.
class BitFlipLightSweep : public BitFlipTest, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShards = 4;
};

TEST_P(BitFlipLightSweep, OfTheSealWithNoFingerprint) {
    flipEveryBit(kSeal, Fingerprints::none, false, GetParam(), kShards);
}
TEST_P(BitFlipLightSweep, OfMkJsonWithOnlyTheFingerprintFile) {
    flipEveryBit(kMkJson, Fingerprints::fileOnly, false, GetParam(), kShards);
}
TEST_P(BitFlipLightSweep, OfMkJsonWithNoFingerprint) {
    flipEveryBit(kMkJson, Fingerprints::none, false, GetParam(), kShards);
}
INSTANTIATE_TEST_SUITE_P(Run, BitFlipLightSweep, ::testing::Range(0, BitFlipLightSweep::kShards));

TEST_F(BitFlipTest, AFlippedPaddingBitOfTheSaltLosesToTheCopyAsWritten) {
    // Both spellings of the salt give the same key; with no fingerprint the copy as written wins.
    const QString vault = tmp_.file(QStringLiteral("padding"));
    QDir().mkpath(vault);
    crypto::MkKdfParams params = crypto::MkKdfParams::withIterations(1000);
    params.salt = QStringLiteral("c2tlcnJvdy1wYWRkaW5nIA==");  // 16 bytes; its last "A" holds padding bits
    ASSERT_EQ(crypto::b64(crypto::b64d(params.salt)), params.salt);
    writeFile(vault + QStringLiteral("/mk.json"), json::writeUtf8(params.toJson()));
    openVault(vault);
    const QByteArray original = readFile(vault + QStringLiteral("/mk.json"));
    QByteArray flipped = original;
    flipped.replace("IA==", "IC==");  // "A" -> "C": one bit, only padding bits, the same 16 bytes
    ASSERT_EQ(crypto::b64d(json::getString(json::parseObject(QString::fromUtf8(flipped)), "salt")), crypto::b64d(params.salt));
    for (const QString& file : {kMkJson, kSeal}) {
        SCOPED_TRACE(file.toStdString());
        writeFile(vault + file, flipped);
        writeFile(vault + QStringLiteral("/.keyguard/vault_id"), uuidV4().toUtf8());
        QFile::remove(vault + QStringLiteral("/.keyguard/mk.fingerprint"));
        openVault(vault);
        EXPECT_EQ(readFile(vault + QStringLiteral("/mk.json")), original);
        EXPECT_EQ(readFile(vault + kSeal), original);
    }
}

// ---- snapshots and what a restore brings back ----

TEST_F(StoreDamageTest, APlainSnapshotNeverRestoresADamagedIndexAndARestoreLosesNoSave) {
    const QString vault = vaultWithNotes();
    QString third;
    {
        auto repo = openVault(vault);
        third = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Third"))).id;  // the last save
    }
    ids_.push_back(third);
    const QString snapshots = vault + QStringLiteral("/.keyguard/index_snapshots/");
    // Planted: an unencrypted index that would open under any password, named and timed as newest.
    writeFile(snapshots + QStringLiteral("99991231-235959.enc"), R"({"version":1,"items":[]})");
    writeFile(index(vault), "{\"ct\":\"AAAA\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"mac\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}");
    const auto before = treeState(vault);
    EXPECT_EQ(openError(vault, kWrong), QStringLiteral("Password incorrect or cancelled"));
    EXPECT_EQ(treeState(vault), before);

    auto repo = openVault(vault);
    EXPECT_EQ(ids(*repo), sortedIds()) << "the snapshot of the last save, not the plant";
    EXPECT_NE(repo->openReport().indexRestoredFrom, QStringLiteral("99991231-235959.enc"));
    EXPECT_TRUE(repo->openReport().notesNotRecovered.isEmpty());
    for (const QString& id : std::as_const(ids_)) EXPECT_TRUE(run(repo->readPrimaryJson(id)).has_value());
    repo.reset();

    // With the plant as the only snapshot, nothing restores: refused, and nothing is written.
    for (const QString& name : snapshotNames(vault))
        if (name != QStringLiteral("99991231-235959.enc"))
            QFile::remove(vault + QStringLiteral("/.keyguard/index_snapshots/") + name);
    writeFile(index(vault), "{\"ct\":\"AAAA\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"mac\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}");
    const auto planted = treeState(vault);
    EXPECT_TRUE(openError(vault, kVaultPassword).startsWith(QStringLiteral("The note index is damaged")));
    EXPECT_EQ(treeState(vault), planted);
}

TEST_F(StoreDamageTest, NoteFilesLeftWithoutARecordByARestoreAreReported) {
    const QString vault = freshVaultCopy();
    ScopedManualClock clock(QDateTime::currentMSecsSinceEpoch());
    QStringList kept;
    QString last;
    {
        auto repo = openVault(vault);
        for (const char* title : {"First", "Second", "Third"}) {
            clock->advance(1000);  // each save its own snapshot
            last = run(repo->create(QStringLiteral("note"), {}, QLatin1String(title))).id;
            kept.push_back(last);
        }
    }
    kept.removeAll(last);
    kept.sort();
    // The index and the snapshot of the last save are damaged: the one before it is restored.
    const QByteArray current = readFile(index(vault));
    for (const QString& name : snapshotNames(vault))
        if (readFile(vault + QStringLiteral("/.keyguard/index_snapshots/") + name) == current)
            writeFile(vault + QStringLiteral("/.keyguard/index_snapshots/") + name, "damaged");
    writeFile(index(vault), "damaged");
    auto repo = openVault(vault);
    EXPECT_EQ(ids(*repo), kept);
    EXPECT_EQ(repo->openReport().notesNotRecovered, QStringList{last});
}

TEST_F(StoreDamageTest, NoIndexAndNoSnapshotOverNoteFilesWaitsForTheUsersAgreement) {
    const QString vault = vaultWithNotes();
    QFile::remove(index(vault));
    for (const QString& name : snapshotNames(vault))
        QFile::remove(vault + QStringLiteral("/.keyguard/index_snapshots/") + name);
    const auto before = treeState(vault);

    EXPECT_EQ(openError(vault, kWrong), QStringLiteral("Password incorrect or cancelled"));
    auto refused = makeRepo();
    try {
        run(refused->init(vault));
        ADD_FAILURE() << "opened without the user's agreement";
    } catch (const NotesWithoutIndexError& e) {
        EXPECT_EQ(e.notes(), 2);
        EXPECT_TRUE(e.message().contains(QStringLiteral("2 notes"))) << qPrintable(e.message());
    }
    EXPECT_EQ(treeState(vault), before);

    auto repo = makeRepo();
    repo->agreeToStartEmptyIndex();
    run(repo->init(vault));
    EXPECT_TRUE(repo->records().isEmpty());
    EXPECT_TRUE(repo->openReport().emptyIndexStarted);
    EXPECT_EQ(repo->openReport().notesNotRecovered, sortedIds());
    EXPECT_TRUE(QFileInfo::exists(index(vault)));
}

TEST_F(StoreDamageTest, AnOlderPlainIndexWithADamagedFirstWrapIsCheckedAgainstTheOtherData) {
    for (const bool withSnapshots : {true, false}) {
        SCOPED_TRACE(withSnapshots ? "restored from a snapshot" : "taken as it is");
        const QString vault = vaultWithNotes();
        json::Object plain = decryptIndex(vault);
        json::Array& items = plain["items"].as_array();
        json::Object& firstMk = items.at(0).as_object()["wraps"].as_object()["mk"].as_object();
        QString ct = json::getString(firstMk, "ct");
        ct[2] = ct[2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        firstMk["ct"] = json::str(ct);
        const QString damagedId = json::getString(items.at(0).as_object(), "id");
        writeFile(index(vault), json::writeUtf8(plain));
        if (!withSnapshots)
            for (const QString& name : snapshotNames(vault))
                QFile::remove(vault + QStringLiteral("/.keyguard/index_snapshots/") + name);
        const auto before = treeState(vault);
        EXPECT_EQ(openError(vault, kWrong), QStringLiteral("Password incorrect or cancelled"));
        EXPECT_EQ(treeState(vault), before);
        EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, kVaultPassword)));

        auto repo = openVault(vault);
        EXPECT_EQ(ids(*repo), sortedIds());
        EXPECT_FALSE(repo->openReport().damagedIndexKeptAs.isEmpty());
        EXPECT_EQ(readFile(vault + QLatin1Char('/') + repo->openReport().damagedIndexKeptAs), json::writeUtf8(plain));
        for (const QString& id : std::as_const(ids_)) {
            bool readable = false;
            try {
                readable = run(repo->readPrimaryJson(id)).has_value();
            } catch (const AppError&) {
            }
            EXPECT_EQ(readable, withSnapshots || id != damagedId) << qPrintable(id);
        }
        EXPECT_TRUE(looksEncrypted(readFile(index(vault))));
    }
}

// ---- links planted inside the vault ----

class StoreLinkTest : public StoreDamageTest {
protected:
    void SetUp() override {
        vault_ = vaultWithNotes();
        outside_ = tmp_.file(QStringLiteral("outside"));
        QDir().mkpath(outside_);
        writeFile(outside_ + QStringLiteral("/secret.txt"), "outside file");
        writeFile(outside_ + QStringLiteral("/old.enc"), "outside snapshot-like file");
        outsideBefore_ = treeState(outside_);
    }

    void plantLink(const QString& rel, const QString& target) {
        const QString path = vault_ + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path)) << qPrintable(rel);
    }

    void expectOutsideUnchanged() { EXPECT_EQ(treeState(outside_), outsideBefore_); }

    QString vault_;
    QString outside_;
    QMap<QString, QString> outsideBefore_;
};

TEST_F(StoreLinkTest, ATemporaryNameThatIsALinkIsReplacedNotWrittenThrough) {
    auto repo = openVault(vault_);
    const QString file = outside_ + QStringLiteral("/secret.txt");
    const QString id = ids_.first();
    plantLink(QStringLiteral("notes/") + id + QStringLiteral(".json.enc.tmp"), file);
    plantLink(QStringLiteral("index.json.enc.tmp"), file);
    plantLink(QStringLiteral("resource_registry_v1.json.tmp"), file);
    plantLink(QStringLiteral("blob.enc.json.tmp"), file);

    const std::optional<json::Object> doc = run(repo->readPrimaryJson(id));
    ASSERT_TRUE(doc.has_value());
    run(repo->writePrimaryJson(id, *doc));
    run(repo->saveIndex());
    run(repo->saveAttachment("bytes", id, QStringLiteral("a.txt")));
    run(repo->flushResourceRegistry());
    run(repo->writeVaultBlob(QStringLiteral("blob"), "payload"));
    expectOutsideUnchanged();
    EXPECT_EQ(*repo->readVaultBlob(QStringLiteral("blob")), QByteArray("payload"));
    EXPECT_EQ(run(repo->readAttachment(id, QStringLiteral("a.txt"))), QByteArray("bytes"));
}

TEST_F(StoreLinkTest, TheStoresFoldersAreRefusedWhenTheyAreLinks) {
    // Checked at opening: the vault does not open, and nothing outside is touched.
    for (const char* rel : {".keyguard/index_snapshots", ".trash", "notes/attachments", ".keyguard"}) {
        SCOPED_TRACE(rel);
        SetUp();
        plantLink(QLatin1String(rel), outside_);
        EXPECT_EQ(openCode(vault_, kVaultPassword), ErrorCode::refusedLink) << qPrintable(openError(vault_, kVaultPassword));
        expectOutsideUnchanged();
    }
}

TEST_F(StoreLinkTest, LinksPlantedWhileTheVaultIsOpenAreRefusedByEveryOperation) {
    auto repo = openVault(vault_);
    const QString id = ids_.first();
    const QString other = ids_.last();
    run(repo->saveAttachment("x", other, QStringLiteral("keep.txt")));

    plantLink(QStringLiteral(".trash"), outside_);
    EXPECT_THROW(run(repo->moveToTrash(id)), IoError);
    EXPECT_TRUE(QFileInfo::exists(vault_ + QStringLiteral("/notes/") + id + QStringLiteral(".json.enc")));
    EXPECT_THROW(run(repo->deleteForever(id)), IoError);

    plantLink(QStringLiteral("notes/attachments/") + id, outside_);
    EXPECT_THROW(run(repo->saveAttachment("y", id, QStringLiteral("a.png"))), IoError);
    EXPECT_THROW(repo->listAttachmentNames(id), IoError);

    plantLink(QStringLiteral("decoration_blobs"), outside_);
    const QByteArray image = "png";
    EXPECT_THROW(run(repo->writeDecorationBlob(sha256Hex(image), image)), IoError);
    plantLink(QStringLiteral("derived"), outside_);
    EXPECT_THROW(run(repo->writeVaultBlob(QStringLiteral("derived/cache"), "c")), IoError);
    plantLink(QStringLiteral(".keyguard/index_snapshots"), outside_);
    run(repo->saveIndex());  // the snapshot is skipped (logged); the index itself is saved

    expectOutsideUnchanged();
    EXPECT_EQ(run(repo->readAttachment(other, QStringLiteral("keep.txt"))), QByteArray("x"));
}

TEST_F(StoreLinkTest, TheVaultFolderItselfMayBeALink) {
    const QString linked = tmp_.file(QStringLiteral("linked-vault"));
    ASSERT_TRUE(QFile::link(vault_, linked));
    auto repo = openVault(linked);
    EXPECT_EQ(ids(*repo), sortedIds());
    run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Third")));
}

// ---- attachments whose bytes look like an alias ----

TEST_F(StoreDamageTest, UserBytesThatLookLikeAnAliasReadBackExactly) {
    auto repo = openVault(freshVaultCopy());
    const QString id = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A"))).id;
    run(repo->saveAttachment("PNG image", id, QStringLiteral("image-0.png")));
    const QByteArray hostile[] = {
        R"({"qv_alias_v1":1,"target":"image-0.png"})",
        R"({"qv_alias_v1":1,"target":"missing.png"})",
        R"(  {"target":"data.json","qv_alias_v1":1.0})",
        QByteArray("\0skerrow-attachment-bytes\0tail", 30),
    };
    int n = 0;
    for (const QByteArray& bytes : hostile) {
        const QString name = QStringLiteral("data-%1.json").arg(n++);
        run(repo->saveAttachment(bytes, id, name));
        EXPECT_EQ(run(repo->readAttachment(id, name)), bytes) << n;
    }
    // Repeated content of the note is still stored as an alias and reads as its target.
    run(repo->saveAttachment("PNG image", id, QStringLiteral("copy.png")));
    EXPECT_EQ(run(repo->readAttachment(id, QStringLiteral("copy.png"))), QByteArray("PNG image"));
}

TEST_F(StoreDamageTest, AliasFilesOfOlderVaultsKeepResolving) {
    auto repo = openVault(freshVaultCopy());
    const IndexRecord record = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A")));
    run(repo->saveAttachment("target bytes", record.id, QStringLiteral("t.bin")));
    // An alias as older versions wrote it: the payload encrypted as it is.
    const crypto::SecretKey dek =
        crypto::unwrapDek(*repo->masterKey(), crypto::Wrapped::fromJson(*record.wrap("mk")));
    const QString alias = repo->attachmentsRoot() + QLatin1Char('/') + record.id + QStringLiteral("/old.bin.enc");
    writeFile(alias, crypto::encryptBytesWithDek(dek, R"({"qv_alias_v1":1,"target":"t.bin"})").toUtf8());
    EXPECT_EQ(run(repo->readAttachment(record.id, QStringLiteral("old.bin"))), QByteArray("target bytes"));
}

// ---- file modes ----

TEST_F(StoreDamageTest, FilesAre0600AndFoldersAre0700WhateverTheUmask) {
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        const QString vault = tmp_.file(QStringLiteral("modes%1").arg(mask));
        {
            auto repo = openVault(vault);
            const QString id = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A"))).id;
            run(repo->saveAttachment("x", id, QStringLiteral("a.txt")));
            run(repo->writeVaultBlob(QStringLiteral("derived/cache"), "c"));
            run(repo->setVaultPasswordHint(QStringLiteral("hint")));
            run(repo->flushResourceRegistry());
        }
        ::umask(previous);
        int files = 0;
        QDirIterator it(vault, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st{};
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            const mode_t mode = st.st_mode & 07777;
            if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(mode, mode_t(0700)) << qPrintable(path);
            } else {
                EXPECT_EQ(mode, mode_t(0600)) << qPrintable(path);
                ++files;
            }
        }
        EXPECT_GT(files, 8);
    }
}

}  // namespace
}  // namespace skerrow::test
