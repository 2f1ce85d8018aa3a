#include "services/session/vault_derived_journal.h"

#include "core/derived/derived_service.h"
#include "note_service_fixture.h"
#include "services/session/vault_derived_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

using Upkeep = VaultDerivedIndex::Upkeep;

// A vault whose derived index keeps its changes in the journal however small it is.
class DerivedJournalVaultTest : public NoteServiceTest {
protected:
    DerivedService& derived() const { return (*session_)->derived(); }

    Upkeep bind() {
        derived().setJournalFrom(0);
        return run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    }
    // Closes the vault and opens it again with its password, the derived index bound anew.
    Upkeep reopen() {
        run(derived().flushPending());
        closeSession();
        session_ = std::make_unique<TestVaultSession>(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        repo_ = (*session_)->storeShared();
        return bind();
    }
    QString writeNote(const QString& title, const QString& text) {
        auto e = newNote(title);
        notes().savePrimaryJsonDebounced(docMap({text}), e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        return e->id();
    }
    // The note's text replaced, as typing it and its save give, and the index saved.
    void edit(const QString& id, const QString& title, const QString& text) {
        clock_->advance(1000);  // a later time than the index's entry: the opening tells a stale one by it
        auto e = std::make_shared<NoteEntry>(QDir(vault_).filePath("notes/" + id + ".md.enc"),
                                             NoteMeta(title, false, NoteKind::note, 0, {}), QString());
        notes().savePrimaryJsonDebounced(docMap({text}), e, id);
        run(notes().flushPrimaryJson(id));
        clock_->advance(DerivedService::kUpdateDebounceMs);
        ASSERT_TRUE(settle([&] { return derived().pendingUpdates() == 0 && found(text.section(' ', -1)).contains(id); }));
        run(derived().flushPending());
    }
    QStringList found(const QString& query) {
        QStringList ids;
        for (const SearchResult& r : derived().searchNotes(query)) ids << r.noteId;
        return ids;
    }
    QString blobPath() const { return vault_ + QStringLiteral("/derived_index.enc.json"); }
    QString journalPath() const { return derivedjournal::pathOf(*repo_); }
    QStringList keptAside() const {
        return QDir(QFileInfo(journalPath()).path()).entryList({QStringLiteral("derived_index_journal.damaged-*")}, QDir::Files);
    }
    static qint64 firstRecordEnd(const QByteArray& journal) {
        qint64 length = 0;
        for (int i = 3; i >= 0; --i) length = (length << 8) | quint8(journal[4 + i]);
        return 12 + length;
    }

    // Two notes, the index rebuilt and stored, then one edit of each: two records.
    void twoRecords() {
        a_ = writeNote(QStringLiteral("Orchard"), QStringLiteral("apple trees"));
        b_ = writeNote(QStringLiteral("Kitchen"), QStringLiteral("bread dough"));
        ASSERT_EQ(bind(), Upkeep::rebuilding);
        base_ = readFile(blobPath());
        edit(a_, QStringLiteral("Orchard"), QStringLiteral("apple trees need pruning"));
        edit(b_, QStringLiteral("Kitchen"), QStringLiteral("bread dough needs kneading"));
        ASSERT_EQ(derived().journalRecords(), 2u);
        journal_ = readFile(journalPath());
    }
    // Both edits are found, whatever the opening had to do for them.
    void expectBothEdits(const char* what) {
        EXPECT_EQ(found(QStringLiteral("pruning")), QStringList{a_}) << what;
        EXPECT_EQ(found(QStringLiteral("kneading")), QStringList{b_}) << what;
    }

    QString a_, b_;
    QByteArray base_, journal_;
};

}  // namespace

TEST_F(DerivedJournalVaultTest, ATypedSentenceAppendsASealedRecordAndLeavesTheStoredIndexAlone) {
    // Enough text for the search texts' dictionary, and with it the postings.
    for (int i = 0; i < 10; ++i)
        writeNote(QStringLiteral("Filler %1").arg(i), QStringLiteral("meadow river stone lantern %1 ").arg(i).repeated(12));
    twoRecords();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(blobPath()).constData(), &before), 0);
    edit(a_, QStringLiteral("Orchard"), QStringLiteral("apple trees need pruning in winter"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(blobPath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(blobPath()), base_);
    const QByteArray journal = readFile(journalPath());
    EXPECT_GT(journal.size(), journal_.size());
    EXPECT_TRUE(journal.startsWith(journal_));  // appended, the records before kept
    EXPECT_FALSE(journal.contains("winter"));   // sealed
    EXPECT_FALSE(journal.contains("pruning"));

    EXPECT_EQ(reopen(), Upkeep::loaded);  // nothing to refresh: the records held every edit
    EXPECT_EQ(found(QStringLiteral("winter")), QStringList{a_});
    expectBothEdits("reopened");
    // The replayed entries are in the search postings, not scanned at every search.
    ASSERT_TRUE(derived().getSearchEntry(a_));
    EXPECT_NE(derived().getSearchEntry(a_)->place(), SearchIndexEntry::kNoPlace);
}

TEST_F(DerivedJournalVaultTest, ALastRecordCutShortAtAnyLengthIsDroppedAndTheEarlierKept) {
    twoRecords();
    const qint64 firstEnd = firstRecordEnd(journal_);
    ASSERT_LT(firstEnd, journal_.size());
    const std::vector<crypto::SecretKey> keys = derivedjournal::keysOf(*repo_);
    const QString cutPath = tmp_.file("cut_journal");
    for (qint64 length = firstEnd; length < journal_.size(); ++length) {
        writeFile(cutPath, journal_.left(length));
        const DerivedJournalRead read = derivedjournal::read(cutPath, keys);
        ASSERT_FALSE(read.damaged) << length << ": " << read.problem.toStdString();
        ASSERT_EQ(read.records.size(), 1u) << length;
        EXPECT_EQ(read.records[0].end, firstEnd);
    }
    // Through the opening: the cut edit comes back from its note, and the next record goes
    // where the cut one began.
    writeFile(journalPath(), journal_.left(firstEnd + (journal_.size() - firstEnd) / 2));
    EXPECT_EQ(reopen(), Upkeep::refreshed);
    EXPECT_TRUE(keptAside().isEmpty());
    expectBothEdits("cut short");
    run(derived().flushPending());
    const QByteArray now = readFile(journalPath());
    EXPECT_TRUE(now.startsWith(journal_.left(firstEnd)));
    EXPECT_EQ(derivedjournal::read(journalPath(), derivedjournal::keysOf(*repo_)).records.size(), 2u);
    EXPECT_FALSE(derivedjournal::read(journalPath(), derivedjournal::keysOf(*repo_)).damaged);
}

TEST_F(DerivedJournalVaultTest, AFlippedBitKeepsTheRecordsBeforeItAndTheJournalAside) {
    twoRecords();
    const qint64 firstEnd = firstRecordEnd(journal_);
    const struct {
        const char* name;
        qint64 at;
        std::size_t kept;  // records before the damage
    } cases[] = {
        {"in the first record's payload", firstEnd / 2, 0},
        {"in the second record's payload", firstEnd + (journal_.size() - firstEnd) / 2, 1},
        {"in the second record's frame", firstEnd + 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray flipped = journal_;
        flipped[c.at] = char(flipped[c.at] ^ 0x04);
        writeFile(journalPath(), flipped);
        writeFile(blobPath(), base_);
        const DerivedJournalRead read = derivedjournal::read(journalPath(), derivedjournal::keysOf(*repo_));
        EXPECT_TRUE(read.damaged);
        EXPECT_EQ(read.records.size(), c.kept);

        EXPECT_EQ(reopen(), Upkeep::refreshed);  // the notes the journal missed, from their times
        EXPECT_TRUE(derived().storedJournalDamaged());
        const QStringList kept = keptAside();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(QFileInfo(journalPath()).dir().filePath(kept.first())), flipped);
        QFile::remove(QFileInfo(journalPath()).dir().filePath(kept.first()));
        expectBothEdits("after the damage");
        // The next save writes the whole index, and the opening after it needs no refresh.
        run(derived().flushPending());
        EXPECT_NE(readFile(blobPath()), base_);
        EXPECT_EQ(reopen(), Upkeep::loaded);
        expectBothEdits("saved whole");
        EXPECT_FALSE(derived().storedJournalDamaged());
    }
}

TEST_F(DerivedJournalVaultTest, ACompactionKilledAtAnyStepOpensWhole) {
    twoRecords();
    // The compaction: the whole index written under a new stamp, then the journal taken out.
    derived().setJournalFrom(std::numeric_limits<qint64>::max());
    edit(a_, QStringLiteral("Orchard"), QStringLiteral("apple trees need pruning now"));
    const QByteArray compacted = readFile(blobPath());
    ASSERT_NE(compacted, base_);
    ASSERT_FALSE(QFileInfo::exists(journalPath()));
    const struct {
        const char* name;
        QByteArray base;
        std::optional<QByteArray> journal;
        Upkeep upkeep;
    } steps[] = {
        // The edit whose save it was is in neither file: it comes from its note.
        {"before the stored index was written", base_, journal_, Upkeep::refreshed},
        {"after the stored index, before the journal went", compacted, journal_, Upkeep::loaded},
        {"after both", compacted, std::nullopt, Upkeep::loaded},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        writeFile(blobPath(), s.base);
        QFile::remove(journalPath());
        if (s.journal) writeFile(journalPath(), *s.journal);
        EXPECT_EQ(reopen(), s.upkeep);
        expectBothEdits(s.name);
        EXPECT_EQ(found(QStringLiteral("now")), QStringList{a_});
        EXPECT_FALSE(derived().storedJournalDamaged());
        EXPECT_TRUE(keptAside().isEmpty());
    }
}
