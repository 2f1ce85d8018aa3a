// Migration of legacy notes over a real vault: a dry run writes only its report, a real run
// writes primary documents that validate and keeps the legacy files, notes with a primary
// document are skipped, locked ones without their password wait, a second run is refused.

#include "services/maintenance/note_migration.h"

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
    const MigrationReport dry = run(NoteMigration::instance().migrateAll(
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

    const MigrationReport real = run(NoteMigration::instance().migrateAll(vault.sessionShared(), false));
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
    const MigrationReport done = run(NoteMigration::instance().migrateAll(
        vault.sessionShared(), true, [&](int, int, const QString&, const QString&) {
            EXPECT_TRUE(NoteMigration::instance().running());
            try {
                run(NoteMigration::instance().migrateAll(vault.sessionShared(), true));
            } catch (const StateError& e) {
                refused = e.message() == QLatin1String("Migration already in progress");
            }
        }));
    EXPECT_TRUE(refused);
    EXPECT_EQ(done.summary.total, 1);
    EXPECT_EQ(QDir(vault.path() + QStringLiteral("/.migration")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(NoteMigration::instance().running());
}
