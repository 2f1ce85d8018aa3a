// Migration of legacy notes over a real vault: a dry run writes only its report, a real run
// writes primary documents that validate and keeps the legacy files, notes with a primary
// document are skipped, locked ones without their password wait, a second run is refused.

#include "services/session/note_migration.h"

#include "core/validation/v2_schema_validator.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

TEST(LegacyBodyTest, TheBodyDocumentAndItsHashAreFixed) {
    const json::Object body = legacyBodyDocument(QStringLiteral("---\ntitle: legacy\n---\nOld text"));
    EXPECT_EQ(json::write(body),
              QStringLiteral(R"({"root":["_raw_md"],"blocks":{"_raw_md":{"id":"_raw_md","type":"raw",)"
                             R"("content":{"raw_kind":"markdown","raw":"Old text"},"attrs":{}}}})"));
    EXPECT_EQ(legacyDocumentHash(body), QStringLiteral("051b2b9b29ee2cb71c792979a13f82e116188d16aa19bc566ea578291b0860b1"));
}

TEST(NoteMigrationTest, DryThenRealRunsAndTheirReports) {
    test::TestVault vault;
    EncryptedRepo& store = vault.store();
    const IndexRecord legacy = run(store.create(QStringLiteral("note"), {QStringLiteral("t1")}, QStringLiteral("Old"),
                                                QStringLiteral("---\ntitle: Old\n---\nOld text")));
    test::TestNote current;
    current.title = QStringLiteral("Current");
    current.body = QStringLiteral("new");
    const QString currentId = vault.add(current);
    test::TestNote locked;
    locked.title = QStringLiteral("Locked");
    locked.notePassword = QStringLiteral("np");
    const QString lockedId = vault.add(locked);
    QFile::remove(vault.path() + QStringLiteral("/notes/") + lockedId + QStringLiteral(".json.enc"));
    const QString legacyPrimary = vault.path() + QStringLiteral("/notes/") + legacy.id + QStringLiteral(".json.enc");
    ASSERT_FALSE(QFileInfo::exists(legacyPrimary));

    QStringList seen;
    const MigrationReport dry = run(vault.session().noteMigration().migrateAll(
        vault.sessionShared(), true, [&](int i, int n, const QString&, const QString& title) { seen << QStringLiteral("%1/%2 %3").arg(i).arg(n).arg(title); }));
    EXPECT_EQ(seen.size(), 3);
    EXPECT_TRUE(dry.dryRun);
    EXPECT_EQ(dry.summary.total, 3);
    EXPECT_EQ(dry.summary.success, 1);
    EXPECT_EQ(dry.summary.skipped, 1);
    EXPECT_EQ(dry.summary.requiresNp, 1);
    EXPECT_EQ(dry.summary.failed, 0);
    EXPECT_FALSE(QFileInfo::exists(legacyPrimary));  // nothing written but the report
    const QStringList afterDry = QDir(vault.path() + QStringLiteral("/.migration")).entryList(QDir::Files);
    ASSERT_EQ(afterDry.size(), 1);
    EXPECT_TRUE(afterDry[0].startsWith(QStringLiteral("migration_report_dry_")));

    const MigrationReport real = run(vault.session().noteMigration().migrateAll(vault.sessionShared(), false));
    EXPECT_EQ(real.summary.success, 1);
    for (const NoteMigrationResult& r : real.results) {
        if (r.noteId == legacy.id) {
            EXPECT_EQ(r.docHash, legacyDocumentHash(legacyBodyDocument(QStringLiteral("Old text"))));
        } else if (r.noteId == currentId) {
            EXPECT_TRUE(r.skipped && r.success);
        } else {
            EXPECT_EQ(r.errorReason, QStringLiteral("Requires secondary password"));
        }
    }
    const json::Object doc = *run(store.readPrimaryJson(legacy.id));
    EXPECT_TRUE(V2SchemaValidator::instance().validate(doc).isValid());
    EXPECT_EQ(json::write(doc.at("doc").at("blocks").at("_raw_md").at("content").at("raw")), QStringLiteral("\"Old text\""));
    EXPECT_EQ(json::getString(doc.at("tags").at("assignments").at(0).as_object(), "tag_id"), QStringLiteral("t1"));
    EXPECT_TRUE(QFileInfo::exists(vault.path() + QStringLiteral("/notes/") + legacy.id + QStringLiteral(".md.enc")));

    const std::optional<MigrationReport> latest = MigrationReport::loadLatest(vault.path());
    ASSERT_TRUE(latest);
    EXPECT_FALSE(latest->dryRun);
    EXPECT_EQ(latest->startedAt, real.startedAt);
}

TEST(NoteMigrationTest, ASecondRunWhileOneGoesIsRefused) {
    test::TestVault vault;
    run(vault.store().create(QStringLiteral("note"), {}, QStringLiteral("Old"), QStringLiteral("text")));
    // The second run is asked for from inside the first, while its flag is set.
    bool refused = false;
    const MigrationReport done = run(vault.session().noteMigration().migrateAll(
        vault.sessionShared(), true, [&](int, int, const QString&, const QString&) {
            EXPECT_TRUE(vault.session().noteMigration().running());
            try {
                run(vault.session().noteMigration().migrateAll(vault.sessionShared(), true));
            } catch (const StateError& e) {
                refused = e.message() == QLatin1String("Migration already in progress");
            }
        }));
    EXPECT_TRUE(refused);
    EXPECT_EQ(done.summary.total, 1);
    EXPECT_EQ(QDir(vault.path() + QStringLiteral("/.migration")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(vault.session().noteMigration().running());
}

namespace {

QStringList legacyNotes(test::TestVault& vault, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << run(vault.store().create(QStringLiteral("note"), {}, QStringLiteral("Old %1").arg(i),
                                        QStringLiteral("---\ntitle: Old %1\n---\nText %1").arg(i)))
                   .id;
    return ids;
}

QString rawText(EncryptedRepo& store, const QString& id) {
    const json::Object doc = *run(store.readPrimaryJson(id));
    EXPECT_TRUE(V2SchemaValidator::instance().validate(doc).isValid()) << id.toStdString();
    return json::toQString(doc.at("doc").at("blocks").at("_raw_md").at("content").at("raw").as_string());
}

}  // namespace

// More notes than one worker batch holds, one of whose writes is made to fail: the results come
// back in list order, every other note is written with its own text, the failed one keeps its
// legacy file and no document, and a second run picks it up.
TEST(NoteMigrationTest, ResultsKeepListOrderAndAFailedWriteLosesNothing) {
    test::TestVault vault;
    EncryptedRepo& store = vault.store();
    legacyNotes(vault, 70);
    QStringList listed;
    for (const IndexRecord& r : run(store.list())) listed << r.id;
    const QString blocked = listed[37];
    const QString notes = vault.path() + QStringLiteral("/notes/");
    const QByteArray legacyBytes = test::readFile(notes + blocked + QStringLiteral(".md.enc"));
    // The atomic write's temporary file is taken by a folder with something in it.
    ASSERT_TRUE(QDir().mkpath(notes + blocked + QStringLiteral(".json.enc.tmp/inside")));

    const MigrationReport first = run(vault.session().noteMigration().migrateAll(vault.sessionShared(), false));
    ASSERT_EQ(first.results.size(), 70);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(first.results[i].noteId, listed[i]);
    EXPECT_EQ(first.summary.success, 69);
    EXPECT_EQ(first.summary.failed, 1);
    EXPECT_FALSE(first.results[37].success);
    EXPECT_TRUE(first.results[37].errorReason->startsWith(QStringLiteral("Migration failed: ")));
    EXPECT_FALSE(QFileInfo::exists(notes + blocked + QStringLiteral(".json.enc")));
    EXPECT_EQ(test::readFile(notes + blocked + QStringLiteral(".md.enc")), legacyBytes);
    for (int i = 0; i < 70; ++i) {
        if (i == 37) continue;
        const QString title = run(store.list())[i].title;
        EXPECT_EQ(rawText(store, listed[i]), QStringLiteral("Text ") + title.mid(4));
        EXPECT_TRUE(QFileInfo::exists(notes + listed[i] + QStringLiteral(".md.enc")));
    }

    ASSERT_TRUE(QDir(notes + blocked + QStringLiteral(".json.enc.tmp")).removeRecursively());
    const MigrationReport second = run(vault.session().noteMigration().migrateAll(vault.sessionShared(), false));
    EXPECT_EQ(second.summary.success, 1);
    EXPECT_EQ(second.summary.skipped, 69);
    EXPECT_EQ(rawText(store, blocked), QStringLiteral("Text ") + run(store.list())[37].title.mid(4));
}

// A cancel asked for during the run stops it before the next note: the notes taken up before
// it are written whole, the rest are reported as not migrated and keep only their legacy file.
TEST(NoteMigrationTest, ACancelledRunStopsBetweenNotes) {
    test::TestVault vault;
    legacyNotes(vault, 40);
    const MigrationReport report = run(vault.session().noteMigration().migrateAll(
        vault.sessionShared(), false, [&vault](int position, int, const QString&, const QString&) {
            if (position == 20) vault.session().noteMigration().cancel();
        }));
    ASSERT_EQ(report.results.size(), 40);
    EXPECT_EQ(report.summary.success, 20);
    EXPECT_EQ(report.summary.failed, 20);
    const QString notes = vault.path() + QStringLiteral("/notes/");
    for (int i = 0; i < 40; ++i) {
        const NoteMigrationResult& r = report.results[i];
        EXPECT_EQ(QFileInfo::exists(notes + r.noteId + QStringLiteral(".json.enc")), i < 20) << i;
        EXPECT_TRUE(QFileInfo::exists(notes + r.noteId + QStringLiteral(".md.enc")));
        if (i >= 20) {
            EXPECT_EQ(r.errorReason, QStringLiteral("Migration cancelled"));
        }
    }
    EXPECT_FALSE(vault.session().noteMigration().running());
    // The next run is not cancelled by the last one's request.
    EXPECT_EQ(run(vault.session().noteMigration().migrateAll(vault.sessionShared(), false)).summary.success, 20);
}

// The vault locked part way: the run writes nothing more (the store has no key to write with),
// stops taking up notes, and every legacy file is left as it was.
TEST(NoteMigrationTest, ALockPartWayStopsTheRunAndWritesNothingMore) {
    test::TestVault vault;
    legacyNotes(vault, 30);
    const QString notes = vault.path() + QStringLiteral("/notes/");
    const MigrationReport report = run(vault.session().noteMigration().migrateAll(
        vault.sessionShared(), false, [&](int position, int, const QString&, const QString&) {
            if (position == 10) run(vault.session().lock());
        }));
    ASSERT_EQ(report.results.size(), 30);
    EXPECT_EQ(report.summary.success, 0);
    EXPECT_EQ(report.summary.failed, 30);
    for (int i = 10; i < 30; ++i)
        EXPECT_EQ(report.results[i].errorReason, QStringLiteral("The vault was locked or closed"));
    for (const NoteMigrationResult& r : report.results) {
        EXPECT_FALSE(QFileInfo::exists(notes + r.noteId + QStringLiteral(".json.enc")));
        EXPECT_TRUE(QFileInfo::exists(notes + r.noteId + QStringLiteral(".md.enc")));
    }
    EXPECT_FALSE(vault.session().noteMigration().running());
}
