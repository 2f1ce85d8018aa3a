// The AI provider from the settings: address, model and limits from the settings file, the key
// from the credential store (the settings service keeps it there).

#include "main/ai_step.h"

#include "config/app_settings.h"
#include "core/ai/ai_service.h"
#include "core/ai/ai_writing_service.h"
#include "core/ai/openai_compatible_provider.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QHash>

namespace skerrow {

namespace {

// The address a preset name stands for when the user gave none.
QString defaultUrlForPreset(const QString& preset) {
    static const QHash<QString, QString> urls{
        {QStringLiteral("ollama"), QStringLiteral("http://localhost:11434")},
        {QStringLiteral("openai"), QStringLiteral("https://api.openai.com/v1")},
        {QStringLiteral("anthropic"), QStringLiteral("https://api.anthropic.com")},
        {QStringLiteral("deepseek"), QStringLiteral("https://api.deepseek.com")},
        {QStringLiteral("qwen"), QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1")},
        {QStringLiteral("doubao"), QStringLiteral("https://ark.cn-beijing.volces.com/api/v3")},
    };
    return urls.value(preset);
}

QString withV1(const QString& url) {
    if (url.endsWith(QLatin1String("/v1"))) return url;
    return (url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url) + QStringLiteral("/v1");
}

}  // namespace

AiStep::AiStep(std::function<const AppSettings&()> settings) : settings_(std::move(settings)) {}

// The provider only: the writing language the user chose since the settings were read stays.
QCoro::Task<void> AiStep::startFor(std::shared_ptr<VaultSession>) {
    applyProvider(settings_());
    co_return;
}

void AiStep::applySettings() {
    const AppSettings s = settings_();
    try {
        AiWritingService::instance().setRememberedLanguage(AiWritingService::langFromCode(s.aiTranslateTargetLang));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("AI"), QStringLiteral("[AI] init failed: ") + log::mask(errorText(e)));
    }
    applyProvider(s);
}

void AiStep::applyProvider(const AppSettings& s) {
    const QStringList fields{s.aiEnabled ? QStringLiteral("1") : QStringLiteral("0"),
                             s.aiProviderType,
                             s.aiBaseUrl,
                             s.aiApiKey,
                             s.aiModel,
                             QString::number(s.aiTemperature),
                             QString::number(s.aiMaxTokens),
                             s.aiEmbeddingModel,
                             s.aiEmbeddingProviderType,
                             s.aiEmbeddingBaseUrl,
                             s.aiEmbeddingApiKey};
    const QByteArray config = QCryptographicHash::hash(fields.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256);
    if (config == aiConfig_) return;
    aiConfig_ = config;
    AiService& ai = AiService::instance();
    ai.setModels(s.aiModel, s.aiEmbeddingModel.trimmed());
    if (!s.aiEnabled) {
        ai.setChatProvider(nullptr);
        ai.setEmbeddingProvider(nullptr);
        return;
    }
    applyEmbeddingProvider(s);
    try {
        AiProviderSettings p;
        p.baseUrl = s.aiBaseUrl.trimmed();
        p.apiKey = s.aiApiKey;
        p.model = s.aiModel;
        p.temperature = s.aiTemperature;
        p.maxTokens = s.aiMaxTokens;
        if (s.aiProviderType == QLatin1String("anthropic"))
            throw AiProviderException(QStringLiteral("The anthropic provider is not available in this build"));
        // That server also answers the OpenAI-compatible protocol, under "/v1".
        if (s.aiProviderType == QLatin1String("ollama")) p.baseUrl = withV1(p.baseUrl);
        ai.setChatProvider(OpenAiCompatibleProvider::create(std::move(p)));
    } catch (const std::exception& e) {
        ai.setChatProvider(nullptr);
        log::error(QStringLiteral("AI"), QStringLiteral("[AI] init failed: ") + sanitizeAiError(errorText(e)));
    }
}

// A separate embedding service only when the settings name one ("same" or none: the chat
// provider embeds); one that cannot embed or cannot be made leaves the chat provider to it.
void AiStep::applyEmbeddingProvider(const AppSettings& s) {
    AiService& ai = AiService::instance();
    ai.setEmbeddingProvider(nullptr);
    const QString preset = s.aiEmbeddingProviderType.trimmed();
    if (preset.isEmpty() || preset == QLatin1String("same") || preset == QLatin1String("anthropic")) return;
    QString url = s.aiEmbeddingBaseUrl.trimmed();
    if (url.isEmpty()) url = defaultUrlForPreset(preset);
    if (url.isEmpty()) return;
    if (preset == QLatin1String("ollama")) url = withV1(url);
    try {
        AiProviderSettings p;
        p.baseUrl = url;
        p.apiKey = s.aiEmbeddingApiKey;
        ai.setEmbeddingProvider(OpenAiCompatibleProvider::create(std::move(p)));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("AI"),
                   QStringLiteral("[AiService] embedding provider init failed: ") + sanitizeAiError(errorText(e)));
    }
}

}  // namespace skerrow
