#pragma once

// Proposes tags for a note without any AI service, from six sources: a fixed
// keyword table, the names and aliases of the vault's tags, the manual
// hierarchy, the Markdown structure of the content, the co-occurrence counts of
// the tag graph and a fixed table of tags that usually go together.

#include "core/tags/recommendation/tag_recommendation.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace skerrow {

class TagServiceV2;

class RuleBasedProvider : public TagRecommendationProvider {
public:
    explicit RuleBasedProvider(const TagServiceV2& service) : service_(service) {}

    QString providerId() const override { return QStringLiteral("rule"); }
    // Most confident first, one per tag id, none for a tag the note has.
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList existingTagIds,
                                                  QString title) override;
    QList<TagRecommendation> suggestNow(const QString& content, const QStringList& existingTagIds,
                                        const QString& title) const;

    // The sources, each on its own (tests).
    QList<TagRecommendation> matchKeywords(const QString& searchText, const QStringList& existing) const;
    QList<TagRecommendation> matchTagLibrary(const QString& searchText, const QStringList& existing) const;
    QList<TagRecommendation> inferFromDag(const QStringList& existing) const;
    QList<TagRecommendation> matchStructure(const QString& content, const QStringList& existing) const;
    QList<TagRecommendation> matchDataDrivenCoOccurrence(const QStringList& existing) const;
    QList<TagRecommendation> matchStaticCoOccurrence(const QStringList& existing) const;

    // A code unit in U+4E00..U+9FFF, U+3400..U+4DBF or U+3000..U+303F.
    static bool isCjkKeyword(const QString& text);
    // The keyword between ASCII word boundaries, ignoring case.
    static bool matchWordBoundary(const QString& keyword, const QString& text);

private:
    const TagServiceV2& service_;
};

}  // namespace skerrow
