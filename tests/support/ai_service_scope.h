#pragma once

// The process's AI service on an OpenAI-compatible client of a stand-in for a scope: the
// writing actions and the completion stream from it, and the service has no provider after.

#include "ai_standin.h"
#include "core/ai/ai_service.h"
#include "core/ai/pipeline/ai_job_scheduler.h"
#include "core/ai/providers/openai_compatible_provider.h"

namespace skerrow::test {

// An OpenAI-compatible client of the stand-in, without a key.
inline std::shared_ptr<AiProvider> standInProvider(const AiStandIn& standIn) {
    return OpenAiCompatibleProvider::create({standIn.v1(), {}, QStringLiteral("stand-in")});
}

class AiServiceScope {
public:
    explicit AiServiceScope(const AiStandIn& standIn) { AiService::instance().setChatProvider(standInProvider(standIn)); }
    // No job of the scope's is left to come back (a retry) in the next test.
    ~AiServiceScope() {
        AiJobScheduler::instance().cancelAll();
        AiService::instance().setChatProvider(nullptr);
    }
    AiServiceScope(const AiServiceScope&) = delete;
    AiServiceScope& operator=(const AiServiceScope&) = delete;
};

}  // namespace skerrow::test
