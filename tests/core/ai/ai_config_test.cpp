#include "core/ai/providers/ai_config.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

TEST(AiConfig, DefaultUrlsMatchPresetNamesExactly) {
    const struct {
        const char* preset;
        const char* url;
    } cases[] = {
        {"ollama", "http://localhost:11434"},
        {"openai", "https://api.openai.com/v1"},
        {"anthropic", "https://api.anthropic.com"},
        {"deepseek", "https://api.deepseek.com"},
        {"qwen", "https://dashscope.aliyuncs.com/compatible-mode/v1"},
        {"doubao", "https://ark.cn-beijing.volces.com/api/v3"},
        {"OpenAI", ""},
        {"custom", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AiConfig::defaultUrlForPreset(QString::fromUtf8(c.preset)), QString::fromUtf8(c.url)) << c.preset;
}

TEST(AiConfig, PresetsNameTheirKinds) {
    EXPECT_EQ(aiProviderTypeForPreset("ollama"), AiProviderType::ollama);
    EXPECT_EQ(aiProviderTypeForPreset("anthropic"), AiProviderType::anthropic);
    for (const char* other : {"openai", "deepseek", "qwen", "doubao", "custom", "Ollama", "", "unknown"})
        EXPECT_EQ(aiProviderTypeForPreset(QString::fromUtf8(other)), AiProviderType::openaiCompatible) << other;
    EXPECT_EQ(aiProviderTypeText(AiProviderType::openaiCompatible), "AiProviderType.openaiCompatible");
}

TEST(AiConfig, ConfiguredNeedsEnabledAUrlAndAKeyWhereTheServiceWantsOne) {
    const struct {
        AiProviderType type;
        bool enabled;
        const char* url;
        const char* key;
        bool configured;
    } cases[] = {
        {AiProviderType::ollama, true, "http://localhost:11434", "", true},
        {AiProviderType::openaiCompatible, true, "http://localhost:11434", "", false},
        {AiProviderType::anthropic, true, "https://api.anthropic.com", "", false},
        {AiProviderType::openaiCompatible, true, "https://x.example", "k", true},
        {AiProviderType::anthropic, true, "https://x.example", "k", true},
        {AiProviderType::ollama, true, "", "", false},
        {AiProviderType::openaiCompatible, true, "", "k", false},
        {AiProviderType::anthropic, true, "", "k", false},
        {AiProviderType::ollama, false, "http://localhost:11434", "", false},
    };
    for (const auto& c : cases) {
        AiConfig config;
        config.providerType = c.type;
        config.enabled = c.enabled;
        config.baseUrl = QString::fromUtf8(c.url);
        config.apiKey = QString::fromUtf8(c.key);
        EXPECT_EQ(config.isConfigured(), c.configured) << aiProviderTypeName(c.type).toStdString() << " " << c.url << " key " << c.key;
    }
    EXPECT_FALSE(AiConfig().isConfigured());
    EXPECT_EQ(AiConfig().baseUrl, "http://localhost:11434");
}

TEST(AiConfig, AnIndependentEmbeddingProviderIsNamedByItsPreset) {
    const struct {
        const char* preset;
        bool independent;
    } cases[] = {{"", false}, {"same", false}, {"openai", true}, {"ollama", true}, {"custom", true}};
    for (const auto& c : cases) {
        AiConfig config;
        config.embeddingProviderType = QString::fromUtf8(c.preset);
        EXPECT_EQ(config.hasIndependentEmbeddingProvider(), c.independent) << c.preset;
    }
}

TEST(AiConfig, TheTextFormHoldsNoKeyAndTheJsonKeepsTheFieldOrder) {
    AiConfig config;
    config.providerType = AiProviderType::anthropic;
    config.enabled = true;
    config.model = QStringLiteral("m1");
    config.apiKey = QStringLiteral("sk-ant-chat-secret-1234567890");
    config.embeddingApiKey = QStringLiteral("sk-embedding-secret-1234567890");
    EXPECT_EQ(config.toString(), "AiConfig(anthropic, enabled=true, model=m1)");
    EXPECT_EQ(json::write(config.toJson()),
              QStringLiteral(R"({"providerType":"anthropic","apiKey":"sk-ant-chat-secret-1234567890",)"
                             R"("baseUrl":"http://localhost:11434","model":"m1","enabled":true,"temperature":0.7,)"
                             R"("maxTokens":2048,"embeddingModel":"","embeddingProviderType":"","embeddingBaseUrl":"",)"
                             R"("embeddingApiKey":"sk-embedding-secret-1234567890","forceVision":false})"));
}

TEST(AiMessage, FromJsonNeedsTwoStrings) {
    const AiMessage m = AiMessage::fromJson(json::parseObject(R"({"role":"user","content":"hi"})"));
    EXPECT_EQ(m, (AiMessage{"user", "hi"}));
    EXPECT_EQ(json::write(m.toJson()), R"({"role":"user","content":"hi"})");
    for (const char* bad : {R"({"role":"user"})", R"({"content":"x"})", R"({"role":1,"content":"x"})",
                            R"({"role":"user","content":null})"})
        EXPECT_THROW(AiMessage::fromJson(json::parseObject(QString::fromUtf8(bad))), TypeError) << bad;
}

TEST(AiValueTypes, TextForms) {
    AiResult r;
    r.model = QStringLiteral("m");
    r.inputTokens = 3;
    r.outputTokens = 5;
    r.duration = std::chrono::microseconds(12'345);
    EXPECT_EQ(r.toString(), "AiResult(model=m, in=3, out=5, 12ms)");
    AiEmbedResult e{{{1, 2}, {3, 4}}, 2, QStringLiteral("emb")};
    EXPECT_EQ(e.toString(), "AiEmbedResult(model=emb, count=2, dims=2)");
    EXPECT_EQ(AiModelInfo{QStringLiteral("id1")}.toString(), "AiModelInfo(id1)");
    EXPECT_EQ(AiProviderException(QStringLiteral("boom"), 500).toString(), "AiProviderException: boom");
}

TEST(SanitizeError, RulesApplyInOrder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"key sk-abcdefghij0123 leaked", "key <api-key> leaked"},
        {"short sk-abc stays", "short sk-abc stays"},
        {"new form sk-proj-Abc_def-0123456789", "new form <api-key>"},
        {"sk-ant-api03-abcdefghij-XYZ", "<api-key>"},
        {"Authorization: Bearer sk-abcdefghij0123", "Authorization: <redacted> <redacted>"},
        {"authorization:token123 rest", "Authorization: <redacted> rest"},
        {"Bearer abc.def.ghi end", "Bearer <redacted> end"},
        {"GET https://host/v1/models?key=abc&x=1 failed", "GET https://host/v1/models?<params> failed"},
        {"[url https://h/p?q=1]", "[url https://h/p?<params>]"},
        {"http://user:pass@host:8080/v1 refused", "http://<redacted>@host:8080/v1 refused"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& c : cases) EXPECT_EQ(AiService::sanitizeError(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

namespace {

// A provider that counts its disposals.
class CountingProvider : public AiProvider {
public:
    explicit CountingProvider(int* disposed) : disposed_(disposed) {}
    QString id() const override { return QStringLiteral("counting"); }
    QCoro::Task<AiResult> complete(AiRequest) override { co_return AiResult{QStringLiteral("x")}; }
    void dispose() override { ++*disposed_; }

private:
    int* disposed_;
};

AiConfig configured(AiProviderType type, const QString& url, const QString& key = QStringLiteral("sk-testkey-000000")) {
    AiConfig c;
    c.providerType = type;
    c.enabled = true;
    c.baseUrl = url;
    c.apiKey = key;
    c.model = QStringLiteral("m");
    return c;
}

struct ServiceReset {
    ~ServiceReset() { run(AiService::instance().init(AiConfig())); }
};

}  // namespace

TEST(AiService, WithoutInitNothingIsAvailable) {
    ServiceReset reset;
    AiService& ai = AiService::instance();
    run(ai.init(AiConfig()));
    EXPECT_FALSE(ai.isConfigured());
    EXPECT_TRUE(run(ai.listModels()).isEmpty());
    EXPECT_FALSE(run(ai.testConnection()));
    EXPECT_FALSE(run(ai.testEmbeddingConnection()));
    EXPECT_FALSE(ai.supportsEmbedding());
    EXPECT_FALSE(run(ai.embed({{QStringLiteral("a")}, QStringLiteral("e")})).has_value());
    try {
        run(ai.complete({QString(), QStringLiteral("hi")}));
        ADD_FAILURE() << "complete without a provider";
    } catch (const AiProviderException& e) {
        EXPECT_EQ(e.message(), "AI provider is not configured");
        EXPECT_FALSE(e.statusCode());
        EXPECT_FALSE(e.isTimeout());
    }
    EXPECT_THROW(ai.completeStream({QString(), QStringLiteral("hi")}), AiProviderException);
    const json::Object stub = run(ai.completeWithTools({}, QString(), {}));
    EXPECT_EQ(json::write(stub), R"({"text":"AI provider not available.","content":[]})");
}

TEST(AiService, InitBuildsTheProvidersTheConfigurationNames) {
    ServiceReset reset;
    AiService& ai = AiService::instance();
    const struct {
        const char* what;
        AiConfig config;
        const char* chatId;       // empty: no chat provider
        bool embeddingProvider;   // a separate one
        const char* embeddingUrl; // its base, when separate
    } cases[] = {
        {"openai", configured(AiProviderType::openaiCompatible, "https://api.example.com/v1"), "openai-compatible", false, ""},
        {"keyless ollama on a LAN", configured(AiProviderType::ollama, "http://192.168.1.20:11434", ""), "ollama", false, ""},
        {"a key over plain http to another computer",
         configured(AiProviderType::openaiCompatible, "http://10.0.0.2:8000/v1"), "", false, ""},
        {"a file address", configured(AiProviderType::openaiCompatible, "file:///etc/passwd"), "", false, ""},
        {"switched off",
         [] {
             AiConfig c = configured(AiProviderType::openaiCompatible, "https://api.example.com/v1");
             c.enabled = false;
             return c;
         }(),
         "", false, ""},
        {"a separate OpenAI embedding service",
         [] {
             AiConfig c = configured(AiProviderType::openaiCompatible, "https://api.example.com/v1");
             c.embeddingProviderType = QStringLiteral("openai");
             c.embeddingApiKey = QStringLiteral("sk-embed-0000000000");
             return c;
         }(),
         "openai-compatible", true, "https://api.openai.com/v1"},
        {"custom embedding preset without a URL: the chat provider embeds",
         [] {
             AiConfig c = configured(AiProviderType::openaiCompatible, "https://api.example.com/v1");
             c.embeddingProviderType = QStringLiteral("custom");
             return c;
         }(),
         "openai-compatible", false, ""},
        {"anthropic chat, embeddings from the ollama preset's default address",
         [] {
             AiConfig c = configured(AiProviderType::anthropic, "https://api.example.com");
             c.embeddingProviderType = QStringLiteral("ollama");
             return c;
         }(),
         "anthropic", true, "http://localhost:11434"},
        {"anthropic chat alone embeds nothing", configured(AiProviderType::anthropic, "https://api.example.com"), "anthropic",
         false, ""},
        {"embedding preset same",
         [] {
             AiConfig c = configured(AiProviderType::openaiCompatible, "https://api.example.com/v1");
             c.embeddingProviderType = QStringLiteral("same");
             return c;
         }(),
         "openai-compatible", false, ""},
    };
    for (const auto& c : cases) {
        ai.init(c.config);  // all done before it returns: no waiting
        EXPECT_EQ(ai.providerId(), QString::fromUtf8(c.chatId)) << c.what;
        EXPECT_EQ(ai.hasEmbeddingProvider(), c.embeddingProvider) << c.what;
        if (c.embeddingProvider) {
            if (auto* p = dynamic_cast<OpenAiCompatibleProvider*>(ai.embeddingProvider().get())) {
                EXPECT_EQ(p->settings().baseUrl, QString::fromUtf8(c.embeddingUrl)) << c.what;
                EXPECT_EQ(p->settings().model, QString()) << c.what;
            } else if (auto* o = dynamic_cast<OllamaProvider*>(ai.embeddingProvider().get())) {
                EXPECT_EQ(o->baseUrl(), QString::fromUtf8(c.embeddingUrl)) << c.what;
            } else {
                ADD_FAILURE() << c.what;
            }
            EXPECT_TRUE(ai.supportsEmbedding()) << c.what;
        }
        EXPECT_EQ(ai.config(), c.config) << c.what;
        if (ai.providerId() == QLatin1String("anthropic") && !c.embeddingProvider) {
            EXPECT_FALSE(ai.supportsEmbedding()) << c.what;
        }
    }
}

TEST(AiService, InitAndSwitchDisposeWhatTheyReplace) {
    ServiceReset reset;
    AiService& ai = AiService::instance();
    int chatDisposed = 0;
    int embeddingDisposed = 0;
    ai.setChatProvider(std::make_shared<CountingProvider>(&chatDisposed));
    ai.setEmbeddingProvider(std::make_shared<CountingProvider>(&embeddingDisposed));
    run(ai.init(configured(AiProviderType::openaiCompatible, "https://api.example.com/v1")));
    EXPECT_EQ(chatDisposed, 1);
    EXPECT_EQ(embeddingDisposed, 1);
    const std::shared_ptr<AiProvider> first = ai.provider();
    run(ai.init(configured(AiProviderType::openaiCompatible, "https://api.example.com/v1")));
    EXPECT_NE(ai.provider(), first);
    EXPECT_TRUE(static_cast<OpenAiCompatibleProvider*>(first.get())->isDisposed());
    EXPECT_FALSE(static_cast<OpenAiCompatibleProvider*>(ai.provider().get())->isDisposed());

    int switched = 0;
    ai.setChatProvider(std::make_shared<CountingProvider>(&switched));
    AiConfig off;
    run(ai.switchProvider(off));
    EXPECT_EQ(switched, 1);
    EXPECT_FALSE(ai.isConfigured());
}
