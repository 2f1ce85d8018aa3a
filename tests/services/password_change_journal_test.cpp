// The password change journal on its own, over a real index, real files and
// real encryption: what a change rewrites, in which order, that its record is
// on disk before anything changes and goes last, and that a change cut short
// at any stage is finished from either key.

#include "services/store/password_change_journal.h"

#include "services/store/crypto_core.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using namespace encstore;

crypto::SecretKey randomKey() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

// One opening of the vault folder: keys, index and journal, as the store wires them.
struct Opened {
    MasterKeys keys;
    std::unique_ptr<IndexStore> index;
    std::unique_ptr<PasswordChangeJournal> journal;
    QStringList steps;          // the store's steps, in call order
    bool recordAtEveryStep = true;
    bool refuseRecordWrite = false;
};

class PasswordChangeJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        QDir().mkpath(keyguard() + "/index_snapshots");
        QDir().mkpath(root_ + "/later");
        QDir().mkpath(root_ + "/notes");
        Clock::setCurrent(&clock_);
        oldKey_ = randomKey();
        newKey_ = randomKey();
        oldParams_ = crypto::MkKdfParams::newDefault();
        newParams_ = crypto::MkKdfParams::newDefault();
        vaultDek_ = randomKey();
        noteDeks_ = {randomKey(), randomKey()};

        auto first = open();
        first->keys.master = oldKey_;
        first->keys.vaultDek = vaultDek_;
        for (int i = 0; i < 2; ++i) {
            IndexRecord r;
            r.id = QStringLiteral("note%1").arg(i);
            r.title = r.id;
            r.wraps["mk"] = crypto::wrapDek(oldKey_, noteDeks_[size_t(i)].bytes()).toJson();
            first->index->append(std::move(r));
        }
        run(first->index->save());
        clock_.advance(1000);
        run(first->index->save());  // one snapshot under the old key
        writeFile(keyguard() + "/vault.dek.sealed", json::writeUtf8(crypto::wrapDek(oldKey_, vaultDek_.bytes()).toJson()));
        writeFile(root_ + "/reminders.json", crypto::encryptBytesWithDek(oldKey_, "remind me").toUtf8());
        writeFile(root_ + "/later/queue.json.enc",
                  base64Encode(crypto::encryptBytesWithDek(oldKey_, "queued").toUtf8()).toUtf8());
        writeFile(root_ + "/notes/plain.json", "not under any key");
    }
    void TearDown() override { Clock::setCurrent(nullptr); }

    QString keyguard() const { return root_ + "/.keyguard"; }
    QString recordPath() const { return keyguard() + "/mk_change.json"; }

    std::unique_ptr<Opened> open() {
        auto o = std::make_unique<Opened>();
        Opened* self = o.get();
        auto write = [](QString path, QString text) -> QCoro::Task<void> {
            co_await fileio::writeAtomic(path, text.toUtf8());
        };
        o->index = std::make_unique<IndexStore>(o->keys, write);
        o->index->open(root_, root_ + "/index.json.enc", keyguard() + "/index_snapshots");
        const auto step = [this, self](const QString& name) {
            self->steps << name;
            if (!QFileInfo::exists(recordPath())) self->recordAtEveryStep = false;
        };
        PasswordChangeJournal::Steps steps{
            [step](crypto::SecretKey, crypto::SecretKey) -> QCoro::Task<void> {
                step("decoration blobs");
                co_return;
            },
            [step](crypto::SecretKey, crypto::SecretKey) -> QCoro::Task<void> {
                step("master-key blobs");
                co_return;
            },
            [this, step](const crypto::MkKdfParams& params) {
                step("mk.json");
                fileio::writeAtomicSync(root_ + "/mk.json", json::writeUtf8(params.toJson()));
            },
            [this, self](const QString& path, const QByteArray& bytes) {
                if (self->refuseRecordWrite && path == recordPath()) throw IoError(QStringLiteral("refused"));
                fileio::writeAtomicSync(path, bytes);
            },
            write,
        };
        o->journal = std::make_unique<PasswordChangeJournal>(o->keys, *o->index, std::move(steps));
        o->journal->open(root_, keyguard());
        return o;
    }

    // Everything under the master key opens under the new key and nothing under the old one.
    void expectAllUnderNewKey(Opened& o) {
        EXPECT_FALSE(QFileInfo::exists(recordPath()));
        EXPECT_FALSE(o.journal->pending());
        ASSERT_TRUE(o.keys.master);
        EXPECT_TRUE(o.keys.master->equals(newKey_));
        EXPECT_FALSE(o.keys.other);

        EXPECT_TRUE(o.index->opensWith(newKey_));
        EXPECT_FALSE(o.index->opensWith(oldKey_));
        MasterKeys reader;
        reader.master = newKey_;
        IndexStore fresh(reader, {});
        fresh.open(root_, root_ + "/index.json.enc", keyguard() + "/index_snapshots");
        ASSERT_EQ(fresh.load(), IndexStore::LoadResult::loaded);
        ASSERT_EQ(fresh.records().size(), 2);
        for (int i = 0; i < 2; ++i) {
            const std::optional<crypto::Wrapped> w = crypto::Wrapped::tryFromJson(*fresh.records()[i].wrap("mk"));
            ASSERT_TRUE(w);
            const std::optional<crypto::SecretKey> dek = crypto::tryUnwrapDek(newKey_, *w);
            ASSERT_TRUE(dek);
            EXPECT_TRUE(dek->equals(noteDeks_[size_t(i)]));
        }

        const auto sealed = crypto::Wrapped::tryFromJson(json::parseObject(QString::fromUtf8(readFile(keyguard() + "/vault.dek.sealed"))));
        ASSERT_TRUE(sealed);
        const std::optional<crypto::SecretKey> vaultDek = crypto::tryUnwrapDek(newKey_, *sealed);
        ASSERT_TRUE(vaultDek);
        EXPECT_TRUE(vaultDek->equals(vaultDek_));

        EXPECT_EQ(crypto::tryDecryptBytes(newKey_, QString::fromUtf8(readFile(root_ + "/reminders.json"))),
                  QByteArray("remind me"));
        const QString queued = QString::fromUtf8(base64Decode(readFile(root_ + "/later/queue.json.enc")));
        EXPECT_EQ(crypto::tryDecryptBytes(newKey_, queued), QByteArray("queued"));
        EXPECT_EQ(readFile(root_ + "/notes/plain.json"), QByteArray("not under any key"));

        const QStringList snapshots = QDir(keyguard() + "/index_snapshots").entryList({"*.enc"}, QDir::Files);
        EXPECT_FALSE(snapshots.isEmpty());
        for (const QString& name : snapshots) {
            const QString text = QString::fromUtf8(readFile(keyguard() + "/index_snapshots/" + name));
            EXPECT_FALSE(crypto::tryDecryptBytes(oldKey_, text)) << name.toStdString();
            EXPECT_TRUE(crypto::tryDecryptBytes(newKey_, text)) << name.toStdString();
        }
        EXPECT_EQ(json::parseObject(QString::fromUtf8(readFile(root_ + "/mk.json"))),
                  newParams_.toJson());
    }

    TempDir tmp_;
    QString root_;
    ManualClock clock_{QDateTime::currentMSecsSinceEpoch()};
    crypto::SecretKey oldKey_, newKey_, vaultDek_;
    std::vector<crypto::SecretKey> noteDeks_;
    crypto::MkKdfParams oldParams_, newParams_;
};

TEST_F(PasswordChangeJournalTest, AChangeRewritesEveryKeyWithItsRecordOnDiskUntilTheEnd) {
    auto o = open();
    o->keys.master = oldKey_;
    o->keys.vaultDek = vaultDek_;
    ASSERT_EQ(o->index->load(), IndexStore::LoadResult::loaded);
    QStringList stages;
    o->journal->setStageHook([&](const QString& stage) {
        stages << stage;
        EXPECT_TRUE(QFileInfo::exists(recordPath())) << stage.toStdString();
    });
    run(o->journal->start(oldKey_, newKey_, oldParams_, newParams_));

    EXPECT_EQ(stages, (QStringList{kStagePrepared, kStageVaultDek, kStageDecorationBlobs, kStageMasterKeyFiles,
                                   kStageMkJson, kStageIndex, kStageSnapshots}));
    EXPECT_EQ(o->steps, (QStringList{"decoration blobs", "master-key blobs", "mk.json"}));
    EXPECT_TRUE(o->recordAtEveryStep);
    expectAllUnderNewKey(*o);
}

TEST_F(PasswordChangeJournalTest, ARecordThatCannotBeWrittenStopsTheChangeBeforeAnythingChanges) {
    auto o = open();
    o->keys.master = oldKey_;
    ASSERT_EQ(o->index->load(), IndexStore::LoadResult::loaded);
    const QByteArray indexBefore = readFile(root_ + "/index.json.enc");
    const IndexRecord recordBefore = o->index->records().first();
    o->refuseRecordWrite = true;
    EXPECT_THROW(run(o->journal->start(oldKey_, newKey_, oldParams_, newParams_)), IoError);
    EXPECT_TRUE(o->keys.master->equals(oldKey_));
    EXPECT_FALSE(o->keys.other);
    EXPECT_FALSE(o->journal->pending());
    EXPECT_TRUE(o->steps.isEmpty());
    EXPECT_EQ(o->index->records().first(), recordBefore) << "a key was re-wrapped in memory";
    EXPECT_EQ(readFile(root_ + "/index.json.enc"), indexBefore);
}

TEST_F(PasswordChangeJournalTest, AChangeCutShortAtAnyStageIsFinishedFromEitherKey) {
    const QString stages[] = {kStagePrepared, kStageVaultDek,    kStageDecorationBlobs, kStageMasterKeyFiles,
                              kStageMkJson,   kStageIndex,       kStageSnapshots};
    const QByteArray pristine[] = {readFile(root_ + "/index.json.enc"), readFile(keyguard() + "/vault.dek.sealed"),
                                   readFile(root_ + "/reminders.json"), readFile(root_ + "/later/queue.json.enc")};
    const QStringList snapshotNames = QDir(keyguard() + "/index_snapshots").entryList({"*.enc"}, QDir::Files);
    QList<QByteArray> snapshotBytes;
    for (const QString& n : snapshotNames) snapshotBytes << readFile(keyguard() + "/index_snapshots/" + n);

    int round = 0;
    for (const QString& cutAt : stages) {
        SCOPED_TRACE(cutAt.toStdString());
        // Each round starts from the vault as it was before any change.
        writeFile(root_ + "/index.json.enc", pristine[0]);
        writeFile(keyguard() + "/vault.dek.sealed", pristine[1]);
        writeFile(root_ + "/reminders.json", pristine[2]);
        writeFile(root_ + "/later/queue.json.enc", pristine[3]);
        QDir(keyguard() + "/index_snapshots").removeRecursively();
        QDir().mkpath(keyguard() + "/index_snapshots");
        for (int i = 0; i < snapshotNames.size(); ++i)
            writeFile(keyguard() + "/index_snapshots/" + snapshotNames[i], snapshotBytes[i]);
        QFile::remove(recordPath());

        auto first = open();
        first->keys.master = oldKey_;
        first->keys.vaultDek = vaultDek_;
        ASSERT_EQ(first->index->load(), IndexStore::LoadResult::loaded);
        first->journal->setStageHook([&](const QString& stage) {
            if (stage == cutAt) throw IoError(QStringLiteral("cut short"));
        });
        EXPECT_THROW(run(first->journal->start(oldKey_, newKey_, oldParams_, newParams_)), IoError);
        ASSERT_TRUE(QFileInfo::exists(recordPath()));
        EXPECT_TRUE(first->journal->unfinished());
        first.reset();

        // The next opening: the record gives both keys from either one.
        const crypto::SecretKey& given = (round++ % 2 == 0) ? oldKey_ : newKey_;
        auto again = open();
        const std::optional<ChangeRecord> record = again->journal->readRecord();
        ASSERT_TRUE(record);
        const std::optional<ChangeKeys> keys = matchChangeRecord(*record, given);
        ASSERT_TRUE(keys);
        EXPECT_FALSE(matchChangeRecord(*record, randomKey()));
        again->journal->adopt(*keys, *record);
        const bool underNew = again->index->opensWith(keys->newKey);
        again->keys.master = underNew ? keys->newKey : keys->oldKey;
        again->keys.other = underNew ? keys->oldKey : keys->newKey;
        ASSERT_EQ(again->index->load(), IndexStore::LoadResult::loaded);
        run(again->journal->resume());
        expectAllUnderNewKey(*again);
    }
}

TEST_F(PasswordChangeJournalTest, AnotherChangeIsRefusedWhileOneRunsOrWaits) {
    auto o = open();
    EXPECT_NO_THROW(o->journal->requireNone());
    {
        const auto running = o->journal->markRunning();
        EXPECT_TRUE(o->journal->pending());
        EXPECT_THROW(o->journal->requireNone(), StateError);
    }
    EXPECT_NO_THROW(o->journal->requireNone());
    const json::Object raw = makeChangeRecord(oldParams_, newParams_, oldKey_, newKey_);
    writeFile(recordPath(), json::writeUtf8(raw));
    const std::optional<ChangeRecord> record = o->journal->readRecord();
    ASSERT_TRUE(record);
    o->journal->adopt(*matchChangeRecord(*record, oldKey_), *record);
    EXPECT_THROW(o->journal->requireNone(), StateError);
    o->journal->drop();
    EXPECT_NO_THROW(o->journal->requireNone());
}

}  // namespace
}  // namespace skerrow::test
