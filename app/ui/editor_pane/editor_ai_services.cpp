#include "ui/editor_pane/editor_ai_services.h"

#include "core/ai/ai_service.h"

namespace skerrow {

namespace {

class ServiceEditorAi final : public rich::EditorAi {
public:
    bool isConfigured() const override { return AiService::instance().isConfigured(); }
    std::shared_ptr<AiTextStream> stream(AiRequest request) override {
        return AiService::instance().stream(std::move(request));
    }
    AiWritingHandle requestCompletion(const QString& context, const QString& noteId, const QString& noteTitle) override {
        return AiWritingService::instance().requestCompletion(context, noteId, noteTitle);
    }
    AiWritingHandle request(AiWritingAction action, const QString& noteId, const QString& noteTitle, const QString& text,
                            const AiWritingOptions& options) override {
        return AiWritingService::instance().request(action, noteId, noteTitle, text, options);
    }
    AiWritingHandle requestWithHistory(AiWritingAction action, const QString& question,
                                       const std::vector<AiConversationTurn>& conversation) override {
        return AiWritingService::instance().requestWithHistory(action, question, conversation);
    }
    AiExtractionHandle extract(const QString& text, const QString& noteId, const QString& noteTitle,
                               AiExtractionType type) override {
        return AiExtractionService::instance().extract(text, noteId, noteTitle, type);
    }
    // Job ids of the two services never meet; each ignores the other's.
    void cancel(const QString& jobId) override {
        AiWritingService::instance().cancel(jobId);
        AiExtractionService::instance().cancel(jobId);
    }
    std::optional<AiTranslateLanguage> rememberedLanguage() const override {
        return AiWritingService::instance().rememberedLanguage();
    }
    void setRememberedLanguage(std::optional<AiTranslateLanguage> language) override {
        AiWritingService::instance().setRememberedLanguage(language);
    }
};

}  // namespace

std::shared_ptr<rich::EditorAi> serviceEditorAi() {
    return std::make_shared<ServiceEditorAi>();
}

}  // namespace skerrow
