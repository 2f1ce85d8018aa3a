#pragma once

// Turns a list of notes into a knowledge report: reads each note's document through the vault,
// takes its plain text, and runs the phases in order (a tag taxonomy or tag assignments, titles,
// wiki links and, in the full scan, tag styles by rule). The AI phases send one-shot requests to
// the AI service and read JSON arrays out of the answers; each phase catches its own failures.
// A scan changes nothing. A cancelled scan stops before its next read or request.

#include "core/ai/knowledge/knowledge_suggestion.h"
#include "core/vault/knowledge_vault.h"

#include <atomic>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {
class AiService;
}

namespace skerrow::knowledge {

// Set from the UI thread (the organizer closing); read between the scan's steps.
class ScanCancel {
public:
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

private:
    std::atomic_bool cancelled_{false};
};

class KnowledgeSuggestionEngine {
public:
    using Progress = std::function<void(int done, int total)>;
    // The most characters of note elements in one taxonomy request; further notes go in
    // further requests.
    static constexpr qsizetype kTaxonomyBudget = 60'000;

    // Its requests go to the owner's AI front end.
    KnowledgeSuggestionEngine(AiService& ai, std::shared_ptr<KnowledgeVault> vault,
                              std::shared_ptr<ScanCancel> cancel = std::make_shared<ScanCancel>());

    QCoro::Task<KnowledgeReport> analyzeForOrganizer(std::vector<KnowledgeNote> notes, Progress onProgress,
                                                     QString granularity, bool allMode);
    QCoro::Task<KnowledgeReport> analyzeForBatch(std::vector<KnowledgeNote> notes, Progress onProgress);
    QCoro::Task<KnowledgeReport> analyzeIncremental(std::vector<KnowledgeNote> notes, Progress onProgress);

    static bool isIncomplete(const KnowledgeNote& note);
    static int countIncompleteNotes(const std::vector<KnowledgeNote>& notes);
    // The text of a primary document's blocks ("text", "code", "latex", each followed by a line
    // break); raises for a body or block member of the wrong kind.
    static QString extractTextContent(const json::Object& document);
    // The titles (lower-cased) the note's wiki links point at: its "wiki" spans and "[[…]]" text.
    static QStringList linkedTitlesOf(const json::Object& document);
    // One note of a request's user prompt.
    static QString noteElement(int index, const QString& title, const QString& text, qsizetype cut,
                               const QString& titleAttribute = QStringLiteral("title"));

    struct NoteContent {
        QString noteId;
        QString title;
        QString text;
        QStringList linkedTitles;  // lower-cased: a link already there is not proposed again
    };

    // The phases, over read notes in scan order (public for tests).
    QCoro::Task<std::optional<TaxonomyProposal>> analyzeTagTaxonomy(std::vector<NoteContent> notes, QString granularity);
    QCoro::Task<std::vector<TagSuggestion>> analyzeTagsIncremental(std::vector<NoteContent> notes);
    QCoro::Task<std::vector<TitleSuggestion>> analyzeTitles(std::vector<NoteContent> notes, bool allMode);
    QCoro::Task<std::vector<WikiLinkSuggestion>> analyzeWikiLinks(std::vector<NoteContent> notes);
    std::vector<TagStyleSuggestion> analyzeTagStyles() const;

    // How many taxonomy requests the last taxonomy phase sent.
    int taxonomyRequests() const { return taxonomyRequests_; }

private:
    struct ReadNotes {
        std::vector<NoteContent> contents;
        QStringList skipped;
    };
    QCoro::Task<KnowledgeReport> analyze(std::vector<KnowledgeNote> notes, Progress onProgress, QString granularity,
                                         bool allMode);
    QCoro::Task<ReadNotes> readNotes(std::vector<KnowledgeNote> notes, bool incremental);
    QCoro::Task<QString> complete(QString systemPrompt, QString userPrompt, double temperature, int maxTokens,
                                  QString kind);
    void checkCancelled() const;

    AiService& ai_;
    std::shared_ptr<KnowledgeVault> vault_;
    std::shared_ptr<ScanCancel> cancel_;
    int taxonomyRequests_ = 0;
    // The AI's answers of the current scan that held no readable JSON array, or failed.
    int unreadAnswers_ = 0;
};

}  // namespace skerrow::knowledge
