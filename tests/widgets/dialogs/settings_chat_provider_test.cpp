// The "Chat AI Provider" group against the real AI service and the loopback stand-in: the
// presets, which controls re-apply the settings to the service, the connection test per
// protocol on the test clock, the model list, and the answers that must be dropped.

#include "ai_settings_dialog_fixture.h"
#include "ai_standin.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "main/ai_settings_link.h"
#include "main/ai_step.h"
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
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

using namespace skerrow;
using namespace skerrow::ai_settings;
using skerrow::test::AiStandIn;

namespace {

// A configuration no control of the dialog would build: whether a control re-applied the
// settings shows in whether the service still has it.
AiConfig marker() {
    AiConfig c;
    c.model = QStringLiteral("marker-model");
    return c;
}

class ChatProviderTest : public test::AiSettingsDialogTest {
protected:
    // The base URL field of this build (its name carries the preset and the reset count).
    static UrlInputField* urlField(SettingsDialog* d) {
        for (UrlInputField* f : d->content()->findChildren<UrlInputField*>())
            if (f->objectName().startsWith(QLatin1String("ai_url_")) && !f->property("dying").toBool()) return f;
        return nullptr;
    }
    void choosePreset(SettingsDialog* d, const QString& label) { choose(byId<QComboBox>(d, QStringLiteral("aiChatProvider")), label); }
    static void type(QLineEdit* field, const QString& text) {
        ASSERT_TRUE(field);
        field->setText(text);
        emit field->textEdited(text);
        settle();
    }
    // Points the chosen preset at the stand-in and gives it a key.
    void at(SettingsDialog* d, const QString& url, const QString& key = QStringLiteral("sk-standin-key")) {
        UrlInputField* field = urlField(d);
        ASSERT_TRUE(field);
        field->lineEdit()->setText(url);
        settle();
        if (QLineEdit* k = byId<QLineEdit>(d, QStringLiteral("aiChatKey"))) type(k, key);
    }
    static bool reapplied() { return AiService::instance().config().model != QLatin1String("marker-model"); }
    static void setMarker() {
        auto switching = AiService::instance().switchProvider(marker());
        Q_UNUSED(switching);
    }
    static void test(SettingsDialog* d) {
        QPushButton* b = byId<QPushButton>(d, QStringLiteral("aiChatTest"));
        ASSERT_TRUE(b);
        b->click();
        settle();
    }
    // Runs the pause before the service is asked, then waits for the test to end.
    static bool tested(SettingsDialog* d, ManualClock& clock) {
        clock.advance(kAskDelayMs);
        return AiStandIn::waitFor([&] { return !ChatProviderState::of(d).testing; });
    }
};

TEST_F(ChatProviderTest, EachPresetStoresItsDefaultsClearsTheModelAndPicksItsProtocol) {
    struct Case {
        QString label;
        QString key;
        AiProviderType protocol;
        bool keyField;
        QString hint;  // the address without its scheme
    };
    const std::vector<Case> cases{
        {"Ollama (Local)", "ollama", AiProviderType::ollama, false, "localhost:11434"},
        {"OpenAI", "openai", AiProviderType::openaiCompatible, true, "api.openai.com/v1"},
        {"Claude (Anthropic)", "anthropic", AiProviderType::anthropic, true, "api.anthropic.com"},
        {"DeepSeek", "deepseek", AiProviderType::openaiCompatible, true, "api.deepseek.com"},
        {"Qwen (Tongyi)", "qwen", AiProviderType::openaiCompatible, true, "dashscope.aliyuncs.com/compatible-mode/v1"},
        {"Doubao (ByteDance)", "doubao", AiProviderType::openaiCompatible, true, "ark.cn-beijing.volces.com/api/v3"},
        {"Custom (OpenAI Compatible)", "custom", AiProviderType::openaiCompatible, true, ""},
    };
    owner.settings.aiModel = QStringLiteral("old-model");
    owner.settings.aiApiKey = QStringLiteral("sk-kept");
    SettingsDialog* d = open();
    QComboBox* combo = byId<QComboBox>(d, QStringLiteral("aiChatProvider"));
    ASSERT_TRUE(combo);
    QStringList labels;
    for (int i = 0; i < combo->count(); ++i) labels << combo->itemText(i);
    QStringList expected;
    for (const Case& c : cases) expected << c.label;
    EXPECT_EQ(labels, expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        d->ai().chatModels = {AiModelInfo{.id = QStringLiteral("listed")}};
        choosePreset(d, c.label);
        EXPECT_EQ(owner.settings.aiProviderType, c.key);
        EXPECT_EQ(owner.settings.aiBaseUrl, AiConfig::defaultUrlForPreset(c.key));
        EXPECT_EQ(owner.settings.aiModel, QString());
        EXPECT_EQ(owner.settings.aiApiKey, QStringLiteral("sk-kept"));
        EXPECT_TRUE(d->ai().chatModels.isEmpty());
        EXPECT_EQ(AiService::instance().config().providerType, c.protocol);
        EXPECT_EQ(AiService::instance().config().baseUrl, owner.settings.aiBaseUrl);
        EXPECT_EQ(bool(byId<QLineEdit>(d, QStringLiteral("aiChatKey"))), c.keyField);
        UrlInputField* url = urlField(d);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->objectName(), QStringLiteral("ai_url_") + c.key + QStringLiteral("_0"));
        EXPECT_EQ(url->lineEdit()->placeholderText(), c.hint);
        EXPECT_FALSE(byId<QToolButton>(d, QStringLiteral("aiUrlReset"))->isVisible());
        // The typed model's hint is the preset's.
        EXPECT_EQ(byId<QLineEdit>(d, QStringLiteral("aiChatModelField"))->placeholderText(), chatModelHint(c.key));
    }
}

TEST_F(ChatProviderTest, AStoredKeyOutsideThePresetsShowsAsCustomAndStaysUntilAPresetIsChosen) {
    AiStandIn standIn;
    ScopedManualClock clock;
    owner.settings.aiProviderType = QStringLiteral("my-gateway");
    owner.settings.aiBaseUrl = standIn.v1();
    SettingsDialog* d = open();
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiChatProvider"))->currentText(),
              QStringLiteral("Custom (OpenAI Compatible)"));
    EXPECT_TRUE(byId<QLineEdit>(d, QStringLiteral("aiChatKey")));
    EXPECT_TRUE(urlField(d)->lineEdit()->placeholderText().isEmpty());
    EXPECT_FALSE(byId<QToolButton>(d, QStringLiteral("aiUrlReset"))->isVisible());
    test(d);  // re-applies
    EXPECT_EQ(AiService::instance().config().providerType, AiProviderType::openaiCompatible);
    // The test it started ends before this one does (no key: it fails without asking).
    ASSERT_TRUE(tested(d, *clock));
    EXPECT_EQ(owner.settings.aiProviderType, QStringLiteral("my-gateway"));
}

TEST_F(ChatProviderTest, TheSamePresetAgainResetsTheAddressAndTheModelAndTheResetButtonRestoresTheDefault) {
    owner.settings.aiProviderType = QStringLiteral("openai");
    owner.settings.aiBaseUrl = QStringLiteral("https://api.openai.com/v1");
    SettingsDialog* d = open();
    QToolButton* reset = byId<QToolButton>(d, QStringLiteral("aiUrlReset"));
    EXPECT_FALSE(reset->isVisible());
    // Away from the default: the reset button shows at once, nothing is re-applied.
    setMarker();
    urlField(d)->lineEdit()->setText(QStringLiteral("proxy.example/v1"));
    settle();
    EXPECT_EQ(owner.settings.aiBaseUrl, QStringLiteral("https://proxy.example/v1"));
    EXPECT_TRUE(reset->isVisible());
    EXPECT_FALSE(reapplied());
    reset->click();
    settle();
    EXPECT_EQ(owner.settings.aiBaseUrl, QStringLiteral("https://api.openai.com/v1"));
    EXPECT_EQ(urlField(d)->objectName(), QStringLiteral("ai_url_openai_1"));
    EXPECT_EQ(urlField(d)->url(), QStringLiteral("https://api.openai.com/v1"));
    EXPECT_TRUE(reapplied());
    EXPECT_FALSE(byId<QToolButton>(d, QStringLiteral("aiUrlReset"))->isVisible());

    urlField(d)->lineEdit()->setText(QStringLiteral("other.example/v1"));
    settle();
    type(byId<QLineEdit>(d, QStringLiteral("aiChatModelField")), QStringLiteral("gpt-x"));
    d->ai().chatModels = {AiModelInfo{.id = QStringLiteral("gpt-x")}};
    choosePreset(d, QStringLiteral("OpenAI"));
    EXPECT_EQ(owner.settings.aiBaseUrl, QStringLiteral("https://api.openai.com/v1"));
    EXPECT_EQ(owner.settings.aiModel, QString());
    EXPECT_TRUE(d->ai().chatModels.isEmpty());
}

TEST_F(ChatProviderTest, OnlyThePresetResetModelListAndSwitchReapplyTheService) {
    struct Case {
        const char* what;
        std::function<void(SettingsDialog*)> act;
        bool reapplies;
    };
    owner.settings.aiProviderType = QStringLiteral("openai");
    owner.settings.aiBaseUrl = QStringLiteral("https://proxy.example/v1");
    const std::vector<Case> cases{
        {"capsule switch", [](SettingsDialog* d) { named<QCheckBox>(d, QStringLiteral("Show floating AI capsule"))->click(); }, false},
        {"typing the address", [](SettingsDialog* d) { urlField(d)->lineEdit()->setText(QStringLiteral("x.example/v1")); }, false},
        {"the key", [](SettingsDialog* d) { type(byId<QLineEdit>(d, QStringLiteral("aiChatKey")), QStringLiteral("sk-1")); }, false},
        {"the typed model", [](SettingsDialog* d) { type(byId<QLineEdit>(d, QStringLiteral("aiChatModelField")), QStringLiteral("m")); }, false},
        {"creativity", [](SettingsDialog* d) {
             byId<QToolButton>(d, QStringLiteral("aiAdvanced"))->click();
             settle();
             byId<QSlider>(d, QStringLiteral("aiCreativity"))->setValue(12);
         }, false},
        {"max tokens", [](SettingsDialog* d) { type(byId<QLineEdit>(d, QStringLiteral("number-aiMaxTokens")), QStringLiteral("4096")); }, false},
        {"the reset button", [](SettingsDialog* d) { byId<QToolButton>(d, QStringLiteral("aiUrlReset"))->click(); }, true},
        {"the model list", [](SettingsDialog* d) {
             d->ai().chatModels = {AiModelInfo{.id = QStringLiteral("a")}, AiModelInfo{.id = QStringLiteral("b")}};
             d->rebuild();
             choose(byId<QComboBox>(d, QStringLiteral("aiChatModel")), QStringLiteral("b"));
         }, true},
        {"the preset", [](SettingsDialog* d) { choose(byId<QComboBox>(d, QStringLiteral("aiChatProvider")), QStringLiteral("DeepSeek")); }, true},
        {"the enable switch", [](SettingsDialog* d) { named<QCheckBox>(d, QStringLiteral("Enable AI Assistant"))->click(); }, true},
    };
    SettingsDialog* d = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setMarker();
        const int before = owner.applied;
        c.act(d);
        settle();
        EXPECT_GT(owner.applied, before);
        EXPECT_EQ(reapplied(), c.reapplies);
        if (c.reapplies) {
            EXPECT_EQ(AiService::instance().config(), aiConfigFromSettings(owner.settings));
        }
    }
    EXPECT_EQ(owner.settings.aiModel, QString());  // the preset cleared "b"
    EXPECT_DOUBLE_EQ(owner.settings.aiTemperature, 1.2);
    EXPECT_EQ(owner.settings.aiMaxTokens, 4096);
    EXPECT_FALSE(owner.settings.aiCapsuleEnabled);
}

TEST_F(ChatProviderTest, TheTestPerProtocolShowsTheCheckOrConnectionFailed) {
    struct Case {
        const char* what;
        QString preset;
        QString path;  // appended to the stand-in's address
        std::optional<QJsonObject> answer;
        bool ok;
    };
    const std::vector<Case> cases{
        {"ollama", "Ollama (Local)", "", std::nullopt, true},
        {"openai-compatible", "Custom (OpenAI Compatible)", "/v1", std::nullopt, true},
        {"anthropic", "Claude (Anthropic)", "", std::nullopt, true},
        {"401", "Custom (OpenAI Compatible)", "/v1", AiStandIn::answer(401, R"({"error":{"message":"bad key"}})"), false},
        {"500", "Ollama (Local)", "", AiStandIn::answer(500, R"({"error":"down"})"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiStandIn standIn;
        if (c.answer) standIn.queue(*c.answer);
        ScopedManualClock clock;
        SettingsDialog* d = open();
        choosePreset(d, c.preset);
        at(d, standIn.url() + c.path);
        test(d);
        // Running: the button is disabled and nothing is asked before the pause.
        EXPECT_FALSE(byId<QPushButton>(d, QStringLiteral("aiChatTest"))->isEnabled());
        EXPECT_EQ(standIn.count(), 0);
        ASSERT_TRUE(tested(d, *clock));
        EXPECT_TRUE(byId<QPushButton>(d, QStringLiteral("aiChatTest"))->isEnabled());
        QLabel* result = byId<QLabel>(d, QStringLiteral("aiChatTestResult"));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text(), c.ok ? QStringLiteral("✓ Connection succeeded") : QStringLiteral("Connection failed"));
        EXPECT_GE(result->sizeHint().width(), result->fontMetrics().horizontalAdvance(result->accessibleName()));
        EXPECT_EQ(result->accessibleName(), c.ok ? QStringLiteral("Connection succeeded") : QStringLiteral("Connection failed"));
        if (c.ok) {
            // A passed test lists the models, and the list replaces the typed model.
            clock->advance(kAskDelayMs);
            ASSERT_TRUE(AiStandIn::waitFor([&] { return !d->ai().chatModels.isEmpty(); }));
            ASSERT_TRUE(AiStandIn::waitFor([&] { return !ChatProviderState::of(d).modelsLoading; }));
            EXPECT_FALSE(byId<QLineEdit>(d, QStringLiteral("aiChatModelField")));
            QComboBox* models = byId<QComboBox>(d, QStringLiteral("aiChatModel"));
            ASSERT_TRUE(models);
            EXPECT_EQ(models->currentIndex(), -1);
            choose(models, models->itemText(0));
            EXPECT_EQ(owner.settings.aiModel, d->ai().chatModels.first().id);
            EXPECT_EQ(AiService::instance().config().model, owner.settings.aiModel);
        } else {
            EXPECT_EQ(clock->pendingTimers(), 0);  // no listing waits
            EXPECT_TRUE(byId<QLineEdit>(d, QStringLiteral("aiChatModelField")));
        }
        delete overlay.data();
    }
}

TEST_F(ChatProviderTest, AServiceThatNeverAnswersFailsOnTheClock) {
    AiStandIn standIn;
    standIn.queue(QJsonObject{{"silent", true}});
    ScopedManualClock clock;
    SettingsDialog* d = open();
    at(d, standIn.url());
    test(d);
    clock->advance(kAskDelayMs);
    ASSERT_TRUE(standIn.waitForRequests(1));
    EXPECT_TRUE(ChatProviderState::of(d).testing);
    clock->advance(OllamaProvider::kListLimitMs);
    ASSERT_TRUE(AiStandIn::waitFor([&] { return !ChatProviderState::of(d).testing; }));
    EXPECT_EQ(ChatProviderState::of(d).testResult, std::optional<QString>(QStringLiteral("Connection failed")));
}

TEST_F(ChatProviderTest, AnIncompleteConfigurationSendsNothingAndListsNothing) {
    AiStandIn standIn;
    ScopedManualClock clock;
    SettingsDialog* d = open();
    choosePreset(d, QStringLiteral("Custom (OpenAI Compatible)"));
    at(d, standIn.v1(), QString());  // no key
    test(d);
    ASSERT_TRUE(tested(d, *clock));
    EXPECT_EQ(ChatProviderState::of(d).testResult, std::optional<QString>(QStringLiteral("Connection failed")));
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_EQ(standIn.count(), 0);
}

TEST_F(ChatProviderTest, AClosedDialogAsksNothingAndAStaleAnswerIsDropped) {
    AiStandIn standIn;
    ScopedManualClock clock;
    SettingsDialog* d = open();
    at(d, standIn.url());
    test(d);
    delete overlay.data();
    settle();
    clock->advance(kAskDelayMs);
    settle();
    EXPECT_EQ(standIn.count(), 0);

    // Started under Ollama, answered after the preset moved on: no result about another service.
    // No answer comes until the preset changed; the wait then ends on the clock.
    standIn.queue(QJsonObject{{"silent", true}});
    d = open();
    at(d, standIn.url());
    test(d);
    clock->advance(kAskDelayMs);
    ASSERT_TRUE(standIn.waitForRequests(1));
    choosePreset(d, QStringLiteral("Custom (OpenAI Compatible)"));
    clock->advance(OllamaProvider::kListLimitMs);
    ASSERT_TRUE(AiStandIn::waitFor([&] { return !ChatProviderState::of(d).testing; }));
    EXPECT_FALSE(ChatProviderState::of(d).testResult);
    EXPECT_FALSE(byId<QLabel>(d, QStringLiteral("aiChatTestResult")));
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_TRUE(d->ai().chatModels.isEmpty());
}

TEST_F(ChatProviderTest, AStoredModelOutsideTheListSelectsNothingAndStays) {
    owner.settings.aiModel = QStringLiteral("gone-model");
    SettingsDialog* d = open();
    d->ai().chatModels = {AiModelInfo{.id = QStringLiteral("a"), .displayName = QStringLiteral("Model A")}};
    d->rebuild();
    QComboBox* combo = byId<QComboBox>(d, QStringLiteral("aiChatModel"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Model A"));
    EXPECT_FALSE(byId<QLineEdit>(d, QStringLiteral("aiChatModelField")));
    EXPECT_EQ(owner.settings.aiModel, QStringLiteral("gone-model"));
}

// Fault: after a restart (no list yet: each opening starts without one) the box read "Choose a
// model" while the chosen model sat in the manual field. The box names the stored model, and
// follows what is typed in the field.
TEST_F(ChatProviderTest, BeforeAnyListingTheBoxNamesTheStoredModelAndFollowsTheTypedOne) {
    owner.settings.aiModel = QStringLiteral("stand-in");
    SettingsDialog* d = open();
    ASSERT_TRUE(d->ai().chatModels.isEmpty());
    QComboBox* combo = byId<QComboBox>(d, QStringLiteral("aiChatModel"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("stand-in"));
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("stand-in"));
    QLineEdit* field = byId<QLineEdit>(d, QStringLiteral("aiChatModelField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("stand-in"));
    // Choosing the one entry keeps the model.
    combo->activated(0);
    settle();
    EXPECT_EQ(owner.settings.aiModel, QStringLiteral("stand-in"));

    type(field, QStringLiteral("  llama3.2 "));
    EXPECT_EQ(owner.settings.aiModel, QStringLiteral("llama3.2"));
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("llama3.2"));
    type(field, QString());
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->count(), 0);

    // No model stored: the box asks for one.
    owner.settings.aiModel.clear();
    d->rebuild();
    combo = byId<QComboBox>(d, QStringLiteral("aiChatModel"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->placeholderText(), QStringLiteral("Choose a model"));
}

TEST_F(ChatProviderTest, TheKeyIsTrimmedHiddenByDefaultAndMaxTokensTakesOnlyWholeNumbersAboveZero) {
    owner.settings.aiProviderType = QStringLiteral("openai");
    SettingsDialog* d = open();
    QLineEdit* key = byId<QLineEdit>(d, QStringLiteral("aiChatKey"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    type(key, QStringLiteral("  sk-typed  "));
    EXPECT_EQ(owner.settings.aiApiKey, QStringLiteral("sk-typed"));
    EXPECT_EQ(byId<QLineEdit>(d, QStringLiteral("aiChatKey")), key);  // no rebuild under the cursor
    QToolButton* eye = byId<QToolButton>(d, QStringLiteral("aiChatKeyReveal"));
    EXPECT_EQ(eye->accessibleName(), QStringLiteral("Show password"));
    eye->click();
    settle();
    EXPECT_EQ(byId<QLineEdit>(d, QStringLiteral("aiChatKey"))->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(byId<QToolButton>(d, QStringLiteral("aiChatKeyReveal"))->accessibleName(), QStringLiteral("Hide password"));

    byId<QToolButton>(d, QStringLiteral("aiAdvanced"))->click();
    settle();
    for (const char* refused : {"0", "-5", "abc", ""}) {
        type(byId<QLineEdit>(d, QStringLiteral("number-aiMaxTokens")), QString::fromLatin1(refused));
        EXPECT_EQ(owner.settings.aiMaxTokens, 2048) << refused;
    }
    type(byId<QLineEdit>(d, QStringLiteral("number-aiMaxTokens")), QStringLiteral("8192"));
    EXPECT_EQ(owner.settings.aiMaxTokens, 8192);
}

TEST_F(ChatProviderTest, TheCreativityLabelShowsOneDecimalAtEveryPosition) {
    SettingsDialog* d = open();
    EXPECT_FALSE(byId<QSlider>(d, QStringLiteral("aiCreativity")));  // collapsed when the dialog opens
    byId<QToolButton>(d, QStringLiteral("aiAdvanced"))->click();
    settle();
    QLabel* label = byId<QLabel>(d, QStringLiteral("aiCreativityLabel"));
    EXPECT_EQ(label->text(), QStringLiteral("Creativity: 0.7"));
    QSlider* slider = byId<QSlider>(d, QStringLiteral("aiCreativity"));
    for (int step = 20; step >= 0; --step) {
        slider->setValue(step);
        EXPECT_EQ(label->text(), QStringLiteral("Creativity: %1.%2").arg(step / 10).arg(step % 10));
        EXPECT_DOUBLE_EQ(owner.settings.aiTemperature, step / 10.0);
    }
}

TEST_F(ChatProviderTest, ChineseNames) {
    ScopedLocalization zh{QStringLiteral("zh")};
    owner.settings.aiProviderType = QStringLiteral("qwen");
    SettingsDialog* d = open();
    EXPECT_TRUE(named<QLabel>(d, QStringLiteral("聊天 AI")));
    EXPECT_EQ(byId<QComboBox>(d, QStringLiteral("aiChatProvider"))->currentText(), QStringLiteral("通义千问 (Qwen)"));
    EXPECT_TRUE(named<QPushButton>(d, QStringLiteral("测试连接")));
    EXPECT_TRUE(named<QLineEdit>(d, QStringLiteral("API 密钥")));
    EXPECT_TRUE(named<QToolButton>(d, QStringLiteral("高级选项")));
    EXPECT_TRUE(named<QLineEdit>(d, QStringLiteral("模型名称（手动输入）")));
}

// Saved as the application saves: the file holds the provider and no key.
TEST_F(ChatProviderTest, TheChatKeyGoesToTheCredentialStoreAndNotTheFile) {
    QTemporaryDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    CredentialStore store(QStringLiteral("skerrow-notes-chat-provider-test"));
    SettingsService service(store);
    owner.settings.aiProviderType = QStringLiteral("deepseek");
    SettingsDialog::Inputs in = owner.inputs();
    in.apply = [this, &service](const AppSettingsPatch& p) {
        owner.settings = owner.settings.copyWith(p);
        waitForTask(service.saveApp(owner.settings));
    };
    overlay = SettingsDialog::show(&window, std::move(in));
    settle();
    auto* d = qobject_cast<SettingsDialog*>(overlay->panel());
    type(byId<QLineEdit>(d, QStringLiteral("aiChatKey")), QStringLiteral("sk-chat-test-0123456789"));
    QFile file(SettingsService::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("sk-chat-test")) << bytes.constData();
    const QJsonObject ai = QJsonDocument::fromJson(bytes).object().value("app").toObject().value("ai").toObject();
    EXPECT_EQ(ai.value("providerType").toString(), QStringLiteral("deepseek"));
    SettingsService next(store);
    EXPECT_EQ(waitForTask(next.loadApp()).aiApiKey, QStringLiteral("sk-chat-test-0123456789"));
    type(byId<QLineEdit>(d, QStringLiteral("aiChatKey")), QString());
    AppPaths::setAppDataDirOverride({});
}

}  // namespace

namespace {

// The chat group above the embedding group does not take the keyboard away from the embedding
// test: after its answer the focus is on its button again.
TEST_F(ChatProviderTest, TheEmbeddingTestKeepsTheKeyboardOnItsButton) {
    AiStandIn standIn;
    ScopedManualClock clock;
    owner.settings.aiEmbeddingProviderType = QStringLiteral("ollama");
    owner.settings.aiEmbeddingBaseUrl = standIn.url();
    SettingsDialog* d = open();
    QPushButton* test = byId<QPushButton>(d, QStringLiteral("aiEmbeddingTest"));
    ASSERT_TRUE(test);
    window.activateWindow();
    test->setFocus();
    settle();
    ASSERT_TRUE(test->hasFocus());
    test->click();
    settle();
    clock->advance(kAskDelayMs);
    ASSERT_TRUE(AiStandIn::waitFor([&] { return d->ai().embeddingTestResult.has_value(); }));
    settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("aiEmbeddingTest"));
}

}  // namespace
