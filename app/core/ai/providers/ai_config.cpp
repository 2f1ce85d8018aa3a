#include "core/ai/providers/ai_config.h"

namespace skerrow {

namespace {

struct Preset {
    const char* name;
    const char* url;
};

// The hosts of the presets' defaults, in one table.
constexpr Preset kPresets[] = {
    {"ollama", "http://localhost:11434"},
    {"openai", "https://api.openai.com/v1"},
    {"anthropic", "https://api.anthropic.com"},
    {"deepseek", "https://api.deepseek.com"},
    {"qwen", "https://dashscope.aliyuncs.com/compatible-mode/v1"},
    {"doubao", "https://ark.cn-beijing.volces.com/api/v3"},
};

}  // namespace

QString aiProviderTypeName(AiProviderType type) {
    switch (type) {
    case AiProviderType::ollama: return QStringLiteral("ollama");
    case AiProviderType::openaiCompatible: return QStringLiteral("openaiCompatible");
    case AiProviderType::anthropic: return QStringLiteral("anthropic");
    }
    return {};
}

QString aiProviderTypeText(AiProviderType type) { return QStringLiteral("AiProviderType.") + aiProviderTypeName(type); }

AiProviderType aiProviderTypeForPreset(const QString& preset) {
    if (preset == QLatin1String("ollama")) return AiProviderType::ollama;
    if (preset == QLatin1String("anthropic")) return AiProviderType::anthropic;
    return AiProviderType::openaiCompatible;
}

QString AiConfig::defaultUrlForPreset(const QString& preset) {
    for (const Preset& p : kPresets)
        if (preset == QLatin1String(p.name)) return QString::fromLatin1(p.url);
    return {};
}

bool AiConfig::isConfigured() const {
    if (!enabled || baseUrl.isEmpty()) return false;
    return providerType == AiProviderType::ollama || !apiKey.isEmpty();
}

bool AiConfig::hasIndependentEmbeddingProvider() const {
    return !embeddingProviderType.isEmpty() && embeddingProviderType != QLatin1String("same");
}

QString AiConfig::toString() const {
    return QStringLiteral("AiConfig(%1, enabled=%2, model=%3)")
        .arg(aiProviderTypeName(providerType), enabled ? QStringLiteral("true") : QStringLiteral("false"), model);
}

json::Object AiConfig::toJson() const {
    json::Object o;
    o["providerType"] = json::str(aiProviderTypeName(providerType));
    o["apiKey"] = json::str(apiKey);
    o["baseUrl"] = json::str(baseUrl);
    o["model"] = json::str(model);
    o["enabled"] = enabled;
    o["temperature"] = temperature;
    o["maxTokens"] = std::int64_t(maxTokens);
    o["embeddingModel"] = json::str(embeddingModel);
    o["embeddingProviderType"] = json::str(embeddingProviderType);
    o["embeddingBaseUrl"] = json::str(embeddingBaseUrl);
    o["embeddingApiKey"] = json::str(embeddingApiKey);
    o["forceVision"] = forceVision;
    return o;
}

json::Object AiMessage::toJson() const {
    json::Object o;
    o["role"] = json::str(role);
    o["content"] = json::str(content);
    return o;
}

AiMessage AiMessage::fromJson(const json::Object& o) { return {json::getString(o, "role"), json::getString(o, "content")}; }

QString AiResult::toString() const {
    return QStringLiteral("AiResult(model=%1, in=%2, out=%3, %4ms)")
        .arg(model)
        .arg(inputTokens)
        .arg(outputTokens)
        .arg(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

QString AiEmbedResult::toString() const {
    return QStringLiteral("AiEmbedResult(model=%1, count=%2, dims=%3)").arg(model).arg(vectors.size()).arg(dims);
}

}  // namespace skerrow
