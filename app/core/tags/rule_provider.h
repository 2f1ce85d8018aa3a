#pragma once

// Proposes tags for a note without any AI service, from six sources: a fixed
// keyword table, the names and aliases of the vault's tags, the manual
// hierarchy, the Markdown structure of the content, the co-occurrence counts of
// the tag graph and a fixed table of tags that usually go together. The fixed
// tables name their tags in English; for a note written in Chinese they are
// proposed by their Chinese names, as the vault's tag of that name when it has one.

#include "core/tags/recommendation/tag_recommendation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow {

class TagServiceV2;

// What the rule provider reads of the tag service for one note: the vault's tags the text may
// name, and the proposals of the sources that look at the note's tags only. Plain values.
struct RuleTagContext {
    struct LibraryTag {
        QString tagId;
        QStringList candidates;  // the name, then the aliases
        double confidence = 0;
    };
    std::vector<LibraryTag> library;
    // Every live tag by its lower-cased name and aliases (the note's own tags included).
    QHash<QString, QString> idByName;
    QList<TagRecommendation> fromDag;
    QList<TagRecommendation> fromData;
    QList<TagRecommendation> fromStatic;
};

class RuleBasedProvider : public TagRecommendationProvider {
public:
    explicit RuleBasedProvider(const TagServiceV2& service) : service_(service) {}

    QString providerId() const override { return QStringLiteral("rule"); }
    // Most confident first, one per tag id, none for a tag the note has. The text is scored
    // on a worker.
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList existingTagIds,
                                                  QString title) override;
    // The same, here and now.
    QList<TagRecommendation> suggestNow(const QString& content, const QStringList& existingTagIds,
                                        const QString& title) const;

    // UI thread: the service's part, in proportion to the vault's tags.
    RuleTagContext context(const QStringList& existingTagIds) const;
    // Any thread: the text's part, in one pass over it per kind of match.
    static QList<TagRecommendation> score(const RuleTagContext& context, const QString& content,
                                          const QStringList& existingTagIds, const QString& title);

    // The sources, each on its own (tests).
    QList<TagRecommendation> matchKeywords(const QString& searchText, const QStringList& existing) const;
    QList<TagRecommendation> matchTagLibrary(const QString& searchText, const QStringList& existing) const;
    QList<TagRecommendation> inferFromDag(const QStringList& existing) const;
    QList<TagRecommendation> matchStructure(const QString& content, const QStringList& existing) const;
    QList<TagRecommendation> matchDataDrivenCoOccurrence(const QStringList& existing) const;
    QList<TagRecommendation> matchStaticCoOccurrence(const QStringList& existing) const;

    // More Han characters than words in Latin letters.
    static bool writtenInChinese(const QString& text);
    // A code unit in U+4E00..U+9FFF, U+3400..U+4DBF or U+3000..U+303F.
    static bool isCjkKeyword(const QString& text);
    // The keyword between ASCII word boundaries, ignoring case.
    static bool matchWordBoundary(const QString& keyword, const QString& text);

private:
    const TagServiceV2& service_;
};

}  // namespace skerrow
