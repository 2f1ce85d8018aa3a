#include "core/ai/knowledge/knowledge_suggestion.h"

#include <QUuid>

namespace skerrow::knowledge {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::vector<TaxonomyNode*> TaxonomyProposal::roots() {
    std::vector<TaxonomyNode*> out;
    for (TaxonomyNode& n : nodes)
        if (!n.parent) out.push_back(&n);
    return out;
}

std::vector<TaxonomyNode*> TaxonomyProposal::childrenOf(const QString& name) {
    std::vector<TaxonomyNode*> out;
    for (TaxonomyNode& n : nodes)
        if (n.parent && *n.parent == name) out.push_back(&n);
    return out;
}

std::vector<TaxonomyNode*> TaxonomyProposal::acceptedRoots() {
    std::vector<TaxonomyNode*> out;
    for (TaxonomyNode& n : nodes)
        if (!n.parent && n.accepted) out.push_back(&n);
    return out;
}

QString suggestionStatusName(SuggestionStatus s) {
    switch (s) {
    case SuggestionStatus::pending: return QStringLiteral("pending");
    case SuggestionStatus::accepted: return QStringLiteral("accepted");
    case SuggestionStatus::rejected: return QStringLiteral("rejected");
    case SuggestionStatus::modified: return QStringLiteral("modified");
    }
    return {};
}

QString titleIssueName(TitleIssueType t) {
    switch (t) {
    case TitleIssueType::defaultTitle: return QStringLiteral("defaultTitle");
    case TitleIssueType::dateOnly: return QStringLiteral("dateOnly");
    case TitleIssueType::importResidue: return QStringLiteral("importResidue");
    case TitleIssueType::lowInfo: return QStringLiteral("lowInfo");
    }
    return {};
}

}  // namespace skerrow::knowledge
