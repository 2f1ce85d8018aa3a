#pragma once

// What the editor asks of AI (writing actions, extraction, inline completion), handed in by its
// host through the configuration so the editor reaches no service of its own. The calls raise
// as the services do (AppError "AI provider is not configured", ...).

#include "core/ai/writing/ai_extraction_service.h"
#include "core/ai/writing/ai_writing_service.h"
#include "core/ai/pipeline/ai_streamed_job.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::rich {

class EditorAi {
public:
    virtual ~EditorAi() = default;

    virtual bool isConfigured() const = 0;
    // A request of the editor's own (a template from a description), answered as a stream.
    virtual std::shared_ptr<AiTextStream> stream(AiRequest request) = 0;
    // A request answered whole (a whiteboard block's generation).
    virtual QCoro::Task<AiResult> complete(AiRequest request) = 0;
    virtual AiWritingHandle requestCompletion(const QString& context, const QString& noteId, const QString& noteTitle) = 0;
    virtual AiWritingHandle request(AiWritingAction action, const QString& noteId, const QString& noteTitle,
                                    const QString& text, const AiWritingOptions& options) = 0;
    virtual AiWritingHandle requestWithHistory(AiWritingAction action, const QString& question,
                                               const std::vector<AiConversationTurn>& conversation) = 0;
    virtual AiExtractionHandle extract(const QString& text, const QString& noteId, const QString& noteTitle,
                                       AiExtractionType type) = 0;
    // A document from one of the built-in templates for the user's topic (only the topic is sent).
    virtual AiJobHandle generateTemplate(bool chinese, const QString& templateId, const QString& topic) = 0;
    // Cancels a writing, extraction or template job; unknown ids are ignored.
    virtual void cancel(const QString& jobId) = 0;
    // The translation target remembered for the process (the user's last pick).
    virtual std::optional<AiTranslateLanguage> rememberedLanguage() const = 0;
    virtual void setRememberedLanguage(std::optional<AiTranslateLanguage> language) = 0;
};

struct EditorAiConfig {
    // The host's AI for the writing actions, extraction and inline completion; none: the editor
    // sends nothing to AI.
    std::shared_ptr<EditorAi> service;
    bool ghostText = false;   // inline completion switched on
    bool ragWriting = false;  // writing actions draw on the vault's notes
};

}  // namespace skerrow::rich
