// The Agent API group's AI client rows offscreen, HOME a fresh folder per test: the server,
// consent and token guards; the entry written into the client's file with the dialog that tells
// it; the config-file error with the file unchanged; and the skill prompts on the clipboard.

#include "config/s.h"
#include "core/ai/agent_api/ai_client_config.h"
#include "quiet_dialogs.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/json.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/ai_data_flow_consent_dialog.h"
#include "widgets/dialogs/settings_dialog/agent_api_group.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include "gtest_qtry.h"

using namespace skerrow;
using namespace skerrow::ai_settings;

namespace {

struct RecordingDialogs : test::QuietDialogs {
    QList<Notice> notices;
    QCoro::Task<void> inform(QWidget*, Notice notice) override {
        notices << notice;
        co_return;
    }
};

class AiClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("HOME")) oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        DialogService::install(&dialogs);
        window.resize(900, 900);
        window.show();
        settings = AppSettings().copyWith({.aiEnabled = true,
                                           .aiAgentApiEnabled = true,
                                           .aiAgentApiPort = 9730,
                                           .aiAgentApiToken = QStringLiteral("tok-0123456789abcdef-secret"),
                                           .aiAgentApiConsentGiven = true});
    }
    void TearDown() override {
        if (overlay) delete overlay.data();
        DialogService::install(nullptr);
        if (oldHome)
            qputenv("HOME", *oldHome);
        else
            qunsetenv("HOME");
    }
    SettingsDialog* open() {
        SettingsDialog::Inputs in;
        in.current = [this] { return settings; };
        in.apply = [this](const AppSettingsPatch& p) { settings = settings.copyWith(p); };
        in.snack = [this](const QString& text, bool warning) { snacks << qMakePair(text, warning); };
        in.initialSection = QStringLiteral("aiSettings");
        overlay = SettingsDialog::show(&window, std::move(in));
        settle();
        return qobject_cast<SettingsDialog*>(overlay->panel());
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    template <typename W>
    W* byId(const QString& id) const {
        for (W* w : window.findChildren<W*>(id))
            if (!w->property("dying").toBool()) return w;
        return nullptr;
    }
    // Chooses a client in the menu, as a click on its entry does, and waits for its dialog.
    void connect(const QString& client) {
        auto* menu = byId<QMenu>(QStringLiteral("aiClientMenuList"));
        ASSERT_TRUE(menu);
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == client) entry = a;
        ASSERT_TRUE(entry) << client.toStdString();
        const qsizetype before = dialogs.notices.size();
        entry->trigger();
        QTRY_VERIFY(dialogs.notices.size() > before);
    }
    QString claudePath() const { return home.filePath(QStringLiteral(".claude.json")); }
    QString cursorPath() const { return home.filePath(QStringLiteral(".cursor/mcp.json")); }

    ScopedLocalization en{QStringLiteral("en")};
    QTemporaryDir home;
    std::optional<QByteArray> oldHome;
    RecordingDialogs dialogs;
    QWidget window;
    QPointer<ModalOverlay> overlay;
    AppSettings settings;
    QList<QPair<QString, bool>> snacks;
};

TEST_F(AiClientsTest, TheMenuWritesEachClientsEntryWithoutTheTokenAndSaysWhereTheBridgeIs) {
    test::writeFile(claudePath(), "{\"mcpServers\": {\"other\": {\"command\": \"o\", \"env\": {\"K\": \"v\"}}}}");
    ::chmod(QFile::encodeName(claudePath()).constData(), 0600);
    open();
    auto* button = byId<QToolButton>(QStringLiteral("aiClientMenu"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Connect to AI Clients"));
    connect(QStringLiteral("Claude Code"));
    connect(QStringLiteral("Cursor"));
    ASSERT_EQ(dialogs.notices.size(), 2);
    EXPECT_EQ(dialogs.notices[0].title, QStringLiteral("Claude Code configured"));
    EXPECT_EQ(dialogs.notices[1].title, QStringLiteral("Cursor configured"));
    for (const QString& path : {claudePath(), cursorPath()}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = test::readFile(path);
        EXPECT_FALSE(bytes.contains("tok-0123456789abcdef")) << bytes.constData();
        const json::Object root = json::parseObject(QString::fromUtf8(bytes));
        const json::Object& servers = json::asObject(root.at("mcpServers"), "mcpServers");
        const json::Object& entry = json::asObject(servers.at("skerrow"), "skerrow");
        const json::Object& env = json::asObject(entry.at("env"), "env");
        EXPECT_EQ(json::getString(env, "SKERROW_HTTP_URL"), QStringLiteral("http://127.0.0.1:9730/api/v1/mcp"));
        EXPECT_EQ(json::getString(env, "SKERROW_USE_KEYCHAIN"), QStringLiteral("1"));
        EXPECT_FALSE(env.contains("SKERROW_SECURE_STORE_PATH"));
    }
    EXPECT_TRUE(json::asObject(json::parseObject(QString::fromUtf8(test::readFile(claudePath()))).at("mcpServers"),
                               "mcpServers")
                    .contains("other"));
    // No install hint naming a package anyone could publish: the bridge beside the program, or
    // the search path.
    const AiClientTargets targets = AiClientTargets::detect(QCoreApplication::applicationDirPath());
    const QString text = dialogs.notices[0].text;
    EXPECT_FALSE(text.contains(QStringLiteral("npm"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Restart the app to connect Skerrow.")));
    EXPECT_TRUE(text.contains(targets.bridgeFound ? targets.bridge : QStringLiteral("PATH"))) << text.toStdString();
    const QString command = json::getString(
        json::asObject(json::asObject(json::parseObject(QString::fromUtf8(test::readFile(cursorPath()))).at("mcpServers"),
                                      "mcpServers")
                           .at("skerrow"),
                       "skerrow"),
        "command");
    EXPECT_EQ(command, targets.bridge);
}

TEST_F(AiClientsTest, TheGuardsStopBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        AppSettingsPatch patch;
        QString said;  // empty: no dialog at all
    };
    const std::vector<Case> cases{
        {"token missing", {.aiAgentApiToken = QString()}, "Please generate an API token first (click Regenerate)."},
        {"server off", {.aiAgentApiEnabled = false}, "Please enable the Agent API server first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppSettings kept = settings;
        settings = settings.copyWith(c.patch);
        SettingsDialog* d = open();
        dialogs.notices.clear();
        auto connecting = connectToAiClient(QPointer<SettingsDialog>(d), QStringLiteral("Cursor"), cursorPath());
        QTRY_COMPARE(dialogs.notices.size(), 1);
        EXPECT_EQ(dialogs.notices[0].title, QStringLiteral("Cursor"));
        EXPECT_EQ(dialogs.notices[0].text, c.said);
        EXPECT_FALSE(QFileInfo::exists(cursorPath()));
        delete overlay.data();
        settings = kept;
    }
}

TEST_F(AiClientsTest, ConsentIsAskedFirstAndCancelWritesNothingAndSaysNothing) {
    settings.aiAgentApiConsentGiven = false;
    SettingsDialog* d = open();
    auto cancelled = connectToAiClient(QPointer<SettingsDialog>(d), QStringLiteral("Claude Code"), claudePath());
    AiDataFlowConsentDialog* consent = nullptr;
    QTRY_VERIFY((consent = window.findChild<AiDataFlowConsentDialog*>()) != nullptr);
    consent->findChild<QPushButton*>(QStringLiteral("consentCancel"))->click();
    QTRY_VERIFY(window.findChild<AiDataFlowConsentDialog*>() == nullptr);
    settle();
    EXPECT_TRUE(dialogs.notices.isEmpty());
    EXPECT_FALSE(settings.aiAgentApiConsentGiven);
    EXPECT_FALSE(QFileInfo::exists(claudePath()));

    auto accepted = connectToAiClient(QPointer<SettingsDialog>(d), QStringLiteral("Claude Code"), claudePath());
    QTRY_VERIFY((consent = window.findChild<AiDataFlowConsentDialog*>()) != nullptr);
    consent->findChild<QCheckBox*>(QStringLiteral("consentUnderstood"))->click();
    consent->findChild<QPushButton*>(QStringLiteral("consentEnable"))->click();
    QTRY_COMPARE(dialogs.notices.size(), 1);
    EXPECT_TRUE(settings.aiAgentApiConsentGiven);
    EXPECT_TRUE(QFileInfo::exists(claudePath()));
}

TEST_F(AiClientsTest, AFileThatIsNotAnObjectIsLeftAsItWasAndTheDialogSaysWhy) {
    test::writeFile(claudePath(), "[\"not\", \"an object\"]");
    open();
    connect(QStringLiteral("Claude Code"));
    EXPECT_EQ(dialogs.notices.last().title, QStringLiteral("Claude Code"));
    EXPECT_TRUE(dialogs.notices.last().text.startsWith(QStringLiteral("Failed to update config file: ")))
        << dialogs.notices.last().text.toStdString();
    EXPECT_EQ(test::readFile(claudePath()), QByteArray("[\"not\", \"an object\"]"));
}

TEST_F(AiClientsTest, WithoutAnyHomeNothingIsWrittenAtTheRoot) {
    qunsetenv("HOME");
    SettingsDialog* d = open();
    // The account's home stands in for HOME; an empty path (no home at all) is refused.
    auto connecting = connectToAiClient(QPointer<SettingsDialog>(d), QStringLiteral("Cursor"), QString());
    QTRY_COMPARE(dialogs.notices.size(), 1);
    EXPECT_TRUE(dialogs.notices[0].text.startsWith(QStringLiteral("Failed to update config file: ")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.cursor/mcp.json")));
}

TEST_F(AiClientsTest, TheSkillButtonsCopyTheCompiledInTextInTheInterfacesLanguage) {
    // A planted file in the working folder is not what gets copied.
    QTemporaryDir cwd;
    const QString old = QDir::currentPath();
    test::writeFile(cwd.filePath(QStringLiteral("assets/skills/generate-fern-vault-en.txt")), "planted prompt");
    QDir::setCurrent(cwd.path());
    struct Case {
        const char* locale;
        const char* button;
        QString asset;
        QString message;
    };
    const std::vector<Case> cases{
        {"en", "aiSkillVaultGenerator", "assets/skills/generate-fern-vault-en.txt",
         "Vault Generator skill copied! Paste it into your AI assistant to generate knowledge bases via the Agent API."},
        {"en", "aiSkillDirectImport", "assets/skills/import-file-direct-en.txt",
         "Direct Import skill copied! Paste it into your AI assistant to import files via the Agent API."},
        {"zh", "aiSkillVaultGenerator", "assets/skills/generate-fern-vault-zh.txt",
         "知识库生成技能已复制！粘贴到你的 AI 助手中，即可通过 Agent API 生成知识库。"},
        {"zh", "aiSkillDirectImport", "assets/skills/import-file-direct-zh.txt",
         "文件直导技能已复制！粘贴到你的 AI 助手中，即可通过 Agent API 导入文件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.button);
        ScopedLocalization language{QString::fromLatin1(c.locale)};
        open();
        snacks.clear();
        QGuiApplication::clipboard()->clear();
        auto* b = byId<QPushButton>(QString::fromLatin1(c.button));
        ASSERT_TRUE(b);
        b->click();
        QTRY_COMPARE(snacks.size(), 1);
        EXPECT_EQ(snacks[0], qMakePair(c.message, false));
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied, skillText(c.asset));
        EXPECT_NE(copied, QStringLiteral("planted prompt"));
        EXPECT_TRUE(copied.contains(QStringLiteral("/api/v1/")));
        EXPECT_TRUE(copied.contains(QStringLiteral("create_notes_batch")));
        delete overlay.data();
    }
    QDir::setCurrent(old);
}

TEST_F(AiClientsTest, AMissingSkillIsLoggedAndShownOnTheWarningColour) {
    SettingsDialog* d = open();
    auto copying = copySkillToClipboard(QPointer<SettingsDialog>(d), QStringLiteral("assets/skills/none.txt"),
                                        QStringLiteral("never"));
    QTRY_COMPARE(snacks.size(), 1);
    EXPECT_EQ(snacks[0], qMakePair(QStringLiteral("Failed to load skill file: assets/skills/none.txt"), true));
}

TEST_F(AiClientsTest, TheMenuOpensByEnterAndDown) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down}) {
        SCOPED_TRACE(int(key));
        open();
        auto* button = byId<QToolButton>(QStringLiteral("aiClientMenu"));
        ASSERT_TRUE(button);
        QMenu* menu = button->menu();
        ASSERT_TRUE(menu);
        QStringList entries;
        for (QAction* a : menu->actions()) entries << a->text();
        EXPECT_EQ(entries, (QStringList{QStringLiteral("Claude Code"), QStringLiteral("Cursor")}));
        int shown = 0;
        // The menu runs its own loop: it is closed from inside it, once it shows.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&shown, menu] {
            ++shown;
            QTimer::singleShot(0, menu, [menu] { menu->hide(); });
        });
        button->setFocus();
        QTest::keyClick(button, key);
        settle();
        EXPECT_EQ(shown, 1);
        delete overlay.data();
        settle();
    }
}

}  // namespace
