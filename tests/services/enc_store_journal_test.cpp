// The index's change journal through the vault store's opening: the unlock reads the saves the
// journal holds, a wrong password touches nothing, and a journal that does not read is kept
// aside and named in the opening's report. Real vault folders and real encryption.

#include "enc_store_fixture.h"

#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

class StoreJournalTest : public StoreTest {
protected:
    // A vault whose two notes were retitled by saves that went to the journal.
    QString vaultWithJournal() {
        const QString vault = freshVaultCopy();
        auto repo = openVault(vault);
        repo->setIndexJournalFrom(0);
        first_ = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("First"))).id;
        second_ = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Second"))).id;
        run(repo->saveIndex());
        base_ = readFile(vault + QStringLiteral("/index.json.enc"));
        run(repo->updateIndexMeta(first_, [](IndexRecord& r) { r.title = QStringLiteral("First, retitled"); }));
        run(repo->saveIndex());
        firstRecordEnd_ = QFileInfo(journal(vault)).size();
        run(repo->updateIndexMeta(second_, [](IndexRecord& r) { r.title = QStringLiteral("Second, retitled"); }));
        run(repo->saveIndex());
        return vault;
    }
    static QString journal(const QString& vault) { return vault + QStringLiteral("/.keyguard/index_journal"); }
    static QString titleOf(const EncryptedRepo& repo, const QString& id) {
        const std::optional<IndexRecord> r = repo.findRecord(id);
        return r ? r->title : QStringLiteral("<none>");
    }

    QString first_;
    QString second_;
    QByteArray base_;
    qint64 firstRecordEnd_ = 0;
};

TEST_F(StoreJournalTest, TheUnlockReadsTheJournalsSavesAndAWrongPasswordTouchesNothing) {
    const QString vault = vaultWithJournal();
    EXPECT_EQ(readFile(vault + QStringLiteral("/index.json.enc")), base_) << "the retitles went to the journal";
    const auto before = treeState(vault);

    auto wrong = makeRepo(passwordScript(QStringLiteral("not the password")));
    EXPECT_ANY_THROW(run(wrong->init(vault)));
    EXPECT_EQ(treeState(vault), before);

    auto repo = openVault(vault);
    EXPECT_EQ(titleOf(*repo, first_), QStringLiteral("First, retitled"));
    EXPECT_EQ(titleOf(*repo, second_), QStringLiteral("Second, retitled"));
    EXPECT_TRUE(repo->openReport().indexJournalKeptAs.isEmpty());
}

TEST_F(StoreJournalTest, AJournalThatDoesNotReadIsKeptAsideAndReportedWithTheSavesBeforeTheDamage) {
    const QString vault = vaultWithJournal();
    QByteArray bytes = readFile(journal(vault));
    const qint64 inSecond = firstRecordEnd_ + (bytes.size() - firstRecordEnd_) / 3;
    bytes[inSecond] = char(bytes[inSecond] ^ 0x20);
    writeFile(journal(vault), bytes);

    auto repo = openVault(vault);
    EXPECT_EQ(titleOf(*repo, first_), QStringLiteral("First, retitled"));
    EXPECT_EQ(titleOf(*repo, second_), QStringLiteral("Second"));
    const QString keptAs = repo->openReport().indexJournalKeptAs;
    ASSERT_FALSE(keptAs.isEmpty());
    EXPECT_EQ(readFile(vault + QStringLiteral("/.keyguard/") + keptAs), bytes);
    // The next save writes the whole index, so a later opening needs no journal for the first save.
    run(repo->saveIndex());
    repo.reset();
    auto again = openVault(vault);
    EXPECT_EQ(titleOf(*again, first_), QStringLiteral("First, retitled"));
    EXPECT_TRUE(again->openReport().indexJournalKeptAs.isEmpty());
}

TEST_F(StoreJournalTest, APasswordChangeWritesTheWholeIndexUnderTheNewKeyWithTheJournalsSaves) {
    const QString vault = vaultWithJournal();
    const QString newPassword = QStringLiteral("a new password for the journal");
    {
        auto repo = openVault(vault);
        repo->setIndexJournalFrom(0);
        run(repo->changeMasterPassword(kVaultPassword, newPassword));
        EXPECT_FALSE(QFileInfo::exists(journal(vault))) << "the change wrote the whole index";
        // A save after the change goes to a journal under the new key.
        const QByteArray changed = readFile(vault + QStringLiteral("/index.json.enc"));
        run(repo->updateIndexMeta(first_, [](IndexRecord& r) { r.title = QStringLiteral("First, after the change"); }));
        EXPECT_EQ(readFile(vault + QStringLiteral("/index.json.enc")), changed);
        EXPECT_TRUE(QFileInfo::exists(journal(vault)));
    }
    auto old = makeRepo(passwordScript(kVaultPassword));
    EXPECT_ANY_THROW(run(old->init(vault)));
    auto repo = openVault(vault, passwordScript(newPassword));
    EXPECT_EQ(titleOf(*repo, first_), QStringLiteral("First, after the change"));
    EXPECT_EQ(titleOf(*repo, second_), QStringLiteral("Second, retitled"));
    EXPECT_TRUE(repo->openReport().indexJournalKeptAs.isEmpty());
}

}  // namespace
}  // namespace skerrow::test
