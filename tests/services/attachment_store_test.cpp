// The attachment store on its own, lent keys and an index as the vault store
// lends them: real files, real encryption, the real registry.

#include "services/store/attachment_store.h"

#include "config/s.h"
#include "services/store/crypto_core.h"
#include "services/store/resource_registry.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using encstore::AttachmentStore;
using encstore::IndexStore;
using encstore::MasterKeys;

crypto::SecretKey randomKey() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

QCoro::Task<void> writeFileText(QString path, QString text) { co_await fileio::writeAtomic(path, text.toUtf8()); }

class AttachmentStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        QDir().mkpath(root_ + "/notes");
        keys_.master = randomKey();
        index_ = std::make_unique<IndexStore>(keys_, writeFileText);
        noteDek_ = randomKey();
        IndexRecord r;
        r.id = "n1";
        r.title = "n1";
        r.wraps["mk"] = crypto::wrapDek(*keys_.master, noteDek_.bytes()).toJson();
        index_->append(std::move(r));
        store_ = makeStore();
    }

    void TearDown() override {
        // Registry writes still running must end before the folder goes.
        failRegistry_ = false;
        if (store_) run(store_->flushRegistry());
        store_.reset();
    }

    std::unique_ptr<AttachmentStore> makeStore() {
        auto recordOf = [this](const QString& id) {
            const IndexRecord* r = index_->find(id);
            if (!r) throw StateError(QStringLiteral("no record ") + id);
            return *r;
        };
        auto registryWrite = [this](QString path, QString text) -> QCoro::Task<void> {
            ++registryWrites_;
            if (failRegistry_) throw IoError(QStringLiteral("registry refused"));
            co_await fileio::writeAtomic(path, text.toUtf8());
        };
        auto store = std::make_unique<AttachmentStore>(keys_, *index_, recordOf, writeFileText, registryWrite);
        store->open(root_, root_ + "/notes");
        store->moveLegacyLayout(root_ + "/notes");  // as the vault store does once the password is proven
        return store;
    }
    QString fileOf(const QString& name) const { return root_ + "/notes/attachments/n1/" + name + ".enc"; }
    QByteArray decrypted(const QString& name) const {
        return *crypto::tryDecryptBytes(noteDek_, QString::fromUtf8(readFile(fileOf(name))));
    }

    ScopedLocalization loc_{QStringLiteral("en")};
    TempDir tmp_;
    QString root_;
    MasterKeys keys_;
    std::unique_ptr<IndexStore> index_;
    crypto::SecretKey noteDek_;
    std::unique_ptr<AttachmentStore> store_;
    int registryWrites_ = 0;
    bool failRegistry_ = false;
};

TEST_F(AttachmentStoreTest, BytesAreStoredUnderTheNoteKeyAndReadBackExactly) {
    const QByteArray bytes = QByteArray("image bytes ") + QByteArray(3000, '\x07');
    const QString path = run(store_->save(bytes, "n1", "photos/cat.png"));
    EXPECT_EQ(path, fileOf("cat.png"));
    EXPECT_FALSE(readFile(path).contains("image bytes"));
    EXPECT_EQ(decrypted("cat.png"), bytes);
    EXPECT_EQ(run(store_->read("n1", "photos/cat.png", std::nullopt)), bytes);
    EXPECT_EQ(store_->names("n1"), QStringList{"cat.png"});
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());

    keys_.master.reset();
    EXPECT_THROW(run(store_->save("x", "n1", "x")), StateError);
    EXPECT_THROW(run(store_->read("n1", "cat.png", std::nullopt)), StateError);
}

TEST_F(AttachmentStoreTest, NoteKeysUnderTheOtherMasterKeyOfAChangeStillOpen) {
    run(store_->save("kept", "n1", "a.txt"));
    // A password change switched the master key; the record is still wrapped under the old one.
    keys_.other = keys_.master;
    keys_.master = randomKey();
    EXPECT_EQ(run(store_->read("n1", "a.txt", std::nullopt)), QByteArray("kept"));
    keys_.other.reset();
    EXPECT_THROW(run(store_->read("n1", "a.txt", std::nullopt)), AppError);
}

TEST_F(AttachmentStoreTest, RepeatedContentBecomesAnAliasThatKeepsItsContentWhenTheTargetChanges) {
    run(store_->save("same", "n1", "first.txt"));
    run(store_->save("same", "n1", "second.txt"));
    EXPECT_EQ(AttachmentStore::aliasTargetOf(decrypted("second.txt")), QStringLiteral("first.txt"));
    EXPECT_EQ(run(store_->read("n1", "second.txt", std::nullopt)), QByteArray("same"));

    run(store_->save("changed", "n1", "first.txt"));
    EXPECT_EQ(run(store_->read("n1", "first.txt", std::nullopt)), QByteArray("changed"));
    EXPECT_EQ(run(store_->read("n1", "second.txt", std::nullopt)), QByteArray("same"));
    EXPECT_FALSE(AttachmentStore::aliasTargetOf(decrypted("second.txt")));
}

TEST_F(AttachmentStoreTest, OnlyAWellFormedAliasNamesATarget) {
    struct Case {
        QByteArray bytes;
        std::optional<QString> target;
    };
    const Case cases[] = {
        {AttachmentStore::aliasPayload("a.png"), QStringLiteral("a.png")},
        {R"(  {"qv_alias_v1":1.0,"target":" b.png "})", QStringLiteral("b.png")},
        {R"({"qv_alias_v1":2,"target":"a.png"})", std::nullopt},
        {R"({"qv_alias_v1":"1","target":"a.png"})", std::nullopt},
        {R"({"qv_alias_v1":1,"target":""})", std::nullopt},
        {R"({"qv_alias_v1":1,"target":7})", std::nullopt},
        {R"({"qv_alias_v1":1,"target":"a.png")", std::nullopt},
        {QByteArray("{\"qv_alias_v1\":1,\"target\":\"\xff\"}"), std::nullopt},
        {"[1]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AttachmentStore::aliasTargetOf(c.bytes), c.target) << c.bytes.toStdString();

    // The user's bytes that look like an alias are stored so that they read back as saved.
    const QByteArray lookalike = AttachmentStore::aliasPayload("first.txt");
    run(store_->save("target", "n1", "first.txt"));
    run(store_->save(lookalike, "n1", "user.json"));
    EXPECT_EQ(run(store_->read("n1", "user.json", std::nullopt)), lookalike);
}

TEST_F(AttachmentStoreTest, ALockedNoteDerivesItsPasswordKeyOnceAndForgetsItWhenTold) {
    crypto::MkKdfParams params = crypto::MkKdfParams::withIterations(1000);
    const crypto::SecretKey npKey = run(crypto::deriveMk("note pw", params));
    json::Object np = crypto::wrapDek(npKey, noteDek_.bytes()).toJson();
    np.emplace("salt", json::str(params.salt));
    np.emplace("iter", params.iter);
    run(store_->save("secret", "n1", "s.txt"));
    index_->find("n1")->wraps["np"] = np;

    EXPECT_THROW(run(store_->read("n1", "s.txt", std::nullopt)), StateError);
    EXPECT_THROW(run(store_->read("n1", "s.txt", QStringLiteral("wrong"))), StateError);
    const int afterWrong = store_->notePasswordKeyDerivations();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run(store_->read("n1", "s.txt", QStringLiteral("note pw"))), "secret");
    EXPECT_EQ(store_->notePasswordKeyDerivations(), afterWrong + 1);
    store_->forgetNotePasswordKeys("n1");
    EXPECT_EQ(run(store_->read("n1", "s.txt", QStringLiteral("note pw"))), "secret");
    EXPECT_EQ(store_->notePasswordKeyDerivations(), afterWrong + 2);
}

TEST_F(AttachmentStoreTest, TheRegistryIsWrittenThroughItsOwnCallbackAndOutlivesTheStore) {
    const QString registryFile = root_ + "/" + ResourceRegistryV1::kFileName;
    run(store_->save("one", "n1", "1.txt"));
    failRegistry_ = true;
    run(store_->save("two", "n1", "2.txt"));  // the registry failing never fails a save
    EXPECT_THROW(run(store_->flushRegistry()), IoError);
    failRegistry_ = false;
    run(store_->flushRegistry());
    EXPECT_TRUE(readFile(registryFile).contains("2.txt"));

    // A read records its time: a change the store writes on by itself when it goes.
    ManualClock clock(QDateTime::currentMSecsSinceEpoch() + 5000);
    Clock::setCurrent(&clock);
    const QByteArray beforeRead = readFile(registryFile);
    EXPECT_EQ(run(store_->read("n1", "1.txt", std::nullopt)), QByteArray("one"));
    const int writesBefore = registryWrites_;
    store_.reset();
    for (int i = 0; i < 1000 && readFile(registryFile) == beforeRead; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    Clock::setCurrent(nullptr);
    EXPECT_TRUE(readFile(registryFile).contains(QByteArray::number(clock.nowMs())));
    EXPECT_GT(registryWrites_, writesBefore);
}

TEST_F(AttachmentStoreTest, DeletingANotesFolderRemovesLinksAsLinksAndTheOlderLayoutMovesIn) {
    run(store_->save("bytes", "n1", "a.txt"));
    TempDir outside;
    writeFile(outside.file("keep.txt"), "outside");
    ASSERT_TRUE(QFile::link(outside.path(), root_ + "/notes/attachments/n1/link"));
    store_->deleteNoteFolder("n1");
    EXPECT_FALSE(QFileInfo::exists(root_ + "/notes/attachments/n1"));
    EXPECT_EQ(readFile(outside.file("keep.txt")), QByteArray("outside"));

    // An older vault kept attachments at its top; they move under "notes" (once the password is proven).
    QDir().mkpath(root_ + "/attachments/n2");
    writeFile(root_ + "/attachments/n2/old.png.enc", "sealed");
    auto reopened = makeStore();
    EXPECT_EQ(readFile(root_ + "/notes/attachments/n2/old.png.enc"), QByteArray("sealed"));
    EXPECT_EQ(reopened->names("n2"), QStringList{"old.png"});
}

}  // namespace
}  // namespace skerrow::test
