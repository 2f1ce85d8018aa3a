// The advice of the conflict dialogs, their durations, sizes and note ids, in both languages.

#include "core/sync/conflict_recommendation.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

json::Object doc(std::optional<qint64> updatedMs, int blocks, const char* word = "line") {
    json::Array root;
    json::Object blockMap;
    for (int i = 0; i < blocks; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        root.emplace_back(json::str(id));
        json::Object content;
        content["text"] = json::str(QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(i));
        json::Object block;
        block["content"] = std::move(content);
        blockMap[json::str(id)] = std::move(block);
    }
    json::Object inner;
    inner["root"] = std::move(root);
    inner["blocks"] = std::move(blockMap);
    json::Object out;
    out["doc"] = std::move(inner);
    if (updatedMs) {
        json::Object meta;
        meta["updated_at"] = *updatedMs;
        out["meta"] = std::move(meta);
    }
    return out;
}

constexpr qint64 kT = 1'790'000'000'000;
constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;

struct Case {
    const char* name;
    std::optional<json::Object> local, cloud;
    int changed;
    RecommendSide side;
    QString en, zh;
};

TEST(ConflictRecommendation, FollowsTimeThenBlocksThenDiffSize) {
    const std::vector<Case> cases = {
        {"61 s, local newer", doc(kT + 61'000, 3), doc(kT, 3), 80, RecommendSide::local,
         "Local version is 1m newer than cloud", "本地版本比云端新 1 分钟"},
        {"90 min, cloud newer", doc(kT, 3), doc(kT + 90 * kMin, 3), 80, RecommendSide::cloud,
         "Cloud version is 1h 30m newer than local", "云端版本比本地新 1 小时 30 分"},
        {"49 h", doc(kT + 49 * kHour, 3), doc(kT, 3), 0, RecommendSide::local,
         "Local version is 2d 1h newer than cloud", "本地版本比云端新 2 天 1 小时"},
        {"exactly 2 days", doc(kT, 3), doc(kT + 48 * kHour, 3), 0, RecommendSide::cloud,
         "Cloud version is 2d newer than local", "云端版本比本地新 2 天"},
        {"30 s, 13 against 10 blocks", doc(kT + 30'000, 13), doc(kT, 10), 80, RecommendSide::local,
         "Local has 13 blocks vs cloud's 10 — you may have added content locally",
         "本地版本有 13 个块，云端 10 个 — 您本地可能添加了内容"},
        {"30 s, cloud 13 against local 10 blocks", doc(kT + 30'000, 10), doc(kT, 13), 80, RecommendSide::cloud,
         "Cloud has 13 blocks vs local's 10 — content may have been added from another device",
         "云端版本有 13 个块，本地 10 个 — 其他设备可能添加了内容"},
        {"12 against 10 blocks, 4 lines differ", doc(kT + 30'000, 12), doc(kT, 10), 4, RecommendSide::local,
         "Versions differ slightly — recommending the newer one", "两个版本差异很小，已建议较新方"},
        {"12 against 10 blocks, 5 lines differ", doc(kT + 30'000, 12), doc(kT, 10), 5, RecommendSide::none,
         "Significant differences — please choose manually", "差异较大，请手动选择"},
        {"60 s is not more than a minute", doc(kT + 60'999, 3, "edited"), doc(kT, 3), 1, RecommendSide::local,
         "Versions differ slightly — recommending the newer one", "两个版本差异很小，已建议较新方"},
        {"equal times, 2 lines changed", doc(kT, 3, "edited"), doc(kT, 3), 2, RecommendSide::cloud,
         "Versions differ slightly — recommending the newer one", "两个版本差异很小，已建议较新方"},
        {"identical versions, equal times", doc(kT, 3), doc(kT, 3), 0, RecommendSide::none, "", ""},
        {"same blocks, 30 s apart", doc(kT + 30'000, 3), doc(kT, 3), 0, RecommendSide::none, "", ""},
        {"same blocks, one time missing", doc(std::nullopt, 3), doc(kT, 3), 0, RecommendSide::none, "", ""},
        {"same blocks, 2 min apart", doc(kT + 2 * kMin, 3), doc(kT, 3), 0, RecommendSide::local,
         "Local version is 2m newer than cloud", "本地版本比云端新 2 分钟"},
        {"plain conflict, equal texts", std::nullopt, std::nullopt, 0, RecommendSide::none,
         "Significant differences — please choose manually", "差异较大，请手动选择"},
        {"one time missing", doc(std::nullopt, 3, "edited"), doc(kT, 3), 1, RecommendSide::none,
         "Significant differences — please choose manually", "差异较大，请手动选择"},
    };
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recommendConflictSide(c.local, c.cloud, c.changed, en), (ConflictRecommendation{c.side, c.en}));
        EXPECT_EQ(recommendConflictSide(c.local, c.cloud, c.changed, zh), (ConflictRecommendation{c.side, c.zh}));
    }
}

TEST(ConflictRecommendation, ByTimeAloneAdvisesOnlyBeyondAMinute) {
    struct TimeCase {
        const char* name;
        std::optional<qint64> local, cloud;
        RecommendSide side;
        QString en;
    };
    const std::vector<TimeCase> cases = {
        {"local 61 s newer", kT + 61'000, kT, RecommendSide::local, "Local version is 1m newer than cloud"},
        {"cloud 90 min newer", kT, kT + 90 * kMin, RecommendSide::cloud, "Cloud version is 1h 30m newer than local"},
        {"equal times", kT, kT, RecommendSide::none, ""},
        {"60 s apart", kT + 60'999, kT, RecommendSide::none, ""},
        {"local time missing", std::nullopt, kT, RecommendSide::none, ""},
    };
    const AppLocalizationsEn en;
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recommendConflictSideByTime(c.local, c.cloud, en), (ConflictRecommendation{c.side, c.en}));
    }
    const AppLocalizationsZh zh;
    EXPECT_EQ(recommendConflictSideByTime(kT, kT + 90 * kMin, zh).reason, QStringLiteral("云端版本比本地新 1 小时 30 分"));
}

TEST(ConflictRecommendation, DurationsAtTheirBounds) {
    const struct {
        qint64 ms;
        QString en, zh;
    } cases[] = {
        {59'999, "59s", "59 秒"},         {60'000, "1m", "1 分钟"},
        {kHour - 1, "59m", "59 分钟"},    {kHour, "1h", "1 小时"},
        {kHour + 59'999, "1h", "1 小时"}, {24 * kHour - 1, "23h 59m", "23 小时 59 分"},
        {24 * kHour, "1d", "1 天"},       {25 * kHour + kMin, "1d 1h", "1 天 1 小时"},
    };
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    for (const auto& c : cases) {
        EXPECT_EQ(humanDuration(c.ms, en), c.en) << c.ms;
        EXPECT_EQ(humanDuration(c.ms, zh), c.zh) << c.ms;
    }
}

TEST(ConflictRecommendation, SizesAtTheUnitBounds) {
    EXPECT_EQ(conflictSizeText(0), "0 B");
    EXPECT_EQ(conflictSizeText(1023), "1023 B");
    EXPECT_EQ(conflictSizeText(1024), "1.0 KB");
    EXPECT_EQ(conflictSizeText(1048575), "1024.0 KB");
    EXPECT_EQ(conflictSizeText(1048576), "1.0 MB");
}

TEST(ConflictRecommendation, NoteIdsTitlesAndTimes) {
    EXPECT_EQ(conflictNoteId("notes/3f2a.json.enc"), "3f2a");
    EXPECT_EQ(conflictNoteId("3f2a.json"), "3f2a");
    EXPECT_EQ(conflictNoteId("tag_graph_v2.json"), "tag_graph_v2");
    EXPECT_EQ(conflictNoteId("a/b/readme.md"), "readme");
    EXPECT_EQ(conflictDocumentTitle(doc(kT, 2)), std::optional<QString>("line 0"));
    EXPECT_EQ(conflictDocumentTitle(doc(kT, 0)), std::nullopt);
    EXPECT_EQ(conflictDocumentTitle(json::Object{}), std::nullopt);
    const QDateTime at(QDate(2027, 1, 2), QTime(3, 4, 59));
    EXPECT_EQ(conflictTimeText(at), "2027-01-02 03:04");
}

}  // namespace
}  // namespace skerrow
