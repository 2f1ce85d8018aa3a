#include "config/app_settings.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kChinese(QLocale::Chinese, QLocale::China);

AppSettings read(const char* text, const QLocale& locale = kEnglish) {
    return AppSettings::fromJson(json::parseObject(QString::fromUtf8(text)), locale);
}

QString written(const AppSettings& s) { return json::write(s.toJson()); }

// The "app" object that a first start (no file) writes; firstLineIndent is the only
// member that depends on the system locale.
QString goldenEmptyApp(bool firstLineIndent) {
    return QStringLiteral(
               R"({"themeMode":"system","openLastVaultOnLaunch":true,"listDensity":"cozy","locale":"system",)"
               R"("autosaveEnabled":true,"autosaveMinMs":900,"previewMode":"wysiwyg","previewVisible":false,)"
               R"("useSuperEditor":false,"markdownExportPolicy":"onIdle","markdownExportIdleMs":1200,)"
               R"("editor":{"family":null,"size":16.0,"lineHeight":1.5,"ligature":true,"fontColor":"#333333",)"
               R"("lined":false,"lineColor":"#E0E0E0","lineStyle":"solid","paperStyle":"blank",)"
               R"("paperColorHex":"#FFFFFF","textAlign":"left","firstLineIndent":%1,"headerMetaPinned":true,)"
               R"("layoutMode":"modern","showMiniToolbar":true,"orderedListStyle":"simple",)"
               R"("listBreakBehavior":"headingOnly","customPresets":"[]"},)"
               R"("weights":{"title":5.0,"tag":3.0,"body":1.0,"pin":0.5},)"
               R"("vaultUnlockMode":"password","vaultUnlockModes":{},"autoLockMinutes":0,)"
               R"("clearClipboardOnExit":false,"clearClipboardAfterSeconds":0,"confirmOnImportExport":true,)"
               R"("forceReauthOnSwitch":false,"npCachePolicy":"session","npIdleTimeoutMinutes":0,)"
               R"("autoBackupEnabled":true,"autoBackupHour":3,"autoBackupMinute":0,"backupKeepDays":14,)"
               R"("backupDir":null,"backupMaxCount":0,"backupZipLevel":6,"notifyOnBackup":false,)"
               R"("backupRetryOnFail":true,"materialLibraryBackupHintDismissed":false,)"
               R"("exportInlineImages":true,"exportIncludeHidden":false,"exportIncludeTrash":false,)"
               R"("pdfPaper":"A4","pdfHeaderFooter":true,"exportTagFilter":"","exportDateRangeDays":0,)"
               R"("syncEnabled":false,"syncProvider":"webdav","webdavUrl":null,"webdavUser":null,)"
               R"("webdavSkipCertVerification":false,"webdavPinnedCertSha256":"","dropboxEmail":null,"jianguoyunUser":null,)"
               R"("localFolderPath":null,"syncIntervalSeconds":60,"syncMode":"manual",)"
               R"("toolboxLastTab":0,"toolboxHandleIntroShown":false,"template_dir":null,"enableWelcomePanel":true,)"
               R"("smartPunctuation":true,"editorShowFooterStats":true,"globalFavoritePackIds":[],)"
               R"("enableDecorationSync":true,"enableMultiTab":true,"openedNotePaths":[],)"
               R"("lastActiveTabIndex":0,"primaryJsonEnabled":true,"devModeEnabled":false,)"
               R"("storageLogEnabled":false,"hasSeenMultiParentHint":false,)"
               R"("pageLayout":{"sizeMode":"adaptive","paperPreset":"A4","orientation":"portrait",)"
               R"("marginMm":25.4,"marginTopMm":25.4,"marginRightMm":25.4,"marginBottomMm":25.4,)"
               R"("marginLeftMm":25.4,"widthMm":210.0,"heightMm":297.0,"headerTopMarginPx":64.0,)"
               R"("headerDensity":"comfortable"},)"
               R"("imageCompression":{"enabled":true,"quality":80,"thresholdKb":500,"autoCompress":false},)"
               R"("noteHistory":{"enabled":true,"maxEntriesPerNote":100,"retentionDays":90,)"
               R"("minIntervalSeconds":30,"checkpointIntervalMinutes":5},)"
               R"("kindCustomizations":{},"kindThemes":{},)"
               R"("notifications":{"enabled":true,"privacyLevel":"strict"},)"
               R"("calendarFilters":{"notes":true,"reminders":true,"dueDates":true},)"
               R"("windowLayout":{"remember":true},"latexFavoriteIds":[],"inkCanvasRecentColors":[],)"
               R"("diagramTheme":"modern","updateCheck":{"autoCheck":true,"lastCheckMs":0,"dismissedVersion":""},)"
               R"("sandboxMigration":{"dismissCount":0,"dontShowAgain":false},)"
               R"("ai":{"enabled":false,"providerType":"ollama","baseUrl":"http://localhost:11434","model":"",)"
               R"("visionEnabled":false,"temperature":0.7,"maxTokens":2048,"embeddingModel":"",)"
               R"("embeddingProviderType":"","embeddingBaseUrl":"","translateTargetLang":"",)"
               R"("chatPanelX":-1.0,"chatPanelY":-1.0,"capsuleEnabled":true,"ghostTextEnabled":true,)"
               R"("ragWritingEnabled":false,"ragTopK":10,"agentApiEnabled":false,"agentApiPort":9721,)"
               R"("agentApiAllowRemote":false,"agentApiAllowRead":true,"agentApiAllowCreate":true,)"
               R"("agentApiAllowModify":true,"agentApiAllowDelete":false,"agentApiConsentGiven":false,)"
               R"("agentApiPaused":false,"agentApiDisabledVaults":[]},)"
               R"("tagAssistantEnabled":true,"aiToolCallingEnabled":false,"aiMaxToolRounds":10,)"
               R"("aiContextCharLimit":8000,"tagSortMode":"custom",)"
               R"("semanticSearch":{"precision":"balanced","maxResults":20,"titleBonus":0.15,"bodyBonus":0.05}})")
        .arg(firstLineIndent ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace

TEST(AppSettings, EmptyAppSectionWritesTheGoldenObjectInBothLocales) {
    EXPECT_EQ(written(read("{}", kEnglish)), goldenEmptyApp(false));
    EXPECT_EQ(written(read("{}", kChinese)), goldenEmptyApp(true));
    EXPECT_EQ(written(read("{}", QLocale(QLocale::Japanese))), goldenEmptyApp(true));
    // What is written reads back as the same record.
    const AppSettings zh = read("{}", kChinese);
    EXPECT_EQ(AppSettings::fromJson(zh.toJson(), kEnglish), zh);
}

TEST(AppSettings, ReadDefaultsDifferFromRecordDefaultsWhereTheyShould) {
    const AppSettings record;
    EXPECT_EQ(record.editorFontFamily, QStringLiteral("系统默认"));
    EXPECT_DOUBLE_EQ(record.editorFontSize, 16.5);
    EXPECT_DOUBLE_EQ(record.editorLineHeight, 1.7);
    EXPECT_EQ(record.editorFontColorHex, QStringLiteral("#2A3420"));
    EXPECT_EQ(record.editorLineColorHex, QStringLiteral("#CDD9B4"));
    EXPECT_EQ(record.editorPaperColorHex, QStringLiteral("#EFF3E8"));
    EXPECT_FALSE(record.editorFirstLineIndent);
    EXPECT_FALSE(record.aiAgentApiAllowCreate);
    EXPECT_FALSE(record.aiAgentApiAllowModify);

    const AppSettings s = read("{}");
    EXPECT_FALSE(s.editorFontFamily);
    EXPECT_DOUBLE_EQ(s.editorFontSize, 16);
    EXPECT_TRUE(s.aiAgentApiAllowCreate);
    EXPECT_TRUE(s.aiAgentApiAllowModify);
    // Null groups read like absent ones.
    EXPECT_DOUBLE_EQ(read(R"({"editor":null,"pageLayout":null,"ai":null})").editorFontSize, 16);
}

TEST(AppSettings, ReadRules) {
    struct Case {
        const char* json;
        std::function<bool(const AppSettings&)> holds;
    };
    const Case cases[] = {
        {R"({"previewVisible":true})", [](const auto& s) { return s.previewVisible; }},
        {R"({"previewVisible":"yes"})", [](const auto& s) { return !s.previewVisible; }},
        {R"({"previewVisible":null})", [](const auto& s) { return !s.previewVisible; }},
        {R"({"openLastVaultOnLaunch":"no"})", [](const auto& s) { return s.openLastVaultOnLaunch; }},
        {R"({"openLastVaultOnLaunch":false})", [](const auto& s) { return !s.openLastVaultOnLaunch; }},
        {R"({"devModeEnabled":true})", [](const auto& s) { return !s.devModeEnabled; }},
        {R"({"autosaveMinMs":1500.9})", [](const auto& s) { return s.autosaveMinMs == 1500; }},
        {R"({"autosaveMinMs":-2.5})", [](const auto& s) { return s.autosaveMinMs == -2; }},
        {R"({"ai":{"ragTopK":7.9}})", [](const auto& s) { return s.aiRagTopK == 7; }},
        {R"({"aiMaxToolRounds":3})", [](const auto& s) { return s.aiMaxToolRounds == 3; }},
        {R"({"backupDir":"  /b  "})", [](const auto& s) { return s.backupDir == QStringLiteral("/b"); }},
        {R"({"template_dir":" /t "})", [](const auto& s) { return s.templateDir == QStringLiteral("/t"); }},
        {R"({"webdavUrl":null})", [](const auto& s) { return !s.webdavUrl; }},
        {R"({"listDensity":"weird"})", [](const auto& s) { return s.listDensity == QStringLiteral("weird"); }},
        {R"({"editor":{"size":500}})", [](const auto& s) { return s.editorFontSize == 500; }},  // never clamped
        {R"({"openedNotePaths":["a",3,null,true]})",
         [](const auto& s) { return s.openedNotePaths == QStringList{"a", "3", "null", "true"}; }},
        {R"({"latexFavoriteIds":["\\alpha",1]})",
         [](const auto& s) { return s.latexFavoriteIds == QStringList{"\\alpha"}; }},
        {R"({"inkCanvasRecentColors":[4294901760,12.7]})",
         [](const auto& s) { return s.inkCanvasRecentColors == WholeList{4294901760LL, 12}; }},
        {R"({"ai":{"agentApiDisabledVaults":["a",3,null,"a"]}})",
         [](const auto& s) { return s.aiAgentApiDisabledVaults == QStringList{"a"}; }},
        {R"({"vaultUnlockMode":null,"biometricsEnabled":true,"rememberOnThisDevice":true})",
         [](const auto& s) { return s.vaultUnlockMode == QStringLiteral("biometric"); }},
        {R"({"rememberOnThisDevice":true})",
         [](const auto& s) { return s.vaultUnlockMode == QStringLiteral("trust_device"); }},
        {R"({"vaultUnlockMode":"biometric","rememberOnThisDevice":true})",
         [](const auto& s) { return s.vaultUnlockMode == QStringLiteral("biometric"); }},
        {R"({"vaultUnlockModes":{"/V":"biometric","/w":7}})",
         [](const auto& s) {
             return s.vaultUnlockModes.value("/V") == QStringLiteral("biometric") &&
                    s.vaultUnlockModes.value("/w") == QStringLiteral("password");
         }},
        {R"({"vaultUnlockModes":[1]})", [](const auto& s) { return s.vaultUnlockModes.isEmpty(); }},
        {R"({"kindCustomizations":{"task":{"displayNameZh":"任务"},"note":3}})",
         [](const auto& s) {
             return s.kindCustomizations.size() == 1 &&
                    s.kindCustomizations.value("task").displayNameZh == QStringLiteral("任务") &&
                    !s.kindCustomizations.value("task").displayNameEn;
         }},
        {R"({"windowLayout":{"remember":false,"x":10.5,"maximized":true}})",
         [](const auto& s) {
             return !s.rememberWindowLayout && s.mainWindowX == 10.5 && !s.mainWindowY && s.mainWindowMaximized == true;
         }},
        {R"({"editor":{"firstLineIndent":false}})", [](const auto& s) { return !s.editorFirstLineIndent; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(read(c.json, kChinese))) << c.json;
}

TEST(AppSettings, TypesTheirRuleRefusesFailTheWholeRead) {
    for (const char* text : {
             // Strict integers refuse a fraction, an exponent and a whole number written as a double.
             R"({"aiMaxToolRounds":10.0})",
             R"({"aiContextCharLimit":8000.5})",
             R"({"aiContextCharLimit":1e3})",
             R"({"aiMaxToolRounds":"10"})",
             R"({"autosaveMinMs":"900"})",
             R"({"themeMode":1})",
             R"({"backupDir":5})",
             R"({"editor":[]})",
             R"({"editor":{"size":"16"}})",
             R"({"editor":{"family":3}})",
             R"({"editor":{"lined":"yes"}})",
             R"({"weights":{"title":"5"}})",
             R"({"pageLayout":{"marginMm":"10"}})",
             R"({"noteHistory":{"maxEntriesPerNote":"100"}})",
             R"({"ai":{"enabled":1}})",
             R"({"ai":{"agentApiDisabledVaults":"a"}})",
             R"({"windowLayout":{"maximized":"yes"}})",
             R"({"windowLayout":{"x":"1"}})",
             R"({"globalFavoritePackIds":"a"})",
             R"({"inkCanvasRecentColors":["red"]})",
             R"({"kindCustomizations":[]})",
             R"({"kindCustomizations":{"task":{"displayNameEn":1}}})",
             R"({"kindThemes":[]})",
             R"({"kindThemes":{"task":{"font_size":"16"}}})",
             R"({"vaultUnlockMode":true})",
         }) {
        EXPECT_THROW(read(text), TypeError) << text;
    }
}

TEST(AppSettings, SideMarginsFallBackAndTheUniformMarginIsWrittenAsTheirMean) {
    const AppSettings s = read(R"({"pageLayout":{"marginMm":10,"marginTopMm":20}})");
    EXPECT_DOUBLE_EQ(s.pageMarginMm, 10);
    EXPECT_DOUBLE_EQ(s.pageMarginTopMm, 20);
    EXPECT_DOUBLE_EQ(s.pageMarginRightMm, 10);
    EXPECT_DOUBLE_EQ(s.pageMarginLeftMm, 10);
    const json::Object out = s.toJson();
    EXPECT_DOUBLE_EQ(out.at("pageLayout").as_object().at("marginMm").as_double(), 12.5);
    EXPECT_DOUBLE_EQ(AppSettings::fromJson(out).pageMarginMm, 12.5);

    const AppSettings only = read(R"({"pageLayout":{"marginLeftMm":5}})");
    EXPECT_DOUBLE_EQ(only.pageMarginMm, 25.4);
    EXPECT_DOUBLE_EQ(only.pageMarginLeftMm, 5);
    EXPECT_DOUBLE_EQ(only.pageMarginTopMm, 25.4);
}

TEST(AppSettings, WritingLeavesSecretsOutAndWritesSetWindowMembersOnly) {
    AppSettings s = read(R"({"ai":{"apiKey":"k1","embeddingApiKey":"k2","agentApiToken":"t"},)"
                         R"("windowLayout":{"remember":true,"width":800}})");
    EXPECT_EQ(s.aiApiKey, QStringLiteral("k1"));
    EXPECT_EQ(s.aiEmbeddingApiKey, QStringLiteral("k2"));
    EXPECT_EQ(s.aiAgentApiToken, QStringLiteral("t"));
    const QString text = written(s);
    EXPECT_FALSE(text.contains(QStringLiteral("k1")));
    EXPECT_FALSE(text.contains(QStringLiteral("apiKey")));
    EXPECT_FALSE(text.contains(QStringLiteral("agentApiToken")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("windowLayout":{"remember":true,"width":800.0})"))) << qPrintable(text);

    s.devModeEnabled = true;
    EXPECT_TRUE(written(s).contains(QStringLiteral(R"("devModeEnabled":true)")));
    EXPECT_FALSE(AppSettings::fromJson(s.toJson()).devModeEnabled);
}

TEST(AppSettings, KindThemesKeepOnlyKnownKindsWithSomethingSet) {
    const AppSettings s = read(R"({"kindThemes":{)"
                               R"("task":{"font_size":100,"paper_style":"grid"},)"
                               R"("Task":{"font_size":12},)"
                               R"("diary":{"font_size":12},)"
                               R"("note":{},)"
                               R"("project":{"unknown":1,"favorite_pack_ids":[" "]},)"
                               R"("meeting":"big",)"
                               R"("journal":{"lined":true},)"
                               R"("journal":{"line_style":"dotted"}}})");
    ASSERT_EQ(s.kindThemes.size(), 2u);
    ASSERT_TRUE(s.kindThemes.contains(NoteKind::task));
    EXPECT_DOUBLE_EQ(*s.kindThemes.at(NoteKind::task).fontSize, 72);
    EXPECT_EQ(s.kindThemes.at(NoteKind::task).paperStyle, QStringLiteral("grid"));
    // The later entry of a kind replaces the earlier one.
    EXPECT_EQ(json::write(s.kindThemes.at(NoteKind::journal).toJson()), QStringLiteral(R"({"line_style":"dotted"})"));
    EXPECT_EQ(json::write(AppSettings::kindThemesToJson(s.kindThemes)),
              QStringLiteral(R"({"task":{"font_size":72.0,"paper_style":"grid"},"journal":{"line_style":"dotted"}})"));
}

TEST(AppSettings, CopyWithReplacesGivenFieldsOnly) {
    AppSettings base;
    base.historyRetentionDays = 7;
    base.backupDir = QStringLiteral("/backups");
    KindThemes themes;
    NoteStyleOverride s;
    s.lined = true;
    themes[NoteKind::meeting] = s;

    const AppSettings copy = base.copyWith({.editorFontSize = 20, .pageMarginLeftMm = 3, .kindThemes = themes});
    EXPECT_DOUBLE_EQ(copy.editorFontSize, 20);
    EXPECT_DOUBLE_EQ(copy.pageMarginLeftMm, 3);
    EXPECT_EQ(copy.kindThemes, themes);
    EXPECT_DOUBLE_EQ(copy.editorLineHeight, base.editorLineHeight);
    EXPECT_EQ(copy.historyRetentionDays, 7);
    EXPECT_EQ(copy.editorFontFamily, base.editorFontFamily);

    // An argument left out keeps the field, so a folder cannot be reset through it.
    EXPECT_EQ(copy.copyWith({.backupKeepDays = 3}).backupDir, QStringLiteral("/backups"));
    EXPECT_EQ(copy.copyWith({}), copy);
    // Only the clearing flag takes it back to the default folder, and nothing else moves.
    const AppSettings cleared = copy.copyWith({.clearBackupDir = true});
    EXPECT_EQ(cleared.backupDir, std::nullopt);
    EXPECT_EQ(cleared.copyWith({.backupDir = QStringLiteral("/backups")}), copy);
    // The idle lock and the clipboard on exit are patchable like the other security fields.
    const AppSettings locked = copy.copyWith({.autoLockMinutes = 15, .clearClipboardOnExit = true});
    EXPECT_EQ(locked.autoLockMinutes, 15);
    EXPECT_TRUE(locked.clearClipboardOnExit);
}

// An approved certificate stays with its server: a new host or port drops it, a new path or a
// host in other letters does not, and a patch that pins again keeps its own pin.
TEST(AppSettings, PinnedCertificateFollowsTheWebDavServer) {
    AppSettings base;
    base.webdavUrl = QStringLiteral("https://nas.example:8443/dav/");
    base.webdavPinnedCertSha256 = QStringLiteral("AA:BB");
    struct Case {
        const char* url;
        bool kept;
    };
    const Case cases[] = {
        {"https://nas.example:8443/dav/", true},
        {"https://nas.example:8443/other/path", true},
        {"https://NAS.Example:8443/dav/", true},
        {"https://nas.example:9443/dav/", false},
        {"https://nas.example/dav/", false},  // 443 now
        {"https://other.example:8443/dav/", false},
        {"http://nas.example:8443/dav/", true},  // the certificate came from that host and port
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        const AppSettings next = base.copyWith({.webdavUrl = QString::fromUtf8(c.url)});
        EXPECT_EQ(next.webdavPinnedCertSha256, c.kept ? QStringLiteral("AA:BB") : QString()) << c.url;
    }
    // The scheme's own port when none is written.
    EXPECT_TRUE(AppSettings::sameWebDavServer(QStringLiteral("https://h/"), QStringLiteral("https://h:443/x")));
    EXPECT_TRUE(AppSettings::sameWebDavServer(QStringLiteral("http://h/"), QStringLiteral("http://h:80")));
    EXPECT_FALSE(AppSettings::sameWebDavServer(QStringLiteral("http://h/"), QStringLiteral("https://h/")));
    // A patch that pins with the new address keeps its pin; one without an address keeps the old.
    const AppSettings moved = base.copyWith({.webdavUrl = QStringLiteral("https://other.example/"),
                                             .webdavPinnedCertSha256 = QStringLiteral("CC:DD")});
    EXPECT_EQ(moved.webdavPinnedCertSha256, QStringLiteral("CC:DD"));
    EXPECT_EQ(base.copyWith({.webdavUser = QStringLiteral("me")}).webdavPinnedCertSha256, QStringLiteral("AA:BB"));
}

TEST(AppSettings, UnlockModesUseNormalisedVaultKeys) {
    const AppSettings s = AppSettings().withVaultUnlockMode(QStringLiteral("C:\\Users\\Ann\\Notes\\..\\Vault"),
                                                            QStringLiteral("trust_device"));
    EXPECT_EQ(s.vaultUnlockModes.firstKey(), QStringLiteral("c:/users/ann/vault"));
    EXPECT_EQ(s.getUnlockModeForVault(QStringLiteral("c:/users/ann/vault")), QStringLiteral("trust_device"));
    EXPECT_EQ(s.getUnlockModeForVault(QStringLiteral("C:/Users//Ann/Vault/")), QStringLiteral("trust_device"));
    EXPECT_TRUE(s.wantKeychainFor(QStringLiteral("c:/users/ann/vault")));
    EXPECT_FALSE(s.requireBiometricFor(QStringLiteral("c:/users/ann/vault")));
    EXPECT_EQ(s.getUnlockModeForVault(QStringLiteral("/other")), QStringLiteral("password"));
    EXPECT_FALSE(s.wantKeychainFor(QStringLiteral("/other")));

    const AppSettings b = s.withVaultUnlockMode(QStringLiteral("/home/ann/v"), QStringLiteral("biometric"));
    EXPECT_TRUE(b.requireBiometricFor(QStringLiteral("/HOME/ann/v")));
    EXPECT_TRUE(b.wantKeychainFor(QStringLiteral("/home/ann/v")));
    // The global mode is not consulted.
    EXPECT_EQ(AppSettings().copyWith({.vaultUnlockMode = QStringLiteral("biometric")})
                  .getUnlockModeForVault(QStringLiteral("/v")),
              QStringLiteral("password"));
}
