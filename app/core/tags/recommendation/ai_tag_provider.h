#pragma once

// Tags proposed by the configured AI chat provider. Without a provider, for
// short content or when the call or its answer fails, it proposes nothing.

#include "core/tags/recommendation/tag_recommendation.h"

namespace skerrow {

class TagServiceV2;

class AiTagProvider : public TagRecommendationProvider {
public:
    explicit AiTagProvider(const TagServiceV2& service) : service_(service) {}

    QString providerId() const override { return QStringLiteral("ai"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList existingTagIds,
                                                  QString title) override;

    // Turns the model's answer ({"tags": [{"name", "confidence", "reason"}]}) into
    // recommendations, names matched against the vault's tags; at most limit.
    // FormatError or TypeError for an answer of another shape.
    QList<TagRecommendation> parseAnswer(const QString& answer, const QStringList& existingTagIds, int limit) const;

private:
    const TagServiceV2& service_;
};

}  // namespace skerrow
