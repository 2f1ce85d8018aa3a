#pragma once

// The note list's searches: the full-text hits of the last keyword query (asked
// of the derived index once per query) and the semantic hits, asked of an
// `EmbeddingSearch`. Semantic searches are not cancelled; only the newest one
// may store its answer, so a slow earlier search never replaces a newer result.

#include "services/explorer/filter_pipeline.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

// Search by meaning over the open vault's notes (the AI services' embedding index).
class EmbeddingSearch {
public:
    virtual ~EmbeddingSearch() = default;
    virtual bool isAvailable() const = 0;
    // At most limit hits of similarity floor or more, best first. May raise.
    virtual QCoro::Task<std::vector<SemanticHit>> search(QString text, int limit, double floor) = 0;
};

// How far the embedding index has come through the vault's notes ("12 / 340").
struct IndexProgress {
    int current = 0;
    int total = 0;
    bool operator==(const IndexProgress&) const = default;
};

struct SemanticSettings {
    QString precision = QStringLiteral("balanced");
    int maxResults = 20;
    double titleBonus = 0.15;
    double bodyBonus = 0.05;
};

// "broad" 0.4, "precise" 0.7, anything else 0.55.
double similarityFloor(const QString& precision);

class SearchController {
public:
    // The derived index's search: nothing while the index is not initialised.
    using FullTextSearch = std::function<std::optional<std::vector<SearchResult>>(const QString& query, int limit)>;
    using Listener = std::function<void()>;
    using NotesNow = std::function<EntryList()>;

    SearchController();
    ~SearchController();
    SearchController(const SearchController&) = delete;
    SearchController& operator=(const SearchController&) = delete;

    void setFullTextSearch(FullTextSearch search);
    // The hits of query (lower-case, trimmed), searched only when it differs from the cached
    // one; an empty query or an index that is not ready gives no hits and forgets the cache.
    const SearchHits& hitsFor(const QString& query);
    // The derived index changed: the next read searches again.
    void invalidateHits();
    // Changes whenever the hits may have changed (memo key).
    quint64 hitsRevision() const { return hitsRevision_; }

    void setEmbeddingSearch(std::shared_ptr<EmbeddingSearch> search);
    bool semanticAvailable() const;
    // Starts a search for text (trimmed; empty or unavailable clears the results). The
    // answer is boosted against the notes as they are when it arrives, and dropped when a
    // newer search started meanwhile or the search text (currentText) moved on.
    QCoro::Task<void> runSemanticSearch(QString text, SemanticSettings settings, NotesNow notesNow,
                                        std::function<QString()> currentText);
    void clearSemantic();
    // The index's run over the notes; none once it ended. Listeners are told of a change.
    void setIndexProgress(std::optional<IndexProgress> progress);
    const std::optional<IndexProgress>& indexProgress() const { return indexProgress_; }
    const std::vector<SemanticHit>& semanticResults() const;
    bool semanticSearching() const;
    quint64 semanticRevision() const;

    // Told after the semantic state changed.
    int addListener(Listener listener);
    void removeListener(int id);

    struct SemanticState;

private:
    FullTextSearch fullText_;
    QString hitsQuery_;
    SearchHits hits_;
    quint64 hitsRevision_ = 0;
    std::shared_ptr<SemanticState> semantic_;
    std::optional<IndexProgress> indexProgress_;
};

// Adds the title or body bonus to each hit of a note in notes, clamps to 0..1 and sorts best first.
std::vector<SemanticHit> boostSemanticHits(std::vector<SemanticHit> hits, const QString& text, const EntryList& notes,
                                           const SemanticSettings& settings);

}  // namespace skerrow::explorer
