#include "main/ai_settings_link.h"

#include "core/ai/ai_service.h"
#include "main/ai_step.h"
#include "widgets/dialogs/settings_dialog/ai_section.h"

namespace skerrow {

namespace {

class ServiceAiSettingsLink final : public AiSettingsLink {
public:
    void reapply(const AppSettings& settings) override {
        // switchProvider does its work before it returns; the task only tells the end.
        auto switching = AiService::instance().switchProvider(aiConfigFromSettings(settings));
        Q_UNUSED(switching);
    }
    QCoro::Task<void> reapplied(AppSettings settings) override {
        auto switching = AiService::instance().switchProvider(aiConfigFromSettings(settings));
        co_await std::move(switching);
    }
    QCoro::Task<bool> testConnection() override { return AiService::instance().testConnection(); }
    QCoro::Task<QList<AiModelInfo>> listModels() override { return AiService::instance().listModels(); }
    QCoro::Task<std::optional<QList<AiModelInfo>>> testEmbeddingConnection() override {
        return AiService::instance().checkedEmbeddingModels();
    }
    QCoro::Task<QList<AiModelInfo>> listEmbeddingModels() override {
        return AiService::instance().listEmbeddingModels();
    }
};

}  // namespace

std::shared_ptr<AiSettingsLink> makeAiServiceSettingsLink() { return std::make_shared<ServiceAiSettingsLink>(); }

}  // namespace skerrow
