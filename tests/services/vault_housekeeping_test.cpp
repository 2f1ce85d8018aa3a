// Housekeeping of a vault: the purge of old trash and the clean-up of unreferenced attachments,
// on real vault folders.

#include "enc_store_fixture.h"

#include "services/store/vault_housekeeping.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow::test {
namespace {

using namespace housekeeping;

constexpr qint64 kDay = 24LL * 3600 * 1000;

class HousekeepingTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        repo_ = openVault(vault_);
    }
    QString newNote(const QString& title) { return run(repo_->create(QStringLiteral("note"), {}, title)).id; }
    QString att(const QString& id, const QString& file) const {
        return vault_ + QStringLiteral("/notes/attachments/") + id + QLatin1Char('/') + file;
    }
    QStringList orphans() const {
        return QDir(vault_ + QStringLiteral("/.trash/orphans")).entryList(QDir::Files, QDir::Name);
    }
    static void setMtime(const QString& path, qint64 ms) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
    }
    const IndexRecord* record(const QString& id) const {
        for (const auto& r : repo_->records())
            if (r.id == id) return &r;
        return nullptr;
    }

    QString vault_;
    std::shared_ptr<EncryptedRepo> repo_;
};

// The purge goes by the time a note went to the trash, never by its files' times, and leaves no
// trashed record without files.
TEST_F(HousekeepingTest, PurgeGoesByTheTimeOfTrashingNotByFileTimes) {
    const qint64 start = 1'800'000'000'000;
    ScopedManualClock clock(start);
    const QString oldEdit = newNote(QStringLiteral("edited long ago, trashed today"));
    const QString oldTrash = newNote(QStringLiteral("trashed 31 days ago"));
    run(repo_->moveToTrash(oldTrash));
    clock->advance(31 * kDay);
    run(repo_->moveToTrash(oldEdit));
    // Both note files were last written long before: a purge by file time deletes both.
    for (const QString& id : {oldEdit, oldTrash})
        setMtime(vault_ + QStringLiteral("/.trash/") + id + QStringLiteral(".json.enc"), start - 400 * kDay);
    // An entry of ".trash" with no known trashing time stays.
    writeFile(vault_ + QStringLiteral("/.trash/stray.bin"), "x");
    setMtime(vault_ + QStringLiteral("/.trash/stray.bin"), start - 400 * kDay);

    const PurgeReport report = run(purgeOldTrash(repo_, clock->nowMs()));
    EXPECT_EQ(report.notesDeleted, 1);
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(record(oldTrash), nullptr);  // no trashed record left without its files
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/.trash/") + oldTrash + QStringLiteral(".json.enc")));
    ASSERT_NE(record(oldEdit), nullptr);
    EXPECT_TRUE(record(oldEdit)->trashed);
    EXPECT_TRUE(QFileInfo::exists(vault_ + QStringLiteral("/.trash/") + oldEdit + QStringLiteral(".json.enc")));
    EXPECT_TRUE(QFileInfo::exists(vault_ + QStringLiteral("/.trash/stray.bin")));
    // The store on disk agrees after a reopen.
    auto reopened = openVault(vault_);
    EXPECT_EQ(run(reopened->listTrash()).size(), 1);
}

TEST_F(HousekeepingTest, PurgeBoundaryAndOrphanMoveTimes) {
    const qint64 now = 1'800'000'000'000;
    ScopedManualClock clock(now - kTrashMaxAgeMs);
    const QString exact = newNote(QStringLiteral("exactly 30 days"));
    run(repo_->moveToTrash(exact));
    clock->advance(-1);
    const QString older = newNote(QStringLiteral("30 days and a millisecond"));
    run(repo_->moveToTrash(older));
    QDir().mkpath(vault_ + QStringLiteral("/.trash/orphans"));
    const QString keptOrphan = orphanTrashName(QStringLiteral("n1"), QStringLiteral("r1.enc"), now - kTrashMaxAgeMs);
    const QString oldOrphan = orphanTrashName(QStringLiteral("n1"), QStringLiteral("r2.enc"), now - kTrashMaxAgeMs - 1);
    for (const QString& n : {keptOrphan, oldOrphan, QStringLiteral("no-time.enc")})
        writeFile(vault_ + QStringLiteral("/.trash/orphans/") + n, "x");

    const PurgeReport report = run(purgeOldTrash(repo_, now));
    EXPECT_EQ(report.notesDeleted, 1);
    EXPECT_EQ(report.orphansDeleted, 1);
    EXPECT_NE(record(exact), nullptr);
    EXPECT_EQ(record(older), nullptr);
    EXPECT_EQ(orphans(), (QStringList{keptOrphan, QStringLiteral("no-time.enc")}));
}

TEST(HousekeepingNames, OrphanNamesCarryTheirMoveTime) {
    EXPECT_EQ(orphanTrashName(QStringLiteral("note42"), QStringLiteral("res9.enc"), 1735689600000),
              QStringLiteral("note42_res9.enc.1735689600000"));
    EXPECT_EQ(orphanMovedAtMs(QStringLiteral("note42_res9.enc.1735689600000")), 1735689600000);
    EXPECT_EQ(orphanMovedAtMs(QStringLiteral("res9.enc")), std::nullopt);
    EXPECT_EQ(orphanMovedAtMs(QStringLiteral("res9.")), std::nullopt);
    EXPECT_EQ(orphanMovedAtMs(QStringLiteral("a.12x")), std::nullopt);
}

json::Object documentReferring() {
    // A cover, a table-cell image, a whiteboard image, an ink stroke blob, an image with a
    // query in its address, a link span of the older scheme and a Markdown text with an asset.
    return json::parseObject(QString::fromUtf8(R"J({
      "format": "qvnote.primary",
      "meta": {"cover_image_id": "cover1"},
      "doc": {"blocks": {
        "b1": {"type": "table", "content": {"rows": [[{"spans": [{"text": "![](att://cell%20img)"}]}]]}},
        "b2": {"type": "whiteboard", "attrs": {"data": {"nodes": [{"kind": "image", "resourceId": "wb1"}]}}},
        "b3": {"type": "ink_canvas", "attrs": {"stroke_blob_id": "ink1"}},
        "b4": {"type": "image", "content": {"resource_id": "", "url": "att://r1?w=300"}},
        "b5": {"type": "text", "content": {"spans": [{"type": "link", "data": {"url": "attachment://r%202"}}]}},
        "b6": {"type": "text", "content": {"text": "see qv://asset/md1 here"}}
      }}})J"));
}

TEST(HousekeepingReferences, EveryPlaceOfTheDocumentCounts) {
    const QSet<QString> refs = attachmentReferences(documentReferring());
    for (const char* want : {"cover1", "cell img", "wb1", "ink1", "r1", "r 2", "md1"})
        EXPECT_TRUE(refs.contains(QString::fromUtf8(want))) << want;
}

TEST_F(HousekeepingTest, CleanUpMovesOnlyWhatItsOwnNoteDoesNotReferTo) {
    ScopedManualClock clock(1'800'000'000'000);
    const QString id = newNote(QStringLiteral("referring"));
    const QString other = newNote(QStringLiteral("other"));
    const QString trashed = newNote(QStringLiteral("trashed"));
    const QString legacy = newNote(QStringLiteral("no document"));
    json::Object doc = documentReferring();
    doc["note_id"] = json::str(id);
    run(repo_->writePrimaryJson(id, doc));
    for (const char* name : {"cover1", "cell img", "wb1", "ink1", "r1", "r 2", "md1", "unused"})
        run(repo_->saveAttachment(QByteArray("bytes of ") + name, id, QString::fromUtf8(name)));
    // An alias the document refers to keeps its target.
    run(repo_->saveAttachment(QByteArray("bytes of unused"), id, QStringLiteral("alias-of-unused")));
    json::Object doc2 = documentReferring();
    doc2["note_id"] = json::str(other);
    run(repo_->writePrimaryJson(other, doc2));
    run(repo_->saveAttachment("only the first note refers to this name", other, QStringLiteral("unused")));
    run(repo_->saveAttachment("x", trashed, QStringLiteral("t1")));
    run(repo_->moveToTrash(trashed));
    run(repo_->saveAttachment("x", legacy, QStringLiteral("l1")));
    QFile::remove(vault_ + QStringLiteral("/notes/") + legacy + QStringLiteral(".json.enc"));

    // The first note's document now refers to the alias but not to "unused" itself.
    json::Object blocks = doc;
    json::Object& b = blocks["doc"].as_object()["blocks"].as_object();
    b["b7"] = json::parseObject(QString::fromUtf8(R"J({"type": "image", "content": {"url": "att://alias-of-unused"}})J"));
    run(repo_->writePrimaryJson(id, blocks));

    const OrphanCleanReport report = run(cleanOrphanAttachments(repo_, clock->nowMs()));
    EXPECT_EQ(report.moved, 1);
    EXPECT_GT(report.bytes, 0);
    EXPECT_EQ(orphans(), (QStringList{orphanTrashName(other, QStringLiteral("unused.enc"), clock->nowMs())}));
    for (const char* name : {"cover1", "cell img", "wb1", "ink1", "r1", "r 2", "md1", "unused", "alias-of-unused"})
        EXPECT_TRUE(QFileInfo::exists(att(id, QString::fromUtf8(name) + QStringLiteral(".enc")))) << name;
    EXPECT_EQ(run(repo_->readAttachment(id, QStringLiteral("alias-of-unused"))), QByteArray("bytes of unused"));
    EXPECT_TRUE(QFileInfo::exists(att(trashed, QStringLiteral("t1.enc"))));
    EXPECT_TRUE(QFileInfo::exists(att(legacy, QStringLiteral("l1.enc"))));

    // A second run finds nothing more.
    const OrphanCleanReport again = run(cleanOrphanAttachments(repo_, clock->nowMs()));
    EXPECT_EQ(again.moved, 0);
    EXPECT_EQ(again.bytes, 0);
    // The purge 30 days later takes the moved file by its move time.
    clock->advance(kTrashMaxAgeMs + 1);
    EXPECT_EQ(run(purgeOldTrash(repo_, clock->nowMs())).orphansDeleted, 1);
    EXPECT_TRUE(orphans().isEmpty());
    // The store's registry timer runs on this test's clock: the store goes before the clock.
    run(repo_->flushResourceRegistry());
    repo_.reset();
}

}  // namespace
}  // namespace skerrow::test
