#include "config/s.h"
#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "test_support.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

class SettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(dir.path()); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    void write(const QByteArray& text) { test::writeFile(dir.file("app_settings.json"), text); }
    test::TempDir dir;
};

TEST_F(SettingsServiceTest, MissingOrDamagedFileGivesReadDefaults) {
    for (const QByteArray& content : {QByteArray(), QByteArray("[]"), QByteArray("not json"), QByteArray("{\"app\":null}")}) {
        if (!content.isEmpty()) write(content);
        const AppSettings s = SettingsService::instance().loadApp();
        EXPECT_TRUE(s.primaryJsonEnabled);
        EXPECT_FALSE(s.storageLogEnabled);
        EXPECT_EQ(s.editorFontSize, 16);  // the read default differs from the record default
        EXPECT_EQ(s.editorLineHeight, 1.5);
        EXPECT_FALSE(s.editorFontFamily.has_value());
        EXPECT_EQ(s.historyMaxEntriesPerNote, 100);
        EXPECT_EQ(s.historyMinIntervalSeconds, 30);
    }
}

TEST_F(SettingsServiceTest, ReadsTheAppSection) {
    write(R"({"other":1,"app":{"primaryJsonEnabled":false,"storageLogEnabled":true,)"
          R"("noteHistory":{"enabled":false,"maxEntriesPerNote":12.9,"retentionDays":null},)"
          R"("pageLayout":{"marginMm":10,"marginTopMm":5},"editor":{"family":"Serif","size":18}}})");
    const AppSettings s = SettingsService::instance().loadApp();
    EXPECT_FALSE(s.primaryJsonEnabled);
    EXPECT_TRUE(s.storageLogEnabled);
    EXPECT_FALSE(s.historyEnabled);
    EXPECT_EQ(s.historyMaxEntriesPerNote, 12);
    EXPECT_EQ(s.historyRetentionDays, 90);
    EXPECT_EQ(s.pageMarginTopMm, 5);
    EXPECT_EQ(s.pageMarginLeftMm, 10);  // side margins fall back to the uniform one
    EXPECT_EQ(*s.editorFontFamily, QStringLiteral("Serif"));
    EXPECT_EQ(s.editorFontSize, 18);
}

TEST_F(SettingsServiceTest, WrongTypesFailTheRead) {
    for (const char* bad : {R"({"app":[]})", R"({"app":{"noteHistory":{"enabled":"yes"}}})",
                            R"({"app":{"editor":"x"}})", R"({"app":{"noteHistory":{"retentionDays":"9"}}})"}) {
        write(bad);
        EXPECT_THROW(SettingsService::instance().loadApp(), AppError) << bad;
    }
}

TEST(AppSettings, CopyWithReplacesOnlyGivenFields) {
    const AppSettings base;
    const AppSettings copy = base.copyWith({.editorFontSize = 20.0, .pageOrientation = QStringLiteral("landscape")});
    EXPECT_EQ(copy.editorFontSize, 20.0);
    EXPECT_EQ(copy.pageOrientation, QStringLiteral("landscape"));
    EXPECT_EQ(copy.editorLineHeight, base.editorLineHeight);
    EXPECT_EQ(copy.editorPaperColorHex, QStringLiteral("#EFF3E8"));
    EXPECT_EQ(base.editorFontSize, 16.5);
}

TEST(Localization, PicksTextsAndFailsWithoutALocalisation) {
    S::setCurrent(nullptr);
    try {
        localized(QStringLiteral("Save"), QStringLiteral("保存"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("S.current 为空！")));
    }
    {
        ScopedLocalization zh(QStringLiteral("zh_TW"));
        EXPECT_EQ(localized(QStringLiteral("Save"), QStringLiteral("保存")), QStringLiteral("保存"));
        EXPECT_EQ(S::current().msg_operation_failed(QStringLiteral("disk full")), QStringLiteral("操作失败: disk full"));
    }
    {
        ScopedLocalization en(QStringLiteral("en_GB"));
        EXPECT_EQ(S::current().msg_operation_failed(QStringLiteral("x")), QStringLiteral("Operation failed: x"));
    }
    S::load(QLocale(QStringLiteral("ja")));
    EXPECT_EQ(S::current().localeName(), QStringLiteral("en"));
    S::setCurrent(nullptr);
}
