#pragma once

// A document from one of the built-in templates for a topic the user describes, run as a
// streamed job of the AI job queue. The topic stands wrapped as user content, so text in it
// cannot close its wrapper or pass for the template's rules.

#include "core/ai/pipeline/ai_streamed_job.h"
#include "core/ai/templates/ai_template_catalogue.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

using AiTemplateHandle = AiJobHandle;

// Without state: the catalogue is constant and each request lives in its job.
class AiTemplateService {
public:
    static constexpr double kTemperature = 0.7;
    static constexpr int kMaxTokens = 3000;

    static const std::vector<AiTemplate>& templates() { return aiTemplates(); }
    static std::optional<AiTemplate> getTemplate(const QString& id) { return aiTemplate(id); }

    // The request generate sends. Raises AiProviderException "Unknown template: <id>" or
    // "Description cannot be empty".
    static AiRequest buildRequest(bool chinese, const QString& templateId, const QString& description);
    // Starts the job (on the process's queue unless one is given). Raises AiProviderException
    // "AI provider is not configured", then as buildRequest.
    static AiTemplateHandle generate(bool chinese, const QString& templateId, const QString& description);
    static AiTemplateHandle generate(AiJobScheduler& scheduler, bool chinese, const QString& templateId,
                                     const QString& description);
    static void cancel(const QString& jobId) { AiJobScheduler::instance().cancel(jobId); }

    AiTemplateService() = delete;
};

}  // namespace skerrow
