// The settings' AI section against the real AI service and a loopback stand-in of the local
// model server: the groups shown, the fields each control stores, the re-application of the
// settings to the service, the embedding test and model listing on the test clock.

#include "ai_settings_dialog_fixture.h"
#include "ai_standin.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/ai/ai_service.h"
#include "main/ai_settings_link.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/wait_for.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/ai_section.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "widgets/url_input_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace skerrow;
using namespace skerrow::ai_settings;
using skerrow::test::AiStandIn;
using Section = SettingsDialog::Section;

namespace {

// A loopback address where nothing answers.
QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

class AiSectionTest : public test::AiSettingsDialogTest {
protected:
    static QStringList entries(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    // Chooses "Ollama (Local)" as the embedding provider at the address given.
    void separateOllamaAt(SettingsDialog* d, const QString& url) {
        choose(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider")), QStringLiteral("Ollama (Local)"));
        UrlInputField* field = byId<UrlInputField>(d, QStringLiteral("emb_url_ollama"));
        ASSERT_TRUE(field);
        field->lineEdit()->setText(url);
        settle();
    }
    // Runs the pause before the service is asked, then waits for the answer to land.
    static bool answered(ManualClock& clock, const std::function<bool()>& done) {
        clock.advance(kAskDelayMs);
        return AiStandIn::waitFor(done);
    }
};

TEST_F(AiSectionTest, OffShowsTheSwitchAloneAndOnShowsTheGroupsAndReappliesTheService) {
    owner.settings.aiEnabled = false;
    SettingsDialog* d = open();
    ASSERT_EQ(d->currentSection(), Section::aiSettings);
    EXPECT_EQ(d->currentSectionLabel(), QStringLiteral("AI Assistant"));
    EXPECT_FALSE(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider")));
    EXPECT_FALSE(named<QCheckBox>(d, QStringLiteral("AI Tool Calling")));
    QCheckBox* enable = named<QCheckBox>(d, QStringLiteral("Enable AI Assistant"));
    ASSERT_TRUE(enable);
    enable->click();
    settle();
    EXPECT_TRUE(owner.settings.aiEnabled);
    // The service runs the configuration start-up builds: on, with the local chat provider.
    EXPECT_TRUE(AiService::instance().config().enabled);
    EXPECT_TRUE(AiService::instance().isConfigured());
    EXPECT_TRUE(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider")));
    EXPECT_TRUE(named<QCheckBox>(d, QStringLiteral("AI Tool Calling")));
    named<QCheckBox>(d, QStringLiteral("Enable AI Assistant"))->click();
    settle();
    EXPECT_FALSE(AiService::instance().isConfigured());
}

TEST_F(AiSectionTest, ChoosingAnEmbeddingProviderStoresItsDefaultsAndShowsItsRows) {
    struct Case {
        QString label;
        QString stored;
        QString url;
        bool keyField;
        bool testRow;
    };
    const QList<Case> cases{
        {QStringLiteral("Ollama (Local)"), QStringLiteral("ollama"),
         AiConfig::defaultUrlForPreset(QStringLiteral("ollama")), false, true},
        {QStringLiteral("OpenAI"), QStringLiteral("openai"), AiConfig::defaultUrlForPreset(QStringLiteral("openai")),
         true, true},
        {QStringLiteral("DeepSeek"), QStringLiteral("deepseek"),
         AiConfig::defaultUrlForPreset(QStringLiteral("deepseek")), true, true},
        {QStringLiteral("Custom (OpenAI Compatible)"), QStringLiteral("custom"), QString(), true, true},
        {QStringLiteral("Same as Chat AI"), QString(), QString(), false, false},
    };
    owner.settings.aiEmbeddingApiKey = QStringLiteral("sk-old");
    owner.settings.aiEmbeddingModel = QStringLiteral("bge-m3");
    SettingsDialog* d = open();
    for (const Case& c : cases) {
        d->ai().embeddingTestResult = QStringLiteral("ok");
        choose(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider")), c.label);
        const std::string at = c.label.toStdString();
        EXPECT_EQ(owner.settings.aiEmbeddingProviderType, c.stored) << at;
        EXPECT_EQ(owner.settings.aiEmbeddingBaseUrl, c.url) << at;
        EXPECT_TRUE(owner.settings.aiEmbeddingApiKey.isEmpty()) << at;
        EXPECT_EQ(owner.settings.aiEmbeddingModel, QStringLiteral("bge-m3")) << at;  // the model stays
        EXPECT_FALSE(d->ai().embeddingTestResult) << at;
        EXPECT_EQ(AiService::instance().config().embeddingProviderType, c.stored) << at;
        // The embedding group's own address field (the chat group above has one too).
        bool embeddingUrl = false;
        for (UrlInputField* f : d->content()->findChildren<UrlInputField*>())
            embeddingUrl = embeddingUrl || (f->objectName().startsWith(QLatin1String("emb_url_")) && !f->property("dying").toBool());
        EXPECT_EQ(embeddingUrl, !c.stored.isEmpty()) << at;
        EXPECT_EQ(bool(named<QLineEdit>(d, QStringLiteral("API Key"))), c.keyField) << at;
        EXPECT_EQ(bool(named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))), c.testRow) << at;
        owner.settings.aiEmbeddingApiKey = QStringLiteral("sk-old");
    }
}

TEST_F(AiSectionTest, TypedKeyAndModelAreStoredTrimmedAndReachTheService) {
    owner.settings.aiEmbeddingProviderType = QStringLiteral("openai");
    SettingsDialog* d = open();
    QLineEdit* key = named<QLineEdit>(d, QStringLiteral("API Key"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    key->setText(QStringLiteral("  sk-typed  "));
    emit key->textEdited(key->text());
    settle();
    EXPECT_EQ(owner.settings.aiEmbeddingApiKey, QStringLiteral("sk-typed"));
    EXPECT_EQ(AiService::instance().config().embeddingApiKey, QStringLiteral("sk-typed"));
    // The field being typed in stays (no redraw under the cursor).
    EXPECT_EQ(named<QLineEdit>(d, QStringLiteral("API Key")), key);
    QLineEdit* model = byId<QLineEdit>(d, QStringLiteral("aiEmbeddingModelField"));
    ASSERT_TRUE(model);
    model->setText(QStringLiteral(" nomic-embed-text "));
    emit model->textEdited(model->text());
    settle();
    EXPECT_EQ(owner.settings.aiEmbeddingModel, QStringLiteral("nomic-embed-text"));
    EXPECT_EQ(AiService::instance().config().embeddingModel, QStringLiteral("nomic-embed-text"));
}

TEST_F(AiSectionTest, ModelRowFormFollowsTheProviderAndTheList) {
    const QList<AiModelInfo> list{{QStringLiteral("llama3.2"), QStringLiteral("llama3.2"), {}, {}},
                                  {QStringLiteral("bge-m3"), QStringLiteral("bge-m3"), {}, {}}};
    struct Case {
        QString name;
        QString chatProvider;
        QString embeddingProvider;
        QList<AiModelInfo> chatModels;
        QString shown;  // the object name of the control shown
    };
    const QList<Case> cases{
        {QStringLiteral("anthropic, same"),
         QStringLiteral("anthropic"),
         QString(),
         {},
         QStringLiteral("aiEmbeddingModelNone")},
        {QStringLiteral("anthropic, separate"),
         QStringLiteral("anthropic"),
         QStringLiteral("ollama"),
         {},
         QStringLiteral("aiEmbeddingModelField")},
        {QStringLiteral("same, no chat list"),
         QStringLiteral("ollama"),
         QString(),
         {},
         QStringLiteral("aiEmbeddingModelField")},
        {QStringLiteral("same, a chat list"), QStringLiteral("ollama"), QString(), list,
         QStringLiteral("aiEmbeddingModel")},
    };
    const QStringList controls{QStringLiteral("aiEmbeddingModelNone"), QStringLiteral("aiEmbeddingModelField"),
                               QStringLiteral("aiEmbeddingModel")};
    for (const Case& c : cases) {
        owner.settings.aiProviderType = c.chatProvider;
        owner.settings.aiEmbeddingProviderType = c.embeddingProvider;
        SettingsDialog* d = open();
        d->ai().chatModels = c.chatModels;
        d->rebuild();
        for (const QString& name : controls) {
            const bool present = byId<QWidget>(d, name) != nullptr;
            EXPECT_EQ(present, name == c.shown) << c.name.toStdString() << ": " << name.toStdString();
        }
        // A separate provider with no list offers its refresh beside the typed field.
        if (c.shown == QLatin1String("aiEmbeddingModelField")) {
            EXPECT_EQ(bool(byId<QToolButton>(d, QStringLiteral("aiEmbeddingRefresh"))), !c.embeddingProvider.isEmpty())
                << c.name.toStdString();
        }
        delete overlay.data();
    }
}

TEST_F(AiSectionTest, ManualInputAndSelectFromListSwitchTheChatListForm) {
    owner.settings.aiEmbeddingModel = QStringLiteral("not-listed");
    SettingsDialog* d = open();
    d->ai().chatModels = {{QStringLiteral("llama3.2"), QStringLiteral("Llama 3.2"), {}, {}},
                          {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-chat"), {}, {}}};
    d->rebuild();
    QComboBox* combo = byId<QComboBox>(d, QStringLiteral("aiEmbeddingModel"));
    ASSERT_TRUE(combo);
    // No likely embedding model: the entries plainly, by display name; the stored one is not
    // listed, so no model is selected (a prompt shows) and nothing stored changes.
    EXPECT_EQ(entries(combo), (QStringList{QStringLiteral("Choose a model"), QStringLiteral("Llama 3.2"),
                                           QStringLiteral("deepseek-chat")}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Choose a model"));
    EXPECT_FALSE(qobject_cast<QStandardItemModel*>(combo->model())->item(0)->isEnabled());
    emit combo->activated(0);
    settle();
    EXPECT_EQ(owner.applied, 0);
    EXPECT_EQ(owner.settings.aiEmbeddingModel, QStringLiteral("not-listed"));
    named<QToolButton>(d, QStringLiteral("Manual input"))->click();
    settle();
    ASSERT_TRUE(byId<QLineEdit>(d, QStringLiteral("aiEmbeddingModelField")));
    EXPECT_EQ(byId<QLineEdit>(d, QStringLiteral("aiEmbeddingModelField"))->text(), QStringLiteral("not-listed"));
    named<QToolButton>(d, QStringLiteral("Select from list"))->click();
    settle();
    ASSERT_TRUE(byId<QComboBox>(d, QStringLiteral("aiEmbeddingModel")));
    choose(byId<QComboBox>(d, QStringLiteral("aiEmbeddingModel")), QStringLiteral("Llama 3.2"));
    EXPECT_EQ(owner.settings.aiEmbeddingModel, QStringLiteral("llama3.2"));
}

TEST(AiSectionModels, LikelyEmbeddingModels) {
    const QList<std::pair<QString, bool>> cases{
        {QStringLiteral("bge-m3"), true},
        {QStringLiteral("nomic-embed-text"), true},
        {QStringLiteral("All-MiniLM-L6"), true},
        {QStringLiteral("text-EMBEDDING-3-small"), true},
        {QStringLiteral("multilingual-e5-large"), true},
        {QStringLiteral("mxbai-embed-large"), true},
        {QStringLiteral("gpt-4o-mini"), false},
        {QStringLiteral("llama3.2"), false},
        {QStringLiteral("e5"), false},
        {QStringLiteral("deepseek-chat"), false},
    };
    for (const auto& [id, likely] : cases) EXPECT_EQ(isLikelyEmbeddingModel(id), likely) << id.toStdString();
}

TEST(AiSectionModels, EntriesGroupLikelyModelsFirstUnderHeadings) {
    const ScopedLocalization en{QStringLiteral("en")};
    auto model = [](const char* id) { return AiModelInfo{QString::fromLatin1(id), QString::fromLatin1(id), {}, {}}; };
    auto texts = [](const QList<ModelEntry>& es) {
        QStringList out;
        for (const ModelEntry& e : es)
            out << e.text + (e.heading ? QStringLiteral(" [h]") : e.muted ? QStringLiteral(" [grey]") : QString());
        return out;
    };
    EXPECT_EQ(texts(embeddingModelEntries({model("bge-m3"), model("llama3.2"), model("nomic-embed-text")})),
              (QStringList{QStringLiteral("— Embedding Models — [h]"), QStringLiteral("bge-m3"),
                           QStringLiteral("nomic-embed-text"), QStringLiteral("— Other Models — [h]"),
                           QStringLiteral("llama3.2 [grey]")}));
    EXPECT_EQ(texts(embeddingModelEntries({model("llama3.2"), model("deepseek-chat")})),
              (QStringList{QStringLiteral("llama3.2"), QStringLiteral("deepseek-chat")}));
    EXPECT_EQ(texts(embeddingModelEntries({model("bge-m3")})),
              (QStringList{QStringLiteral("— Embedding Models — [h]"), QStringLiteral("bge-m3")}));
    // The headings stand for values no model id can take.
    for (const ModelEntry& e : embeddingModelEntries({model("bge-m3"), model("llama3.2")}))
        if (e.heading) {
            EXPECT_TRUE(e.value.startsWith(QChar(0))) << e.text.toStdString();
        }
}

TEST_F(AiSectionTest, TestAgainstTheStandInShowsTheCheckAndListsItsModelsGrouped) {
    AiStandIn standIn;
    ScopedManualClock clock;
    SettingsDialog* d = open();
    separateOllamaAt(d, standIn.url());
    EXPECT_EQ(owner.settings.aiEmbeddingBaseUrl, standIn.url());
    EXPECT_EQ(AiService::instance().config().embeddingBaseUrl, standIn.url());
    named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->click();
    settle();
    // Running: the button is disabled and nothing is asked before the pause.
    EXPECT_FALSE(named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->isEnabled());
    EXPECT_EQ(standIn.count(), 0);
    ASSERT_TRUE(answered(*clock, [&] { return d->ai().embeddingTestResult.has_value(); }));
    EXPECT_EQ(*d->ai().embeddingTestResult, QStringLiteral("ok"));
    QLabel* result = byId<QLabel>(d, QStringLiteral("aiEmbeddingTestResult"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text(), QStringLiteral("✓ Connection succeeded"));
    EXPECT_TRUE(named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->isEnabled());
    // A passed test lists the models it was answered with: one request for the test and the list,
    // none more once every pause has run.
    EXPECT_FALSE(d->ai().embeddingModelsLoading);
    clock->advance(kAskDelayMs);
    settle();
    EXPECT_FALSE(d->ai().embeddingModelsLoading);
    EXPECT_EQ(standIn.count(), 1);
    QComboBox* combo = byId<QComboBox>(d, QStringLiteral("aiEmbeddingModel"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(entries(combo), (QStringList{QStringLiteral("Choose a model"), QStringLiteral("— Embedding Models —"),
                                           QStringLiteral("stand-in-embed"), QStringLiteral("— Other Models —"),
                                           QStringLiteral("stand-in")}));
    auto* items = qobject_cast<QStandardItemModel*>(combo->model());
    ASSERT_TRUE(items);
    EXPECT_FALSE(items->item(1)->isEnabled());
    EXPECT_TRUE(items->item(2)->isEnabled());
    choose(combo, QStringLiteral("stand-in-embed"));
    EXPECT_EQ(owner.settings.aiEmbeddingModel, QStringLiteral("stand-in-embed"));
    EXPECT_EQ(AiService::instance().config().embeddingModel, QStringLiteral("stand-in-embed"));
    // The stored model is selected now (no prompt), and a heading is no choice.
    const int before = owner.applied;
    combo = byId<QComboBox>(d, QStringLiteral("aiEmbeddingModel"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("stand-in-embed"));
    EXPECT_EQ(combo->count(), 4);
    emit combo->activated(0);
    settle();
    EXPECT_EQ(owner.applied, before);
    EXPECT_EQ(owner.settings.aiEmbeddingModel, QStringLiteral("stand-in-embed"));
}

TEST_F(AiSectionTest, FailedTestSaysSoAndListsNothing) {
    ScopedManualClock clock;
    SettingsDialog* d = open();
    separateOllamaAt(d, closedAddress());
    named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->click();
    settle();
    ASSERT_TRUE(answered(*clock, [&] { return d->ai().embeddingTestResult.has_value(); }));
    EXPECT_EQ(*d->ai().embeddingTestResult, QStringLiteral("Connection failed"));
    QLabel* result = byId<QLabel>(d, QStringLiteral("aiEmbeddingTestResult"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->accessibleName(), QStringLiteral("Connection failed"));
    EXPECT_FALSE(d->ai().embeddingModelsLoading);
    EXPECT_EQ(clock->pendingTimers(), 0);  // no listing waits
    EXPECT_TRUE(byId<QLineEdit>(d, QStringLiteral("aiEmbeddingModelField")));
}

TEST_F(AiSectionTest, AClosedDialogTakesNoAnswerAndAsksNothing) {
    AiStandIn standIn;
    ScopedManualClock clock;
    SettingsDialog* d = open();
    separateOllamaAt(d, standIn.url());
    named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->click();
    settle();
    delete overlay.data();
    settle();
    clock->advance(kAskDelayMs);
    settle();
    EXPECT_EQ(standIn.count(), 0);
}

TEST_F(AiSectionTest, AnswerAboutTheProviderBeforeIsDropped) {
    AiStandIn standIn;
    ScopedManualClock clock;
    SettingsDialog* d = open();
    separateOllamaAt(d, standIn.url());
    named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->click();
    settle();
    choose(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider")), QStringLiteral("Custom (OpenAI Compatible)"));
    ASSERT_TRUE(answered(*clock, [&] { return !d->ai().embeddingTesting; }));
    EXPECT_FALSE(d->ai().embeddingTestResult);
    EXPECT_FALSE(d->ai().embeddingModelsLoading);
    EXPECT_TRUE(named<QPushButton>(d, QStringLiteral("Test Embedding Connection"))->isEnabled());
}

TEST_F(AiSectionTest, FeatureDefaultsAndTheirFields) {
    SettingsDialog* d = open();
    const QList<std::pair<QString, bool>> switches{
        {QStringLiteral("Writing Suggestions"), true},
        {QStringLiteral("Suggest tags for new notes"), true},
        {QStringLiteral("Knowledge-Enhanced Writing"), false},
        {QStringLiteral("Enable Vision (Image Reading)"), false},
        {QStringLiteral("AI Tool Calling"), false},
    };
    for (const auto& [name, on] : switches) {
        QCheckBox* box = named<QCheckBox>(d, name);
        ASSERT_TRUE(box) << name.toStdString();
        EXPECT_EQ(box->isChecked(), on) << name.toStdString();
    }
    EXPECT_FALSE(byId<QComboBox>(d, QStringLiteral("aiMaxToolRounds")));
    QComboBox* limit = byId<QComboBox>(d, QStringLiteral("aiContextCharLimit"));
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->currentText(), QStringLiteral("8K"));
    EXPECT_EQ(entries(limit), (QStringList{"2K", "4K", "8K", "16K", "32K", "64K"}));
    choose(limit, QStringLiteral("64K"));
    EXPECT_EQ(owner.settings.aiContextCharLimit, 64000);

    named<QCheckBox>(d, QStringLiteral("AI Tool Calling"))->click();
    settle();
    EXPECT_TRUE(owner.settings.aiToolCallingEnabled);
    QComboBox* rounds = byId<QComboBox>(d, QStringLiteral("aiMaxToolRounds"));
    ASSERT_TRUE(rounds);
    EXPECT_EQ(rounds->currentText(), QStringLiteral("10"));
    choose(rounds, QStringLiteral("25"));
    EXPECT_EQ(owner.settings.aiMaxToolRounds, 25);
    // Off hides the row and keeps the number; on shows it again.
    named<QCheckBox>(d, QStringLiteral("AI Tool Calling"))->click();
    settle();
    EXPECT_FALSE(byId<QComboBox>(d, QStringLiteral("aiMaxToolRounds")));
    EXPECT_EQ(owner.settings.aiMaxToolRounds, 25);
    named<QCheckBox>(d, QStringLiteral("AI Tool Calling"))->click();
    settle();
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiMaxToolRounds"))->currentText(), QStringLiteral("25"));
}

TEST_F(AiSectionTest, VisionReappliesTheServiceAtOnce) {
    SettingsDialog* d = open();
    ASSERT_FALSE(AiService::instance().config().forceVision);
    named<QCheckBox>(d, QStringLiteral("Enable Vision (Image Reading)"))->click();
    settle();
    EXPECT_TRUE(owner.settings.aiVisionEnabled);
    EXPECT_TRUE(AiService::instance().config().forceVision);
    named<QCheckBox>(d, QStringLiteral("Enable Vision (Image Reading)"))->click();
    settle();
    EXPECT_FALSE(owner.settings.aiVisionEnabled);
    EXPECT_FALSE(AiService::instance().config().forceVision);
}

TEST_F(AiSectionTest, StoredValuesNoChoiceHasAreShownAsThemselves) {
    owner.settings.aiToolCallingEnabled = true;
    owner.settings.aiMaxToolRounds = 12;
    owner.settings.aiContextCharLimit = 5000;
    owner.settings.aiEmbeddingProviderType = QStringLiteral("mystery");
    SettingsDialog* d = open();
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiMaxToolRounds"))->currentText(), QStringLiteral("12"));
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiContextCharLimit"))->currentText(), QStringLiteral("5000"));
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider"))->currentText(), QStringLiteral("mystery"));
    // A separate provider of its own kind: address, key and test rows.
    EXPECT_TRUE(named<QLineEdit>(d, QStringLiteral("API Key")));
    EXPECT_EQ(owner.applied, 0);
}

TEST_F(AiSectionTest, PrivacyNoteFollowsTheChatProvider) {
    for (const auto& [provider, start] :
         QList<std::pair<QString, QString>>{{QStringLiteral("ollama"), QStringLiteral("Ollama runs locally")},
                                            {QStringLiteral("openai"), QStringLiteral("Note content will be sent")}}) {
        owner.settings.aiProviderType = provider;
        SettingsDialog* d = open();
        QLabel* note = byId<QLabel>(d, QStringLiteral("aiPrivacyNote"));
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->accessibleName().startsWith(start)) << provider.toStdString();
        delete overlay.data();
    }
}

TEST_F(AiSectionTest, ChineseNames) {
    const ScopedLocalization zh{QStringLiteral("zh")};
    owner.settings.aiToolCallingEnabled = true;
    owner.settings.aiEmbeddingProviderType = QStringLiteral("ollama");
    SettingsDialog* d = open();
    EXPECT_EQ(d->currentSectionLabel(), QStringLiteral("AI 助手"));
    for (const char* name : {"启用 AI 助手", "AI 工具调用", "写作建议", "启用视觉识别（图片读取）"})
        EXPECT_TRUE(named<QCheckBox>(d, QString::fromUtf8(name))) << name;
    EXPECT_TRUE(named<QPushButton>(d, QStringLiteral("测试嵌入连接")));
    EXPECT_TRUE(named<QComboBox>(d, QStringLiteral("最大工具调用轮次")));
    EXPECT_TRUE(named<QLineEdit>(d, QStringLiteral("服务地址")));
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiEmbeddingProvider"))->currentText(),
              QStringLiteral("Ollama (本地)"));
}

// A switch far down the section, pressed by keyboard: the section is built again, but stays
// where it was and keeps the switch in sight.
TEST_F(AiSectionTest, AChangeFarDownKeepsThePlaceAndTheSwitchInSight) {
    window.resize(900, 440);  // the switch starts out of sight
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    SettingsDialog* d = open();
    // The scroll area that shows the section now (those of earlier builds wait to be deleted).
    auto area = [d]() -> QScrollArea* {
        for (QScrollArea* a : d->findChildren<QScrollArea*>(QStringLiteral("settingsContent")))
            if (a->widget() == d->content()) return a;
        return nullptr;
    };
    QCheckBox* tools = named<QCheckBox>(d, QStringLiteral("AI Tool Calling"));
    ASSERT_TRUE(tools);
    tools->setFocus(Qt::TabFocusReason);
    area()->ensureWidgetVisible(tools);
    settle();
    const int offset = area()->verticalScrollBar()->value();
    ASSERT_GT(offset, 0);
    QTest::keyClick(tools, Qt::Key_Space);
    settle();
    EXPECT_TRUE(owner.settings.aiToolCallingEnabled);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("AI Tool Calling"));
    QScrollArea* now = area();
    ASSERT_TRUE(now);
    EXPECT_GT(now->verticalScrollBar()->value(), 0);
    const QRect at(focused->mapTo(now->viewport(), QPoint(0, 0)), focused->size());
    EXPECT_TRUE(now->viewport()->rect().contains(at)) << at.y() << " in " << now->viewport()->height();
}

// Saved as the application saves: the file holds the provider and no key, the credential store
// the key, and the next load reads it back from there.
TEST_F(AiSectionTest, TheTypedKeyIsStoredInTheCredentialStoreAndNotInTheFile) {
    QTemporaryDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    CredentialStore store(QStringLiteral("skerrow-notes-ai-section-test"));
    SettingsService service(store);
    owner.settings.aiEmbeddingProviderType = QStringLiteral("openai");
    SettingsDialog::Inputs in = owner.inputs();
    in.apply = [this, &service](const AppSettingsPatch& p) {
        owner.settings = owner.settings.copyWith(p);
        waitForTask(service.saveApp(owner.settings));
    };
    overlay = SettingsDialog::show(&window, std::move(in));
    settle();
    auto* d = qobject_cast<SettingsDialog*>(overlay->panel());
    QLineEdit* key = named<QLineEdit>(d, QStringLiteral("API Key"));
    ASSERT_TRUE(key);
    key->setText(QStringLiteral("sk-section-test-0123456789"));
    emit key->textEdited(key->text());
    settle();
    QFile file(SettingsService::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("sk-section-test")) << bytes.constData();
    const QJsonObject ai = QJsonDocument::fromJson(bytes).object().value("app").toObject().value("ai").toObject();
    EXPECT_EQ(ai.value("embeddingProviderType").toString(), QStringLiteral("openai"));
    EXPECT_EQ(waitForTask(store.read(SettingsService::aiEmbeddingApiKeyEntry())),
              std::optional<QString>(QStringLiteral("sk-section-test-0123456789")));
    SettingsService next(store);
    EXPECT_EQ(waitForTask(next.loadApp()).aiEmbeddingApiKey, QStringLiteral("sk-section-test-0123456789"));
    // Emptied, the key leaves the store too.
    key->setText(QString());
    emit key->textEdited(QString());
    settle();
    EXPECT_EQ(waitForTask(store.read(SettingsService::aiEmbeddingApiKeyEntry())).value_or(QString()), QString());
    AppPaths::setAppDataDirOverride({});
}

}  // namespace
