#pragma once

// One tag proposed for a note by a recommendation provider, and the interface
// of the providers the tag service asks.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct TagRecommendation {
    QString tagId;  // an existing tag's id, or the name of a tag to create
    std::optional<QString> suggestedName;
    double confidence = 0;
    QString source;  // "rule" or "ai"
    QStringList reasons;
    json::Object evidence;
    QDateTime createdAt = QDateTime::currentDateTime();

    // "TagRecommendation(tagId: t, confidence: 0.60, source: rule, reasons: [a, b])".
    QString toString() const;
    // The evidence map as "{keywords: [meeting, todo]}": texts without quotes.
    QString evidenceText() const;
};

class TagRecommendationProvider {
public:
    virtual ~TagRecommendationProvider() = default;
    virtual QString providerId() const = 0;
    virtual QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList existingTagIds,
                                                          QString title) = 0;
};

}  // namespace skerrow
