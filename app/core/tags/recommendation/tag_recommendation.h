#pragma once

// The interface of the providers the tag service asks for tags to propose.

#include "models/tag_recommendation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagRecommendationProvider {
public:
    virtual ~TagRecommendationProvider() = default;
    virtual QString providerId() const = 0;
    virtual QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList existingTagIds,
                                                          QString title) = 0;
};

}  // namespace skerrow
