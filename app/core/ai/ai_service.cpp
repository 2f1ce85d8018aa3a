#include "core/ai/ai_service.h"

namespace skerrow {

AiService& AiService::instance() {
    static AiService service;
    return service;
}

QCoro::Task<AiResult> AiService::complete(AiRequest request) {
    // Hold the provider for the whole call, even if it is replaced meanwhile.
    const std::shared_ptr<AiChatProvider> provider = provider_;
    if (!provider) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    co_return co_await provider->complete(std::move(request));
}

}  // namespace skerrow
