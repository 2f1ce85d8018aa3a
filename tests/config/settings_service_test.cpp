#include "config/s.h"
#include "config/settings_service.h"
#include "core/diagnostics/diagnostic_log.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <random>

using namespace skerrow;
using test::run;

namespace {

// A data folder and a credential-store service of the test's own.
class SettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(dir.path()); }
    void TearDown() override {
        for (const QString& entry : {SettingsService::aiApiKeyEntry(), SettingsService::aiEmbeddingApiKeyEntry(),
                                     SettingsService::agentApiTokenEntry()})
            run(store.remove(entry));
        AppPaths::setAppDataDirOverride({});
    }
    QString file() const { return dir.file(QStringLiteral("app_settings.json")); }
    void write(const QByteArray& text) { test::writeFile(file(), text); }
    json::Object onDisk() const { return json::parseUtf8(test::readFile(file())).as_object(); }

    test::TempDir dir;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
};

}  // namespace

TEST_F(SettingsServiceTest, MissingOrDamagedFileGivesReadDefaults) {
    for (const QByteArray& content : {QByteArray(), QByteArray("[]"), QByteArray("not json"), QByteArray("{\"app\":null}")}) {
        if (!content.isEmpty()) write(content);
        const AppSettings s = run(settings.loadApp());
        EXPECT_EQ(s, AppSettings::fromJson({})) << content.toStdString();
        EXPECT_TRUE(settings.loadUiAndEditor().empty());
    }
    // Loading creates nothing.
    QFile::remove(file());
    run(settings.loadApp());
    EXPECT_FALSE(QFile::exists(file()));
}

// The app section is parsed again only when the file's bytes change: every change is seen,
// one of the same size in place included, and a damaged or missing file gives the defaults.
TEST_F(SettingsServiceTest, ReadingTheAppSettingsFollowsEveryChangeOfTheFile) {
    const auto withInterval = [](const char* seconds) {
        return QByteArray(R"({"app":{"noteHistory":{"minIntervalSeconds":)") + seconds + "}}}";
    };
    struct Case {
        QByteArray content;  // empty: no file
        qint64 want;
    };
    const qint64 fallback = AppSettings::fromJson({}).historyMinIntervalSeconds;
    const Case cases[] = {
        {withInterval("11"), 11}, {withInterval("11"), 11}, {withInterval("22"), 22},
        {withInterval("11"), 11}, {QByteArray(), fallback}, {withInterval("33"), 33},
    };
    for (const Case& c : cases) {
        if (c.content.isEmpty())
            QFile::remove(file());
        else
            write(c.content);
        EXPECT_EQ(settings.readApp().historyMinIntervalSeconds, c.want) << c.content.toStdString();
    }
    write("{\"app\":{\"noteHistory\":"); // damaged: set aside, the defaults read
    EXPECT_EQ(settings.readApp().historyMinIntervalSeconds, fallback);
}

TEST_F(SettingsServiceTest, SectionsAreMergedOrReplacedAndOtherKeysKept) {
    write(R"({"other":1,"ui_editor":{"mode":"light","navPrefs":{"sidebarWidth":240}},)"
          R"("vault_registry":{"recents":["/a"],"bookmarks":{"/a":"b"}}})");
    run(settings.saveUiAndEditor(json::parseObject(QStringLiteral(R"({"mode":"dark"})"))));
    run(settings.saveVaultRegistry(json::parseObject(QStringLiteral(R"({"recents":[]})"))));
    run(settings.saveTemplates(json::parseObject(QStringLiteral(R"({"template_dir":"/t"})"))));
    EXPECT_EQ(json::write(onDisk()),
              QStringLiteral(R"({"other":1,"ui_editor":{"mode":"dark","navPrefs":{"sidebarWidth":240}},)"
                             R"("vault_registry":{"recents":[]},"templates":{"template_dir":"/t"}})"));

    // Empty maps write nothing.
    const QByteArray before = test::readFile(file());
    run(settings.saveUiAndEditor({}));
    run(settings.saveVaultRegistry({}));
    run(settings.saveTemplates({}));
    EXPECT_EQ(test::readFile(file()), before);

    // A file that is not an object is replaced by one holding only what the save wrote.
    write("[]");
    run(settings.saveApp(AppSettings()));
    const json::Object all = onDisk();
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(AppSettings::fromJson(all.at("app").as_object()), AppSettings());
}

TEST_F(SettingsServiceTest, ASectionThatIsNotAnObjectFailsItsLoadAndItsSave) {
    write(R"({"templates":["x"],"app":{"themeMode":"dark"}})");
    EXPECT_THROW(settings.loadTemplates(), TypeError);
    const QByteArray before = test::readFile(file());
    EXPECT_THROW(run(settings.saveTemplates(json::parseObject(QStringLiteral(R"({"template_dir":"/t"})")))), TypeError);
    EXPECT_EQ(test::readFile(file()), before);
    EXPECT_FALSE(settings.hasUnsavedChanges());
    // Other sections still save.
    run(settings.saveUiAndEditor(json::parseObject(QStringLiteral(R"({"seed":"#112233"})"))));
    EXPECT_EQ(json::write(onDisk().at("ui_editor")), QStringLiteral(R"({"seed":"#112233"})"));
    // An "app" record that cannot be read is a damaged file instead (below): its next save
    // would replace what was never read.
}

TEST_F(SettingsServiceTest, SavesIssuedTogetherNeverUndoEachOther) {
    // Forty saves of three sections started without waiting: each reads, changes and
    // writes in one step, so every change is in the file afterwards.
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 40; ++i) {
        json::Object ui;
        ui[QStringLiteral("k%1").arg(i).toStdString()] = i;
        if (i % 3 == 0) saves.push_back(settings.saveApp(AppSettings().copyWith({.lastActiveTabIndex = i})));
        if (i % 3 == 1) saves.push_back(settings.saveTemplates(ui));
        saves.push_back(settings.saveUiAndEditor(std::move(ui)));
    }
    for (auto& save : saves) run(std::move(save));
    const json::Object all = onDisk();
    EXPECT_EQ(all.at("ui_editor").as_object().size(), 40u);
    EXPECT_EQ(all.at("templates").as_object().size(), 13u);
    // Saves run in call order: the last record wins.
    EXPECT_EQ(AppSettings::fromJson(all.at("app").as_object()).lastActiveTabIndex, 39);
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
}

TEST_F(SettingsServiceTest, AFailedWriteIsLoggedAndItsChangeGoesOutWithTheNextSave) {
    run(settings.saveUiAndEditor(json::parseObject(QStringLiteral(R"({"mode":"light"})"))));
    // The temporary sibling cannot be created while a folder stands in its place.
    ASSERT_TRUE(QDir().mkdir(file() + QStringLiteral(".tmp")));
    const qsizetype logged = DiagnosticLog::instance().entries().size();
    EXPECT_THROW(run(settings.saveApp(AppSettings().copyWith({.themeMode = QStringLiteral("dark")}))), IoError);
    EXPECT_THROW(run(settings.saveUiAndEditor(json::parseObject(QStringLiteral(R"({"seed":"#000000"})")))), IoError);
    EXPECT_TRUE(settings.hasUnsavedChanges());
    EXPECT_GT(DiagnosticLog::instance().entries().size(), logged);
    EXPECT_EQ(onDisk().count("app"), 0u);

    ASSERT_TRUE(QDir().rmdir(file() + QStringLiteral(".tmp")));
    run(settings.saveTemplates(json::parseObject(QStringLiteral(R"({"template_dir":"/t"})"))));
    EXPECT_FALSE(settings.hasUnsavedChanges());
    const json::Object all = onDisk();
    EXPECT_EQ(AppSettings::fromJson(all.at("app").as_object()).themeMode, QStringLiteral("dark"));
    EXPECT_EQ(json::write(all.at("ui_editor")), QStringLiteral(R"({"mode":"light","seed":"#000000"})"));
    EXPECT_EQ(json::write(all.at("templates")), QStringLiteral(R"({"template_dir":"/t"})"));
}

TEST_F(SettingsServiceTest, KeysOfAnOlderFileMoveToTheCredentialStoreRightAfterLoading) {
    write(R"({"keep":true,"app":{"themeMode":"dark","ai":{"enabled":true,"apiKey":"sk-old-chat-key",)"
          R"("embeddingApiKey":"emb-old","agentApiToken":"tok-old","model":"m"}}})");
    const AppSettings s = run(settings.loadApp());
    EXPECT_EQ(s.aiApiKey, QStringLiteral("sk-old-chat-key"));
    EXPECT_EQ(s.aiEmbeddingApiKey, QStringLiteral("emb-old"));
    EXPECT_EQ(s.aiAgentApiToken, QStringLiteral("tok-old"));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-old-chat-key"));
    EXPECT_EQ(run(store.read(SettingsService::aiEmbeddingApiKeyEntry())), QStringLiteral("emb-old"));
    EXPECT_EQ(run(store.read(SettingsService::agentApiTokenEntry())), QStringLiteral("tok-old"));

    // The file lost the secrets and nothing else.
    const QByteArray text = test::readFile(file());
    EXPECT_FALSE(text.contains("old")) << text.toStdString();
    EXPECT_EQ(json::write(onDisk()),
              QStringLiteral(R"({"keep":true,"app":{"themeMode":"dark","ai":{"enabled":true,"model":"m"}}})"));

    // A fresh service reads the keys from the store.
    SettingsService again(store);
    EXPECT_EQ(run(again.loadApp()).aiApiKey, QStringLiteral("sk-old-chat-key"));
}

TEST_F(SettingsServiceTest, AKeyWrittenIntoTheFileReplacesTheStoredOne) {
    // The file loses its keys once they are stored: one found there was put in by hand since.
    const struct {
        const char* what;
        QByteArray file;
        const char* loaded;  // the key in use
        const char* stored;  // the store's afterwards
    } cases[] = {
        {"a new key in the file", R"({"app":{"ai":{"apiKey":"sk-edited"}}})", "sk-edited", "sk-edited"},
        {"the stored key in the file", R"({"app":{"ai":{"apiKey":"sk-stored"}}})", "sk-stored", "sk-stored"},
        {"no key in the file", R"({"app":{"ai":{"model":"m"}}})", "sk-stored", "sk-stored"},
        {"an emptied key in the file", R"({"app":{"ai":{"apiKey":""}}})", "sk-stored", "sk-stored"},
        {"a file that does not parse", R"({"app":{"ai":{"apiKey":"sk-edited")", "sk-stored", "sk-stored"},
    };
    for (const auto& c : cases) {
        run(store.write(SettingsService::aiApiKeyEntry(), QStringLiteral("sk-stored")));
        write(c.file);
        SettingsService service(store);
        EXPECT_EQ(run(service.loadApp()).aiApiKey, QString::fromUtf8(c.loaded)) << c.what;
        EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QString::fromUtf8(c.stored)) << c.what;
        if (fileio::entryExists(file())) {
            EXPECT_FALSE(test::readFile(file()).contains("sk-")) << c.what << ": a key stayed in the clear";
        }
        // The next start reads the same key, from the store.
        SettingsService next(store);
        EXPECT_EQ(run(next.loadApp()).aiApiKey, QString::fromUtf8(c.loaded)) << c.what;
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST_F(SettingsServiceTest, AKeyWrittenIntoTheFileWinsOverTheStoredOneWhenSavedBeforeTheDeferredRead) {
    run(store.write(SettingsService::aiApiKeyEntry(), QStringLiteral("sk-stored")));
    write(R"({"app":{"ai":{"apiKey":"sk-edited"}}})");
    const AppSettings early = settings.readAppDeferringSecrets();
    EXPECT_EQ(early.aiApiKey, QStringLiteral("sk-edited"));
    run(settings.saveApp(early.copyWith({.themeMode = QStringLiteral("light")})));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-edited"));
    EXPECT_FALSE(test::readFile(file()).contains("sk-"));
    EXPECT_EQ(run(settings.loadApp()).aiApiKey, QStringLiteral("sk-edited"));
}

TEST_F(SettingsServiceTest, SavingWritesChangedKeysToTheStoreAndNeverToTheFile) {
    AppSettings s = run(settings.loadApp());
    s = s.copyWith({.aiApiKey = QStringLiteral("sk-new"), .aiEmbeddingApiKey = QStringLiteral("emb-new")});
    run(settings.saveApp(s));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-new"));
    EXPECT_FALSE(test::readFile(file()).contains("-new"));

    // Unchanged keys are not written again: an entry changed behind the service's back stays.
    run(store.write(SettingsService::aiApiKeyEntry(), QStringLiteral("outside")));
    run(settings.saveApp(s.copyWith({.themeMode = QStringLiteral("light")})));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("outside"));

    // An emptied key removes its entry.
    run(settings.saveApp(s.copyWith({.aiEmbeddingApiKey = QString()})));
    EXPECT_EQ(run(store.read(SettingsService::aiEmbeddingApiKeyEntry())), std::nullopt);
}

TEST_F(SettingsServiceTest, ASaveBeforeTheDeferredKeysAreReadKeepsTheStoredKeys) {
    run(store.write(SettingsService::aiApiKeyEntry(), QStringLiteral("sk-stored")));
    run(store.write(SettingsService::aiEmbeddingApiKeyEntry(), QStringLiteral("emb-stored")));
    QStringList touched;
    CredentialStore::setAccessHook(
        [&](CredentialStore::Operation, const QString&, const QString& key) { touched << key; });
    const AppSettings early = settings.readAppDeferringSecrets();
    EXPECT_TRUE(touched.isEmpty()) << "the deferring read reached the credential store";
    CredentialStore::setAccessHook({});
    EXPECT_TRUE(early.aiApiKey.isEmpty());

    // A setting changed before the keys are read; the user typed a new embedding key meanwhile.
    run(settings.saveApp(
        early.copyWith({.themeMode = QStringLiteral("dark"), .aiEmbeddingApiKey = QStringLiteral("emb-typed")})));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-stored"));
    EXPECT_EQ(run(store.read(SettingsService::aiEmbeddingApiKeyEntry())), QStringLiteral("emb-typed"));
    EXPECT_FALSE(test::readFile(file()).contains("stored"));

    // Another reader's load meanwhile does not end it: the early record still keeps the key.
    const AppSettings later = run(settings.loadApp());
    EXPECT_EQ(later.aiApiKey, QStringLiteral("sk-stored"));
    EXPECT_EQ(later.themeMode, QStringLiteral("dark"));
    run(settings.saveApp(early.copyWith({.themeMode = QStringLiteral("light")})));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-stored"));

    // Once the early reader has the keys, an emptied key removes its entry again.
    settings.endDeferredSecrets();
    run(settings.saveApp(later.copyWith({.aiApiKey = QString()})));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), std::nullopt);
}

TEST_F(SettingsServiceTest, AnOlderFilesKeySavedBeforeTheDeferredReadMovesToTheStore) {
    write(R"({"app":{"ai":{"apiKey":"sk-old-chat-key"}}})");
    const AppSettings early = settings.readAppDeferringSecrets();
    EXPECT_EQ(early.aiApiKey, QStringLiteral("sk-old-chat-key"));
    run(settings.saveApp(early.copyWith({.themeMode = QStringLiteral("light")})));
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-old-chat-key"));
    EXPECT_FALSE(test::readFile(file()).contains("sk-old"));
}

TEST_F(SettingsServiceTest, WithoutACredentialStoreTheKeyStaysInMemoryAndNeverInTheFile) {
    write(R"({"app":{"ai":{"apiKey":"sk-unmovable"}}})");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.file(QStringLiteral("no-bus")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(SKERROW_TEST_BIN_DIR "/settings_child"),
                {QStringLiteral("load"), dir.path(), store.serviceName()});
    ASSERT_TRUE(child.waitForFinished(-1));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.contains("loaded=sk-unmovable\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("saved\n"));
    // The save went through without the key: no plain-text copy is kept.
    const QByteArray text = test::readFile(file());
    EXPECT_FALSE(text.contains("sk-unmovable")) << text.toStdString();
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), std::nullopt);  // the child never reached it
    EXPECT_EQ(AppSettings::fromJson(onDisk().at("app").as_object()).themeMode, QStringLiteral("dark"));
}

TEST_F(SettingsServiceTest, ASaveLoopKilledAtAnyMomentLeavesAValidFile) {
    std::mt19937 random(12345);
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.start(QStringLiteral(SKERROW_TEST_BIN_DIR "/settings_child"), {QStringLiteral("loop"), dir.path()});
        ASSERT_TRUE(child.waitForReadyRead(30000));
        ASSERT_EQ(child.readLine(), QByteArray("ready\n"));
        QThread::msleep(20 + random() % 80);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(-1));
        if (!QFile::exists(file())) continue;  // killed before its first rename
        const json::Object all = onDisk();
        const AppSettings s = AppSettings::fromJson(all.at("app").as_object());
        EXPECT_EQ(s.openedNotePaths.size(), 2000);
    }
    // The next save clears a temporary file left by a killed write.
    run(settings.saveApp(AppSettings()));
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
    EXPECT_EQ(AppSettings::fromJson(onDisk().at("app").as_object()), AppSettings());
}

// One damaged byte: the file is kept whole under a name of its own before the next save
// writes a new one, and the user is told (in the current language, once).
TEST_F(SettingsServiceTest, ADamagedFileIsKeptAsideBeforeAnythingIsWritten) {
    const QByteArray good = R"({"app":{"themeMode":"dark"},"templates":{"template_dir":"/t"},"vault_registry":{"recents":["/v"]}})";
    QByteArray damaged = good;
    damaged[10] = '\x01';
    write(damaged);
    QStringList told;
    settings.setNoticeHook([&told](const QString& m) { told << m; });
    EXPECT_EQ(run(settings.loadApp()), AppSettings::fromJson({}));
    EXPECT_TRUE(settings.loadTemplates().empty());
    ASSERT_EQ(told.size(), 1);
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("app_settings.json.damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^app_settings\.json\.damaged-\d{8}-\d{6}$)")).match(kept[0]).hasMatch());
    EXPECT_EQ(test::readFile(dir.file(kept[0])), damaged);
    EXPECT_TRUE(told[0].contains(kept[0]));

    run(settings.saveUiAndEditor(json::parseObject(QStringLiteral(R"({"mode":"light"})"))));
    EXPECT_EQ(json::write(onDisk()), QStringLiteral(R"({"ui_editor":{"mode":"light"}})"));
    EXPECT_EQ(test::readFile(dir.file(kept[0])), damaged);

    // Damaged again in the same second: a second copy, the first kept; told in Chinese.
    write("{");
    const ScopedLocalization chinese(QStringLiteral("zh"));
    settings.loadUiAndEditor();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("app_settings.json.damaged-*")}).size(), 2);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("设置文件已损坏"))) << told[1].toStdString();
}

// Damage of every kind: the file is kept byte for byte, reads give the defaults, and the kept
// copy is reported, with the vault folders it still names, until the user acknowledges it;
// no later start reports it again.
TEST_F(SettingsServiceTest, DamagedFilesAreKeptWholeAndReportedUntilAcknowledged) {
    const QByteArray good = R"({"app":{"themeMode":"dark"},"vault_registry":{"lastUsed":"/v/last",)"
                            R"("recents":["/v/last","/v/other"]},"templates":{"template_dir":"/t"}})";
    QByteArray flipped = good;
    flipped[6] ^= 0x20;  // the colon after "app" becomes a control character
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList vaults;  // named by the kept copy, last used first
    };
    const QStringList both{QStringLiteral("/v/last"), QStringLiteral("/v/other")};
    const Case cases[] = {
        {"truncated", good.left(good.indexOf("\"templates\"")), both},
        {"bit flipped", flipped, both},
        {"cut inside the recents", good.left(good.indexOf("/v/other")), {QStringLiteral("/v/last")}},
        {"not an object", "[" + good + "]", both},
        {"app a list", R"({"app":[],"vault_registry":{"lastUsed":"/v/last","recents":["/v/other"]}})", both},
        {"app member of a refused type", R"({"app":{"aiMaxToolRounds":10.0},"vault_registry":{"recents":["/v/other"]}})",
         {QStringLiteral("/v/other")}},
        {"nothing readable", "\x01\x02\xff", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir folder;
        AppPaths::setAppDataDirOverride(folder.path());
        test::writeFile(folder.file(QStringLiteral("app_settings.json")), c.bytes);
        {
            SettingsService start(store);
            EXPECT_EQ(run(start.loadApp()), AppSettings::fromJson({}));
            const QStringList kept = QDir(folder.path()).entryList({QStringLiteral("app_settings.json.damaged-*")});
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(test::readFile(folder.file(kept[0])), c.bytes);
            const std::optional<SettingsService::Damage> damage = start.damageToReport();
            ASSERT_TRUE(damage.has_value());
            EXPECT_EQ(damage->keptPath, folder.file(kept[0]));
            EXPECT_FALSE(damage->earlierStart);
            EXPECT_EQ(damage->vaultPaths, c.vaults);
            // A save writes a new file beside the kept copy, which stays as it was.
            run(start.saveApp(AppSettings().copyWith({.themeMode = QStringLiteral("light")})));
            EXPECT_EQ(test::readFile(folder.file(kept[0])), c.bytes);
            EXPECT_TRUE(start.damageToReport().has_value());
        }
        {
            // Not acknowledged: the next start reports the same copy.
            SettingsService next(store);
            const std::optional<SettingsService::Damage> again = next.damageToReport();
            ASSERT_TRUE(again.has_value());
            EXPECT_TRUE(again->earlierStart);
            EXPECT_EQ(again->vaultPaths, c.vaults);
            run(next.acknowledgeDamage(again->keptPath));
            EXPECT_FALSE(next.damageToReport().has_value());
            EXPECT_EQ(AppSettings::fromJson(json::parseUtf8(test::readFile(folder.file(QStringLiteral("app_settings.json"))))
                                                .as_object()
                                                .at("app")
                                                .as_object())
                          .themeMode,
                      QStringLiteral("light"));
        }
        SettingsService later(store);
        EXPECT_FALSE(later.damageToReport().has_value());
    }
    AppPaths::setAppDataDirOverride(dir.path());
}

// A good file, or none at all, reports nothing and keeps nothing aside.
TEST_F(SettingsServiceTest, AGoodOrMissingFileReportsNoDamage) {
    EXPECT_FALSE(settings.damageToReport().has_value());
    write(R"({"app":{"themeMode":"dark"},"vault_registry":{"lastUsed":"/v"}})");
    EXPECT_FALSE(settings.damageToReport().has_value());
    EXPECT_EQ(run(settings.loadApp()).themeMode, QStringLiteral("dark"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("app_settings.json.damaged-*")}), QStringList());
}

// A kept copy is never written over: damage at a moment whose names are taken gets a free name,
// the copies already there keep their bytes, and the newest is the one reported.
TEST_F(SettingsServiceTest, AKeptCopyIsNeverOverwrittenByALaterDamage) {
    ScopedManualClock clock;
    const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString first = file() + QStringLiteral(".damaged-") + stamp;
    test::writeFile(first, "first damage");
    test::writeFile(first + QStringLiteral("-1"), "second damage");
    write("{\"app\":");
    EXPECT_TRUE(settings.loadUiAndEditor().empty());
    EXPECT_EQ(test::readFile(first), QByteArray("first damage"));
    EXPECT_EQ(test::readFile(first + QStringLiteral("-1")), QByteArray("second damage"));
    EXPECT_EQ(test::readFile(first + QStringLiteral("-2")), QByteArray("{\"app\":"));
    EXPECT_EQ(settings.damageToReport()->keptPath, first + QStringLiteral("-2"));
    // The earlier copies were never acknowledged; a new start reports the newest of them.
    run(settings.acknowledgeDamage(first + QStringLiteral("-2")));
    test::writeFile(first + QStringLiteral("-10"), "later");
    SettingsService next(store);
    EXPECT_EQ(next.damageToReport()->keptPath, first + QStringLiteral("-10"));
}

// A file that exists but cannot be read is never written over: saves fail and wait, reads
// give the defaults, and the user is told (also when the notice path comes later).
TEST_F(SettingsServiceTest, AnUnreadableFileIsNeverWrittenOver) {
    // Opens, but every read fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/clear_refs"), file()));
    EXPECT_TRUE(settings.loadVaultRegistry().empty());
    EXPECT_THROW(run(settings.saveVaultRegistry(json::parseObject(QStringLiteral(R"({"recents":["/v"]})")))), IoError);
    EXPECT_TRUE(settings.hasUnsavedChanges());
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(QFileInfo(file()).symLinkTarget(), QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("app_settings.json.damaged-*")}).isEmpty());
    QStringList told;
    settings.setNoticeHook([&told](const QString& m) { told << m; });
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("The settings file cannot be read"))) << told[0].toStdString();

    // Readable again: the change that waited goes out with the next save.
    QFile::remove(file());
    write(R"({"app":{"themeMode":"dark"}})");
    run(settings.saveTemplates(json::parseObject(QStringLiteral(R"({"template_dir":"/t"})"))));
    EXPECT_FALSE(settings.hasUnsavedChanges());
    EXPECT_EQ(json::write(onDisk()),
              QStringLiteral(R"({"app":{"themeMode":"dark"},"templates":{"template_dir":"/t"},"vault_registry":{"recents":["/v"]}})"));
}
