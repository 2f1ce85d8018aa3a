#pragma once

// AI help with writing, beside AiService (the one front end it calls): the inline
// completion of the text at the caret, the writing actions on a selection (continue,
// rewrite, translate, summarise, explain, an instruction of the user's) and their
// follow-up questions. Every request is a streamed job of the AI job queue (two at a time,
// a brief failure before any piece tried again) with an id and a stream of answer pieces;
// cancel() silences the stream and stops the provider.

#include "core/ai/ai_service.h"
#include "core/ai/pipeline/ai_streamed_job.h"
#include "core/ai/rag/rag_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {

enum class AiWritingAction { continueWriting, rewrite, translate, summarize, explain, custom };
enum class AiTranslateLanguage { chinese, english, japanese, korean, french, spanish };

// "continueWriting", "rewrite", ... (the job's name); the action of such a name, or nothing.
QString aiWritingActionName(AiWritingAction action);
std::optional<AiWritingAction> aiWritingActionFromName(const QString& name);
// The title the suggestion panel shows, in the current language.
QString aiWritingActionLabel(AiWritingAction action);
// "zh", "en", "ja", "ko", "fr", "es".
QString aiTranslateLanguageCode(AiTranslateLanguage language);
// The language's name in the current language ("French" / "法语").
QString aiTranslateLanguageLabel(AiTranslateLanguage language);
const std::vector<AiTranslateLanguage>& aiTranslateLanguages();

struct AiWritingHandle {
    QString jobId;
    std::shared_ptr<AiTextStream> stream;
    // The notes this request drew on, its own (never another request's), filled inside its job
    // before its first piece; none when it asked for no context or nothing matched.
    std::shared_ptr<const std::vector<RagSource>> sourceList;

    const std::vector<RagSource>& sources() const;
};

// One turn of a follow-up conversation.
struct AiConversationTurn {
    bool fromUser = true;
    QString text;
};

struct AiWritingOptions {
    QString customInstruction;
    std::optional<AiTranslateLanguage> targetLanguage;
    // Draw on the user's notes: retrieval over ragSearch and ragNotes (the caller's session)
    // inside the job; without a search that is available the request goes on without it.
    bool useRag = false;
    std::shared_ptr<RagSearch> ragSearch;
    RagNotes ragNotes;
};

class AiWritingService : public QObject {
    Q_OBJECT

public:
    static constexpr int kCompletionContextChars = 2000;
    static constexpr int kMaxRequestChars = 8000;
    static constexpr double kCompletionTemperature = 0.4;
    static constexpr int kCompletionLimit = 60;

    static AiWritingService& instance();

    // The inline completion of context (its last 2,000 characters). Raises AiProviderException
    // "AI provider is not configured" or "No context for completion".
    AiWritingHandle requestCompletion(const QString& context, const QString& noteId, const QString& noteTitle);
    // A writing action on text (cut to 8,000 UTF-16 units). Raises "AI provider is not configured",
    // and "No text selected" when the trimmed text is empty for any action but continueWriting.
    AiWritingHandle request(AiWritingAction action, const QString& noteId, const QString& noteTitle, const QString& text,
                            const AiWritingOptions& options = {});
    // A follow-up question on an action's answer; the job is named "<action>_followup".
    AiWritingHandle requestWithHistory(AiWritingAction action, const QString& question,
                                       const std::vector<AiConversationTurn>& conversation);
    // Cancels a running job (its stream says nothing more); unknown ids are ignored.
    void cancel(const QString& jobId);
    int runningJobs() const;
    // The sources of the latest request(): emptied when it starts, filled when its retrieval
    // found any. Another window's request may have replaced them: a handle's own are sources().
    const std::vector<RagSource>& lastRagSources() const { return lastRagSources_; }

    // The translation target remembered in memory (the settings' at AI set-up, then the
    // user's last pick).
    std::optional<AiTranslateLanguage> rememberedLanguage() const { return remembered_; }
    void setRememberedLanguage(std::optional<AiTranslateLanguage> language) { remembered_ = language; }
    static std::optional<AiTranslateLanguage> langFromCode(const QString& code);

    // The prompts of an action (what request() sends).
    static AiRequest buildActionRequest(AiWritingAction action, const QString& noteTitle, const QString& text,
                                        const AiWritingOptions& options);
    static AiRequest buildCompletionRequest(const QString& context, const QString& noteTitle);
    // The conversation goes as history, the question unchanged as the last user turn.
    static AiRequest buildFollowUpRequest(AiWritingAction action, const QString& question,
                                          const std::vector<AiConversationTurn>& conversation);

signals:
    // A request left for the provider: its job name, the length of the text it carries.
    void requestSent(const QString& jobId, const QString& name, int textLength);

private:
    AiWritingService() = default;
    AiWritingHandle start(AiStreamedJobSpec spec, const QString& name, int textLength,
                          std::shared_ptr<const std::vector<RagSource>> sources = nullptr);
    static QCoro::Task<AiRequest> enrich(QPointer<AiWritingService> self, quint64 serial, AiRequest request,
                                         QString text, std::shared_ptr<RagSearch> search, RagNotes notes,
                                         std::shared_ptr<AiJob> job, std::shared_ptr<std::vector<RagSource>> sources);

    AiServiceJobs jobs_{this};
    std::optional<AiTranslateLanguage> remembered_;
    std::vector<RagSource> lastRagSources_;
    quint64 lastRequest_ = 0;
};

}  // namespace skerrow
