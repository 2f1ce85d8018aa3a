#pragma once

// AI extraction from a whole note: action items, key points, an outline or a summary card,
// streamed back as Markdown. Each request is a streamed job of the AI job queue (named
// "extract_" + kind; two at a time with the writing and template jobs, a brief failure before
// any piece tried again) whose stream carries the pieces, then the end or one error; cancel()
// silences it and stops the provider.

#include "core/ai/ai_service.h"
#include "core/ai/pipeline/ai_streamed_job.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace skerrow {

enum class AiExtractionType { actionItems, keyPoints, outline, summaryCard };

// "actionItems", "keyPoints", "outline", "summaryCard"; the kind of such a name, or nothing.
QString aiExtractionTypeName(AiExtractionType type);
std::optional<AiExtractionType> aiExtractionTypeFromName(const QString& name);
// The menu's name of the kind in the current language ("AI: Extract Key Points" / "AI: 提取要点").
QString aiExtractionTypeLabel(AiExtractionType type);

struct AiExtractionHandle {
    QString jobId;
    AiExtractionType type = AiExtractionType::keyPoints;
    std::shared_ptr<AiTextStream> stream;
};

class AiExtractionService : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxTextChars = 10'000;
    static constexpr double kTemperature = 0.3;

    static AiExtractionService& instance();

    // Raises AiProviderException "AI provider is not configured" without a provider and
    // "No content to extract from" for blank text, before any job exists. The trimmed text is
    // sent, cut to 10,000 UTF-16 units.
    AiExtractionHandle extract(const QString& text, const QString& noteId, const QString& noteTitle, AiExtractionType type);
    // Cancels a running job; unknown ids are ignored.
    void cancel(const QString& jobId);
    int runningJobs() const;

    // The request extract() sends.
    static AiRequest buildRequest(const QString& text, const QString& noteTitle, AiExtractionType type);
    static int maxTokens(AiExtractionType type);

signals:
    void requestSent(const QString& jobId, const QString& name, int textLength);

private:
    AiExtractionService() = default;

    AiServiceJobs jobs_{this};
};

}  // namespace skerrow
