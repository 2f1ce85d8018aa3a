#pragma once

// The organizer's proposals, carried from a scan to the review and the applicator: plain
// in-memory records, never stored. A fresh report's suggestions are pending; only the status
// changes after creation (and the taxonomy nodes' name, parent and accepted flag in review).

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow::knowledge {

enum class SuggestionStatus { pending, accepted, rejected, modified };
enum class TagSuggestionType { addTag, createTag };
enum class TitleIssueType { defaultTitle, dateOnly, importResidue, lowInfo };

QString newUuid();

struct KnowledgeSuggestion {
    QString id;
    QString reason;
    double confidence = 0;
    SuggestionStatus status = SuggestionStatus::pending;

    // Accepted or modified: the applicator applies it.
    bool isApplicable() const { return status == SuggestionStatus::accepted || status == SuggestionStatus::modified; }

protected:
    KnowledgeSuggestion(QString reason, double confidence, SuggestionStatus status, std::optional<QString> id)
        : id(id ? *id : newUuid()), reason(std::move(reason)), confidence(confidence), status(status) {}
};

struct SuggestionFields {
    QString reason;
    double confidence = 0;
    SuggestionStatus status = SuggestionStatus::pending;
    std::optional<QString> id;
};

// Distinct from the tag service's stored suggestion of the same name.
struct TagSuggestion : KnowledgeSuggestion {
    TagSuggestion(TagSuggestionType type, QString noteId, QString tagName, std::optional<QString> tagId,
                  SuggestionFields f)
        : KnowledgeSuggestion(std::move(f.reason), f.confidence, f.status, std::move(f.id)),
          type(type), noteId(std::move(noteId)), tagName(std::move(tagName)), tagId(std::move(tagId)) {}
    TagSuggestionType type;
    QString noteId;
    QString tagName;
    std::optional<QString> tagId;
};

struct TitleSuggestion : KnowledgeSuggestion {
    TitleSuggestion(QString noteId, QString currentTitle, QString suggestedTitle, TitleIssueType issue,
                    SuggestionFields f)
        : KnowledgeSuggestion(std::move(f.reason), f.confidence, f.status, std::move(f.id)),
          noteId(std::move(noteId)), currentTitle(std::move(currentTitle)), suggestedTitle(std::move(suggestedTitle)),
          issue(issue) {}
    QString noteId;
    QString currentTitle;
    QString suggestedTitle;
    TitleIssueType issue;
};

struct WikiLinkSuggestion : KnowledgeSuggestion {
    WikiLinkSuggestion(QString sourceNoteId, QString targetNoteId, QString targetTitle,
                       std::optional<QString> anchorText, SuggestionFields f)
        : KnowledgeSuggestion(std::move(f.reason), f.confidence, f.status, std::move(f.id)),
          sourceNoteId(std::move(sourceNoteId)), targetNoteId(std::move(targetNoteId)),
          targetTitle(std::move(targetTitle)), anchorText(std::move(anchorText)) {}
    QString sourceNoteId;
    QString targetNoteId;
    QString targetTitle;
    std::optional<QString> anchorText;
};

struct TagStyleSuggestion : KnowledgeSuggestion {
    TagStyleSuggestion(QString tagId, QString tagName, QString archetype, SuggestionFields f)
        : KnowledgeSuggestion(std::move(f.reason), f.confidence, f.status, std::move(f.id)),
          tagId(std::move(tagId)), tagName(std::move(tagName)), archetype(std::move(archetype)) {}
    QString tagId;
    QString tagName;
    QString archetype;
};

struct TaxonomyNode {
    QString name;
    std::optional<QString> parent;
    QList<int> noteIndices;  // 1-based, within the request's notes
    bool isExisting = false;
    bool accepted = true;
};

struct TaxonomyProposal {
    std::vector<TaxonomyNode> nodes;
    QHash<int, QString> noteIdByIndex;

    std::vector<TaxonomyNode*> roots();
    std::vector<TaxonomyNode*> childrenOf(const QString& name);  // exact, case-sensitive
    std::vector<TaxonomyNode*> acceptedRoots();
};

struct KnowledgeReport {
    std::vector<TagSuggestion> tagSuggestions;
    std::vector<TitleSuggestion> titleSuggestions;
    std::vector<WikiLinkSuggestion> wikiLinkSuggestions;
    std::vector<TagStyleSuggestion> tagStyleSuggestions;
    std::optional<TaxonomyProposal> taxonomy;
    bool taxonomyFailed = false;
    QStringList skippedNoteIds;
    int scannedCount = 0;
    int totalNotes = 0;
    int incompleteCount = 0;
    bool isIncremental = false;
    // AI answers of the scan that could not be read (no JSON array, or the request failed):
    // no suggestion then means nothing was learnt, not that all is well.
    int unreadAnswers = 0;

    int totalSuggestions() const {
        return int(tagSuggestions.size() + titleSuggestions.size() + wikiLinkSuggestions.size() +
                   tagStyleSuggestions.size());
    }
};

QString suggestionStatusName(SuggestionStatus s);
QString titleIssueName(TitleIssueType t);

}  // namespace skerrow::knowledge
