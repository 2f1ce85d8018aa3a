#include "config/qv_config.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(AppLocalizations, KeysGiveTheirTextsInBothLanguages) {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    EXPECT_EQ(kAppLocalizationKeyCount, 679);  // with the sync dialogs', activity and trust texts, the ZIP module's
    EXPECT_EQ(en.msg_pdf_reader_unavailable(), QStringLiteral("The PDF reader could not be loaded"));
    EXPECT_EQ(zh.msg_pdf_reader_unavailable(), QStringLiteral("无法加载 PDF 阅读器"));
    EXPECT_EQ(en.btn_save(), QStringLiteral("Save"));
    EXPECT_EQ(zh.btn_save(), QStringLiteral("保存"));
    EXPECT_EQ(en.theme_system(), QStringLiteral("System"));
    EXPECT_EQ(en.lang_system(), QStringLiteral("System Default"));
    EXPECT_EQ(zh.theme_system(), zh.lang_system());
    EXPECT_EQ(zh.tooltip_help(), QStringLiteral("帮助"));
    EXPECT_EQ(en.list_style_chinese(), QStringLiteral("Chinese Legal: 一、→（一）→ 1."));
    EXPECT_EQ(en.settings_smart_punctuation_desc(),
              QStringLiteral("Automatically convert straight quotes and dashes to typographic equivalents "
                             "(e.g. ' → ', \" → \", -- → —)"));
    EXPECT_EQ(en.settings_privacy_strict_desc(),
              QStringLiteral("Fixed message: \"You have a pending reminder\", no note info shown"));
    // Keys given in English only have a Chinese text of their own.
    EXPECT_EQ(zh.settings_daily_backup(), QStringLiteral("每日自动备份"));
}

TEST(AppLocalizations, TextsOfKeysByName) {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    EXPECT_EQ(en.textOf(QStringLiteral("btn_save")), QStringLiteral("Save"));
    EXPECT_EQ(zh.textOf(QStringLiteral("cmd_toggle_bold")), QStringLiteral("粗体"));
    EXPECT_EQ(en.textOf(QStringLiteral("no_such_key")), std::nullopt);
    // Keys that take arguments are not reachable by name.
    EXPECT_EQ(en.textOf(QStringLiteral("msg_operation_failed")), std::nullopt);
}

TEST(AppLocalizations, KeysWithArgumentsJoinTheirPieces) {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    EXPECT_EQ(en.ext_migration_progress(3, 10), QStringLiteral("Progress: 3/10"));
    EXPECT_EQ(zh.ext_migration_progress(3, 10), QStringLiteral("进度：3/10"));
    EXPECT_EQ(en.msg_operation_failed(QStringLiteral("disk full")), QStringLiteral("Operation failed: disk full"));
    EXPECT_EQ(zh.msg_operation_failed(QStringLiteral("disk full")), QStringLiteral("操作失败: disk full"));
    EXPECT_EQ(zh.settings_backup_dir_label(QStringLiteral("/b")), QStringLiteral("备份目录：/b"));
    EXPECT_EQ(en.settings_time_label(QStringLiteral("03:00")), QStringLiteral("Time: 03:00"));
    // An argument holding braces stays as it is.
    EXPECT_EQ(en.msg_operation_failed(QStringLiteral("{error}")), QStringLiteral("Operation failed: {error}"));
}

TEST(AppLocalizations, LocalesResolveToEnglishOrChinese) {
    struct Case {
        const char* name;
        const char* localeName;
    };
    for (const Case& c : {Case{"zh_TW", "zh"}, Case{"zh_CN", "zh"}, Case{"zh", "zh"}, Case{"en_GB", "en"},
                          Case{"ja", "en"}, Case{"iw", "en"}, Case{"fr_FR", "en"}}) {
        S::load(QLocale(QString::fromLatin1(c.name)));
        EXPECT_EQ(S::current().localeName(), QString::fromLatin1(c.localeName)) << c.name;
    }
    EXPECT_THROW(lookupAppLocalizations(QLocale(QStringLiteral("ja"))), ArgumentError);
    EXPECT_FALSE(isSupportedLocale(QLocale(QStringLiteral("iw"))));
    EXPECT_TRUE(isSupportedLocale(QLocale(QStringLiteral("zh_TW"))));
    S::setCurrent(nullptr);
}

TEST(AppLocalizations, SettingsLocaleTextsPickTheShellLocale) {
    const QLocale zhSystem(QStringLiteral("zh_TW"));
    EXPECT_FALSE(localeFromSetting(QStringLiteral("system")));
    EXPECT_FALSE(localeFromSetting(QString()));
    EXPECT_EQ(localeFromSetting(QStringLiteral("zh_TW"))->territory(), QLocale::Taiwan);
    EXPECT_EQ(chooseSupportedLocale(localeFromSetting(QStringLiteral("zh_TW"))).name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(chooseSupportedLocale(localeFromSetting(QStringLiteral("fr"))).language(), QLocale::English);
    EXPECT_EQ(chooseSupportedLocale(localeFromSetting(QStringLiteral("en")), zhSystem).language(), QLocale::English);
    // "system" follows the system's language.
    EXPECT_EQ(chooseSupportedLocale(localeFromSetting(QStringLiteral("system")), zhSystem).language(), QLocale::Chinese);
    EXPECT_EQ(chooseSupportedLocale(std::nullopt, QLocale(QStringLiteral("ja"))).language(), QLocale::English);
}

TEST(AppLocalizations, TextsNeedALoadedLocalisation) {
    S::setCurrent(nullptr);
    try {
        localized(QStringLiteral("Save"), QStringLiteral("保存"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("S.current 为空！\n原因：")));
    }
    EXPECT_THROW(AppConfig::buildDatePrefix(), StateError);
    {
        ScopedLocalization zh(QStringLiteral("zh_TW"));
        EXPECT_EQ(localized(QStringLiteral("Save"), QStringLiteral("保存")), QStringLiteral("保存"));
        EXPECT_EQ(AppConfig::buildDatePrefix(), QStringLiteral("编译日期:"));
        EXPECT_EQ(QVConfig::defaultFont(), QStringLiteral("系统默认"));
    }
    {
        ScopedLocalization en(QStringLiteral("en_GB"));
        EXPECT_EQ(AppConfig::buildDatePrefix(), QStringLiteral("Build Date:"));
        EXPECT_EQ(QVConfig::defaultFont(), QStringLiteral("System Default"));
    }
    EXPECT_FALSE(S::isLoaded());
}

TEST(AppConfig, StageComesFromTheVersionText) {
    EXPECT_EQ(AppConfig::stageOf(QStringLiteral("1.4.0-beta.2+77"), QStringLiteral("X")), QStringLiteral("Beta.2"));
    EXPECT_EQ(AppConfig::stageOf(QStringLiteral("2.0.1-rc+45"), QStringLiteral("X")), QStringLiteral("Rc"));
    EXPECT_EQ(AppConfig::stageOf(QStringLiteral("1.4.0-+5"), QStringLiteral("X")), QStringLiteral("Release"));
    EXPECT_EQ(AppConfig::stageOf(QStringLiteral("2.0.1"), QStringLiteral("X")), QStringLiteral("X"));
    EXPECT_EQ(AppConfig::dateOrToday(QStringLiteral("2026-05-26")), QDate(2026, 5, 26));
    EXPECT_EQ(AppConfig::dateOrToday(QStringLiteral("26.05.2026")), QDate::currentDate());
    EXPECT_EQ(AppConfig::buildDate().size(), 10);
    EXPECT_TRUE(AppConfig::displayVersion().startsWith(AppConfig::version() + QStringLiteral(" (Stage: ")));
    EXPECT_TRUE(AppConfig::displayVersion().endsWith(QStringLiteral(", Build ") + AppConfig::buildNumber() + u')'));
}

// Every settings save loads the language again: the table in force stays while its language
// does, so a wait that began with a reference to it (a connection test) ends with a live one.
TEST(AppLocalizationsSlot, LoadingTheSameLanguageKeepsTheTableAndAnotherReplacesIt) {
    S::load(QLocale(QStringLiteral("en")));
    const AppLocalizations* english = &S::current();
    S::load(QLocale(QStringLiteral("en_GB")));
    EXPECT_EQ(&S::current(), english);
    S::load(QLocale(QStringLiteral("zh")));
    EXPECT_NE(&S::current(), english);
    EXPECT_EQ(S::current().localeName(), QStringLiteral("zh"));
    const AppLocalizations* chinese = &S::current();
    S::load(QLocale(QStringLiteral("zh_CN")));
    EXPECT_EQ(&S::current(), chinese);
    S::setCurrent(nullptr);
}
