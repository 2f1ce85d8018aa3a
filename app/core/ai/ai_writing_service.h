#pragma once

// AI help with writing, beside AiService (the one front end it calls): the inline
// completion of the text at the caret, the writing actions on a selection (continue,
// rewrite, translate, summarise, explain, an instruction of the user's) and their
// follow-up questions. Every request is a job with an id and a stream of answer pieces;
// cancel() silences the stream and stops the provider. Until the AI subsystem brings
// its job scheduler, jobs start at once, one provider call each.

#include "core/ai/ai_service.h"

#include <QHash>
#include <QObject>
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
};

// One turn of a follow-up conversation.
struct AiConversationTurn {
    bool fromUser = true;
    QString text;
};

struct AiWritingOptions {
    QString customInstruction;
    std::optional<AiTranslateLanguage> targetLanguage;
    // Retrieval from other notes; asked for, not yet served (no note index for AI).
    bool useRag = false;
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

    // The translation target remembered in memory (the settings' at AI set-up, then the
    // user's last pick).
    std::optional<AiTranslateLanguage> rememberedLanguage() const { return remembered_; }
    void setRememberedLanguage(std::optional<AiTranslateLanguage> language) { remembered_ = language; }
    static std::optional<AiTranslateLanguage> langFromCode(const QString& code);

    // True when more than half of the letters of text are Chinese, Japanese or Korean.
    static bool isMostlyCjk(const QString& text);
    // The prompts of an action (what request() sends).
    static AiRequest buildActionRequest(AiWritingAction action, const QString& noteTitle, const QString& text,
                                        const AiWritingOptions& options);
    static AiRequest buildCompletionRequest(const QString& context, const QString& noteTitle);

signals:
    // A request left for the provider: its job name, the length of the text it carries.
    void requestSent(const QString& jobId, const QString& name, int textLength);

private:
    AiWritingService() = default;
    AiWritingHandle start(AiRequest request, const QString& name, int textLength);

    QHash<QString, std::weak_ptr<AiTextStream>> jobs_;
    quint64 nextJob_ = 1;
    std::optional<AiTranslateLanguage> remembered_;
};

}  // namespace skerrow
