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

namespace skerrow {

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
                             QString::number(s.aiMaxTokens)};
    const QByteArray config = QCryptographicHash::hash(fields.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256);
    if (config == aiConfig_) return;
    aiConfig_ = config;
    AiService& ai = AiService::instance();
    if (!s.aiEnabled) {
        ai.setChatProvider(nullptr);
        return;
    }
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
        if (s.aiProviderType == QLatin1String("ollama") && !p.baseUrl.endsWith(QLatin1String("/v1")))
            p.baseUrl =
                (p.baseUrl.endsWith(QLatin1Char('/')) ? p.baseUrl.chopped(1) : p.baseUrl) + QStringLiteral("/v1");
        ai.setChatProvider(OpenAiCompatibleProvider::create(std::move(p)));
    } catch (const std::exception& e) {
        ai.setChatProvider(nullptr);
        log::error(QStringLiteral("AI"), QStringLiteral("[AI] init failed: ") + sanitizeAiError(errorText(e)));
    }
}

}  // namespace skerrow
