#pragma once

// One tag proposed for a note by a recommendation provider: a value the tag service, the chat
// and the dialogs pass around.

#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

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

}  // namespace skerrow
