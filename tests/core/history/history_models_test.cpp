// The records of a note's history list.

#include "core/history/history_models.h"
#include "utils/errors.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

TEST(HistoryModelsTest, ListRoundTripsThroughItsJson) {
    const QDateTime t1 = QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9, 123));
    const QDateTime t2 = QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0));
    HistoryMeta meta{QStringLiteral("n1"),
                     {SnapshotMeta{QStringLiteral("20261216_140509.hist.enc"), t1, QStringLiteral("sha256:ab"), 120,
                                   QStringLiteral("manual"), true, 2},
                      SnapshotMeta{QStringLiteral("20261215_080000.hist.enc"), t2, QStringLiteral("sha256:cd"), 80,
                                   QStringLiteral("periodic"), false, 0}},
                     200,
                     t2};
    const QString text = json::write(meta.toJson());
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        R"({"noteId":"n1","snapshots":[{"filename":"20261216_140509.hist.enc","timestamp":"2026-12-16T14:05:09.123",)"
        R"("contentHash":"sha256:ab","size":120,"trigger":"manual","important":true,"manualSaveCount":2},)")))
        << text.toStdString();
    EXPECT_EQ(HistoryMeta::fromJson(json::parseObject(text)), meta);
    EXPECT_TRUE(json::write(HistoryMeta::empty(QStringLiteral("n")).toJson()).endsWith(
        QStringLiteral(R"("totalSize":0,"lastCleanup":null})")));
}

TEST(HistoryModelsTest, ReadingFillsDefaultsAndRefusesMissingMembers) {
    const HistoryMeta meta = HistoryMeta::fromJson(json::parseObject(QStringLiteral(
        R"({"noteId":"n","snapshots":[{"filename":"f.hist.enc","timestamp":"2026-01-02T03:04:05.678901",)"
        R"("contentHash":"h","size":5,"trigger":"exit"}]})")));
    ASSERT_EQ(meta.snapshots.size(), 1);
    EXPECT_FALSE(meta.snapshots[0].important);
    EXPECT_EQ(meta.snapshots[0].manualSaveCount, 0);
    EXPECT_EQ(meta.snapshots[0].timestamp, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 679)));  // microseconds rounded
    EXPECT_EQ(meta.totalSize, 0);
    EXPECT_FALSE(meta.lastCleanup);
    EXPECT_TRUE(HistoryMeta::fromJson(json::parseObject(QStringLiteral(R"({"noteId":"n","snapshots":null})"))).snapshots.isEmpty());

    const char* broken[] = {
        R"({"snapshots":[]})",  // no note id
        R"({"noteId":"n","snapshots":[{"filename":"f","timestamp":"x","contentHash":"h","size":5,"trigger":"t"}]})",
        R"({"noteId":"n","snapshots":[{"filename":"f","timestamp":"2026-01-02T03:04:05","contentHash":"h","size":5.5,"trigger":"t"}]})",
        R"({"noteId":"n","snapshots":[{"timestamp":"2026-01-02T03:04:05","contentHash":"h","size":5,"trigger":"t"}]})",
        R"({"noteId":"n","snapshots":{}})",
    };
    for (const char* text : broken)
        EXPECT_THROW(HistoryMeta::fromJson(json::parseObject(QString::fromUtf8(text))), AppError) << text;
}

TEST(HistoryModelsTest, CopiesReplaceOnlyWhatIsGiven) {
    const SnapshotMeta s{QStringLiteral("f"), QDateTime::currentDateTime(), QStringLiteral("h"), 1, QStringLiteral("t"), false, 3};
    EXPECT_EQ(s.copyWith(true).manualSaveCount, 3);
    EXPECT_TRUE(s.copyWith(true).important);
    EXPECT_EQ(s.copyWith(false, 7).manualSaveCount, 7);
    const HistoryMeta h{QStringLiteral("n"), {s}, 10, std::nullopt};
    const HistoryMeta copy = h.copyWith({});
    EXPECT_EQ(copy.noteId, QStringLiteral("n"));
    EXPECT_EQ(copy.totalSize, 10);
    EXPECT_EQ(copy.latestSnapshot(), nullptr);
    EXPECT_EQ(h.latestSnapshot()->filename, QStringLiteral("f"));
}

}  // namespace
}  // namespace skerrow
