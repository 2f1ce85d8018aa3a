// Migration reports: the summary counts, the JSON form in its member order, the file name of
// real and dry runs, and the newest report found by its start time.

#include "core/migration/migration_report.h"

#include "test_support.h"
#include "utils/errors.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

NoteMigrationResult result(const char* id, bool success, bool skipped = false, bool requiresNp = false) {
    NoteMigrationResult r;
    r.noteId = QString::fromLatin1(id);
    r.title = QStringLiteral("T ") + r.noteId;
    r.success = success;
    r.skipped = skipped;
    r.requiresNp = requiresNp;
    r.timestamp = QStringLiteral("2026-03-01T10:00:00.000");
    return r;
}

MigrationReport report(const char* startedAt, bool dryRun) {
    MigrationReport r;
    r.startedAt = QString::fromLatin1(startedAt);
    r.dryRun = dryRun;
    r.results = {result("a", true)};
    r.summary = MigrationReport::summarize(r.results);
    return r;
}

}  // namespace

TEST(MigrationReportTest, SummaryCountsAndTheWrittenForm) {
    MigrationReport r;
    r.startedAt = QStringLiteral("2026-03-01T10:20:30.400");
    r.completedAt = QStringLiteral("2026-03-01T10:20:31.000");
    NoteMigrationResult migrated = result("m", true);
    migrated.oldSizeBytes = 12;
    migrated.newSizeBytes = 40;
    migrated.docHash = QStringLiteral("ab");
    NoteMigrationResult failed = result("f", false);
    failed.errorReason = QStringLiteral("Read failed: x");
    r.results = {migrated, result("s", true, true), failed, result("n", false, false, true)};
    r.summary = MigrationReport::summarize(r.results);
    // A skipped note is a success but not counted as one; a locked one is not a failure.
    EXPECT_EQ(r.summary.total, 4);
    EXPECT_EQ(r.summary.success, 1);
    EXPECT_EQ(r.summary.failed, 1);
    EXPECT_EQ(r.summary.skipped, 1);
    EXPECT_EQ(r.summary.requiresNp, 1);

    EXPECT_EQ(json::write(r.toJson()).left(160),
              QStringLiteral(R"({"schema":"migration_report_v1","started_at":"2026-03-01T10:20:30.400","completed_at":"2026-03-01T10:20:31.000",)"
                             R"("summary":{"total":4,"success":1,"failed":1,"skipped":1,)").left(160));
    EXPECT_EQ(json::write(migrated.toJson()),
              QStringLiteral(R"({"note_id":"m","title":"T m","success":true,"skipped":false,"requires_np":false,)"
                             R"("old_size_bytes":12,"new_size_bytes":40,"doc_hash":"ab","timestamp":"2026-03-01T10:00:00.000"})"));
    const MigrationReport back = MigrationReport::fromJson(r.toJson());
    EXPECT_EQ(json::write(back.toJson()), json::write(r.toJson()));

    test::TempDir root;
    const QString path = r.save(root.path());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("migration_report_2026-03-01T10-20-30.400.json"));
    EXPECT_TRUE(test::readFile(path).startsWith("{\n  \"schema\": \"migration_report_v1\",\n  \"started_at\""));
    r.dryRun = true;
    EXPECT_EQ(r.fileName(), QStringLiteral("migration_report_dry_2026-03-01T10-20-30.400.json"));
}

TEST(MigrationReportTest, ReadingRequiresItsKeys) {
    const char* broken[] = {
        R"({"started_at":"x","dry_run":false,"results":[]})",
        R"({"summary":{"total":0,"success":0,"failed":0,"skipped":0},"started_at":"x","dry_run":false,"results":[]})",
        R"({"summary":{"total":0,"success":0,"failed":0,"skipped":0,"requires_np":0},"dry_run":false,"results":[]})",
        R"({"summary":{"total":0,"success":0,"failed":0,"skipped":0,"requires_np":0},"started_at":"x","dry_run":"no","results":[]})",
        R"({"summary":{"total":0,"success":0,"failed":0,"skipped":0,"requires_np":0},"started_at":"x","dry_run":false,"results":[{"note_id":"a","title":"t","success":true}]})",
    };
    for (const char* text : broken)
        EXPECT_THROW(MigrationReport::fromJson(json::parseObject(QString::fromLatin1(text))), AppError) << text;
}

// A dry run's file name sorts after every real one's; the start time decides.
TEST(MigrationReportTest, LatestIsTheOneThatStartedLastWhateverItsKind) {
    test::TempDir root;
    EXPECT_EQ(MigrationReport::loadLatest(root.path()), std::nullopt);
    report("2026-03-01T09:00:00.000", true).save(root.path());
    report("2026-03-01T10:00:00.000", false).save(root.path());
    test::writeFile(root.file(QStringLiteral(".migration/migration_report_dry_zzz.json")), "{\"summary\":1}");
    std::optional<MigrationReport> latest = MigrationReport::loadLatest(root.path());
    ASSERT_TRUE(latest);
    EXPECT_FALSE(latest->dryRun);
    EXPECT_EQ(latest->startedAt, QStringLiteral("2026-03-01T10:00:00.000"));

    report("2026-03-01T11:00:00.000", true).save(root.path());
    latest = MigrationReport::loadLatest(root.path());
    ASSERT_TRUE(latest);
    EXPECT_TRUE(latest->dryRun);
}
