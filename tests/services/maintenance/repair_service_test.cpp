// The integrity scan and quarantine over a real vault: one note of each status, a note file
// replaced by a folder and a planted link (read failures that are reported but never moved),
// and quarantine moving every stored file of a problem note beside a manifest.

#include "services/maintenance/repair_service.h"

#include "services/store/enc_store.h"
#include "services/vault_transfer.h"
#include "utils/atomic_file.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

class RepairTest : public ::testing::Test {
protected:
    QString note(const QString& title, std::optional<QString> notePassword = std::nullopt) {
        test::TestNote n;
        n.title = title;
        n.body = QStringLiteral("Body of ") + title;
        n.notePassword = notePassword;
        return vault.add(n);
    }
    QString notes() const { return vault.path() + QStringLiteral("/notes/"); }
    json::Object primary(const QString& id) { return *run(vault.store().readPrimaryJson(id)); }
    const NoteCheckResult& resultOf(const RepairNoteReport& r, const QString& id) {
        for (const NoteCheckResult& x : r.results)
            if (x.noteId == id) return x;
        throw std::runtime_error("no result");
    }

    test::TestVault vault;
};

}  // namespace

TEST_F(RepairTest, ScanClassifiesEachNoteAndQuarantineMovesOnlyWhatDoesNotDecryptParseOrValidate) {
    const QString valid = note(QStringLiteral("valid"));
    const QString invalid = note(QStringLiteral("invalid"));
    const QString undecryptable = note(QStringLiteral("undecryptable"));
    const QString notJson = note(QStringLiteral("not json"));
    const QString folder = note(QStringLiteral("folder"));
    const QString locked = note(QStringLiteral("locked"), QStringLiteral("np secret"));
    const IndexRecord legacy = run(vault.store().create(QStringLiteral("note"), {}, QStringLiteral("legacy"),
                                                        QStringLiteral("---\ntitle: legacy\n---\nOld text")));

    // A primary document whose block list is not a list.
    json::Object bad = primary(invalid);
    bad["doc"].as_object()["root"] = 5;
    run(vault.store().writePrimaryJson(invalid, bad));
    // The same SecretBox form with the tag of another note: does not decrypt.
    QByteArray box = test::readFile(notes() + undecryptable + QStringLiteral(".json.enc"));
    box.replace(box.indexOf("\"mac\":\"") + 8, 4, "AAAA");
    test::writeFile(notes() + undecryptable + QStringLiteral(".json.enc"), box);
    test::writeFile(notes() + notJson + QStringLiteral(".json.enc"), "this is not JSON at all");
    // The note file replaced by a folder: the read fails on the disk.
    ASSERT_TRUE(QFile::remove(notes() + folder + QStringLiteral(".json.enc")));
    ASSERT_TRUE(QDir().mkpath(notes() + folder + QStringLiteral(".json.enc")));
    // The locked note's file is broken too: it is not read.
    test::writeFile(notes() + locked + QStringLiteral(".json.enc"), "broken");
    // An attachment of the invalid note goes with it.
    QDir().mkpath(notes() + QStringLiteral("attachments/") + invalid);
    test::writeFile(notes() + QStringLiteral("attachments/") + invalid + QStringLiteral("/pic.png.enc"), "img");
    test::writeFile(notes() + invalid + QStringLiteral(".md.enc"), "legacy beside it");

    QList<std::pair<int, int>> progress;
    const RepairNoteReport scan = run(repair::scanNotes(vault.storeShared(), [&](int d, int t) { progress << std::pair{d, t}; }));
    ASSERT_EQ(scan.results.size(), 7);
    EXPECT_EQ(progress.first(), (std::pair{1, 7}));
    EXPECT_EQ(progress.last(), (std::pair{7, 7}));
    EXPECT_EQ(resultOf(scan, valid).status, NoteCheckStatus::valid);
    EXPECT_EQ(resultOf(scan, legacy.id).status, NoteCheckStatus::legacyOnly);
    EXPECT_EQ(resultOf(scan, locked).status, NoteCheckStatus::skippedNp);
    EXPECT_EQ(resultOf(scan, invalid).status, NoteCheckStatus::invalid);
    EXPECT_EQ(resultOf(scan, invalid).errors, QStringList{QStringLiteral("root must be an array")});
    for (const QString& id : {undecryptable, notJson}) {
        EXPECT_EQ(resultOf(scan, id).status, NoteCheckStatus::unreadable);
        EXPECT_TRUE(resultOf(scan, id).quarantinable);
    }
    EXPECT_EQ(resultOf(scan, folder).status, NoteCheckStatus::unreadable);
    EXPECT_FALSE(resultOf(scan, folder).quarantinable);
    EXPECT_EQ(scan.validCount(), 1);
    EXPECT_EQ(scan.problemCount(), 4);
    EXPECT_EQ(scan.quarantinableCount(), 3);

    ScopedManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 400)).toMSecsSinceEpoch());
    const RepairNoteReport done = run(repair::quarantineInvalid(vault.storeShared(), scan));
    EXPECT_EQ(done.quarantined, 3);
    EXPECT_EQ(done.results.size(), 7);  // every result kept, in order
    const QString stamp = vault.path() + QStringLiteral("/.quarantine/20260301T102030/");
    EXPECT_TRUE(QFileInfo(stamp + invalid + QStringLiteral("/") + invalid + QStringLiteral(".json.enc")).isFile());
    EXPECT_TRUE(QFileInfo(stamp + invalid + QStringLiteral("/") + invalid + QStringLiteral(".md.enc")).isFile());
    EXPECT_TRUE(QFileInfo(stamp + invalid + QStringLiteral("/attachments/") + invalid + QStringLiteral("/pic.png.enc")).isFile());
    for (const QString& gone : {invalid + QStringLiteral(".json.enc"), invalid + QStringLiteral(".md.enc"),
                                QStringLiteral("attachments/") + invalid, undecryptable + QStringLiteral(".json.enc"),
                                notJson + QStringLiteral(".json.enc")})
        EXPECT_FALSE(fileio::entryExists(notes() + gone)) << gone.toStdString();
    // The read failure and the locked note stay where they are.
    EXPECT_TRUE(QFileInfo(notes() + folder + QStringLiteral(".json.enc")).isDir());
    EXPECT_TRUE(QFileInfo(notes() + locked + QStringLiteral(".json.enc")).isFile());

    const json::Object manifest = json::parseObject(QString::fromUtf8(test::readFile(stamp + invalid + QStringLiteral("/manifest.json"))));
    EXPECT_EQ(json::getString(manifest, "note_id"), invalid);
    EXPECT_EQ(json::getString(manifest, "status"), QStringLiteral("NoteCheckStatus.invalid"));
    QStringList from;
    for (const json::Value& f : manifest.at("files").as_array()) from << json::getString(f.as_object(), "from");
    EXPECT_EQ(from, (QStringList{QStringLiteral("notes/") + invalid + QStringLiteral(".json.enc"),
                                 QStringLiteral("notes/") + invalid + QStringLiteral(".md.enc"),
                                 QStringLiteral("notes/attachments/") + invalid}));

    // A second run in the same second shares the stamp folder; nothing is left to move.
    const RepairNoteReport again = run(repair::quarantineInvalid(vault.storeShared(), scan));
    EXPECT_EQ(again.quarantined, 0);
    EXPECT_EQ(QDir(vault.path() + QStringLiteral("/.quarantine")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(RepairTest, BlocksV1AndUnknownSchemasAreJudgedByTheirOwnRules) {
    const QString id = note(QStringLiteral("v1"));
    const struct {
        const char* doc;
        NoteCheckStatus status;
        QStringList errors;
    } cases[] = {
        {R"({"schema":"blocks_v1_primary","doc":{"root":[]}})", NoteCheckStatus::invalid, {"doc.blocks missing or not a map"}},
        {R"({"schema":"blocks_v1_primary","doc":{"root":[],"blocks":{}}})", NoteCheckStatus::valid, {}},
        {R"({"schema":"blocks_v1_primary","doc":3})", NoteCheckStatus::invalid, {"missing or invalid \"doc\" section"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        run(vault.store().writePrimaryJson(id, json::parseObject(QString::fromUtf8(c.doc))));
        const RepairNoteReport r = run(repair::scanNotes(vault.storeShared()));
        EXPECT_EQ(resultOf(r, id).status, c.status);
        EXPECT_EQ(resultOf(r, id).errors, c.errors);
        EXPECT_EQ(resultOf(r, id).quarantinable, c.status == NoteCheckStatus::invalid);
    }
}

TEST_F(RepairTest, RepairIndexDeletesTheStoredIndexAndCountsTheRebuild) {
    note(QStringLiteral("a"));
    note(QStringLiteral("b"));
    vault.close();
    test::writeFile(vault.path() + QStringLiteral("/derived_index.json"), "stale");
    // The same vault with its derived index running.
    test::TestVaultSession session(vault.path(), test::kTestVaultPassword, VaultSession::DerivedIndexStart::background);
    int lastTotal = -1;
    const RepairIndexReport r = run(repair::repairIndex(session->derived(), session->storeShared(),
                                                        [&](int, int total) { lastTotal = total; }));
    EXPECT_FALSE(r.error) << r.error->toStdString();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(lastTotal, 2);
    EXPECT_FALSE(QFileInfo::exists(vault.path() + QStringLiteral("/derived_index.json")));
}

// More notes than one worker batch holds, broken ones among them: each result is its note's,
// in list order, and progress counts every note once.
TEST_F(RepairTest, ScanResultsKeepListOrderAcrossWorkerBatches) {
    QStringList broken;
    for (int i = 0; i < 75; ++i) {
        const QString id = note(QStringLiteral("n%1").arg(i));
        if (i % 11 == 5) {
            broken << id;
            test::writeFile(notes() + id + QStringLiteral(".json.enc"), "not a sealed box");
        }
    }
    QStringList listed;
    for (const IndexRecord& r : run(vault.store().list())) listed << r.id;
    int calls = 0;
    const RepairNoteReport scan = run(repair::scanNotes(vault.storeShared(), [&](int, int) { ++calls; }));
    EXPECT_EQ(calls, 75);
    ASSERT_EQ(scan.results.size(), 75);
    for (int i = 0; i < 75; ++i) {
        const NoteCheckResult& r = scan.results[i];
        EXPECT_EQ(r.noteId, listed[i]);
        EXPECT_EQ(r.status, broken.contains(r.noteId) ? NoteCheckStatus::unreadable : NoteCheckStatus::valid) << i;
        EXPECT_EQ(r.quarantinable, broken.contains(r.noteId));
    }
    EXPECT_EQ(scan.validCount(), 75 - int(broken.size()));
}

// A scan while the store is locked (its password prompt refused) reads no note: each is reported
// unreadable, none is offered for quarantine, and a quarantine of that report moves nothing,
// even of a note whose file is in fact broken.
TEST_F(RepairTest, AScanOfALockedStoreOffersNothingForQuarantine) {
    const QString kept = note(QStringLiteral("kept"));
    const QString broken = note(QStringLiteral("broken"));
    test::writeFile(notes() + broken + QStringLiteral(".json.enc"), "not a sealed box");
    // A store of the same folder that is given the password once; later prompts are refused.
    const std::shared_ptr<EncryptedRepo> store = run(openTransferTarget(vault.path(), test::kTestVaultPassword));
    ASSERT_EQ(run(store->list()).size(), 2);
    store->lock();
    const RepairNoteReport scan = run(repair::scanNotes(store));
    ASSERT_EQ(scan.results.size(), 2);
    for (const NoteCheckResult& r : scan.results) {
        EXPECT_EQ(r.status, NoteCheckStatus::unreadable) << r.title.toStdString();
        EXPECT_FALSE(r.quarantinable) << r.title.toStdString();
    }
    EXPECT_EQ(scan.quarantinableCount(), 0);
    const RepairNoteReport done = run(repair::quarantineInvalid(store, scan));
    EXPECT_EQ(done.quarantined, 0);
    for (const QString& id : {kept, broken}) EXPECT_TRUE(QFileInfo(notes() + id + QStringLiteral(".json.enc")).isFile());
}

// A quarantine that fails after it moved some of a note's files moves them back: the note is
// whole where it was, and the other problem notes are still moved.
TEST_F(RepairTest, AQuarantineThatFailsHalfWayPutsBackWhatItMoved) {
    const struct {
        const char* name;
        QString blocked;  // in the note's quarantine folder, made a folder beforehand
    } cases[] = {
        {"the attachments' place is taken", QStringLiteral("attachments/%1")},
        {"the manifest cannot be written", QStringLiteral("manifest.json")},
    };
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30)).toMSecsSinceEpoch());
    const QString stamp = vault.path() + QStringLiteral("/.quarantine/20260301T102030/");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stuck = note(QStringLiteral("stuck %1").arg(n));
        const QString other = note(QStringLiteral("other %1").arg(n++));
        const QMap<QString, QByteArray> files{
            {stuck + QStringLiteral(".json.enc"), "not a sealed box"},
            {stuck + QStringLiteral(".md.enc"), "legacy beside it"},
            {QStringLiteral("attachments/") + stuck + QStringLiteral("/pic.png.enc"), "img"},
        };
        QDir().mkpath(notes() + QStringLiteral("attachments/") + stuck);
        for (auto it = files.begin(); it != files.end(); ++it) test::writeFile(notes() + it.key(), it.value());
        test::writeFile(notes() + other + QStringLiteral(".json.enc"), "not a sealed box either");
        ASSERT_TRUE(QDir().mkpath(stamp + stuck + QLatin1Char('/') + c.blocked.arg(stuck)));

        const RepairNoteReport scan = run(repair::scanNotes(vault.storeShared()));
        ASSERT_TRUE(resultOf(scan, stuck).quarantinable);
        const RepairNoteReport done = run(repair::quarantineInvalid(vault.storeShared(), scan));
        EXPECT_EQ(done.quarantined, 1);
        for (auto it = files.begin(); it != files.end(); ++it) {
            EXPECT_EQ(test::readFile(notes() + it.key()), it.value()) << it.key().toStdString();
            EXPECT_FALSE(fileio::entryExists(stamp + stuck + QLatin1Char('/') + it.key())) << it.key().toStdString();
        }
        EXPECT_FALSE(fileio::entryExists(notes() + other + QStringLiteral(".json.enc")));
        EXPECT_TRUE(QFileInfo(stamp + other + QLatin1Char('/') + other + QStringLiteral(".json.enc")).isFile());
        // Out of the way for the next case.
        QDir(stamp).removeRecursively();
        for (const QString& id : {stuck, other}) run(vault.store().deleteForever(id));
    }
}
