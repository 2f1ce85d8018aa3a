#include "services/explorer/search_controller.h"

#include "utils/log.h"

#include <QHash>

#include <algorithm>

namespace skerrow::explorer {

struct SearchController::SemanticState {
    std::shared_ptr<EmbeddingSearch> search;
    std::vector<SemanticHit> results;
    bool searching = false;
    quint64 generation = 0;  // of the newest search started
    quint64 revision = 0;
    std::vector<std::pair<int, Listener>> listeners;
    int nextListener = 1;

    void changed() {
        ++revision;
        const auto copy = listeners;
        for (const auto& [id, l] : copy) l();
    }
};

double similarityFloor(const QString& precision) {
    if (precision == QLatin1String("broad")) return 0.4;
    if (precision == QLatin1String("precise")) return 0.7;
    return 0.55;
}

SearchController::SearchController() : semantic_(std::make_shared<SemanticState>()) {}
SearchController::~SearchController() { semantic_->listeners.clear(); }

void SearchController::setFullTextSearch(FullTextSearch search) {
    fullText_ = std::move(search);
    invalidateHits();
}

const SearchHits& SearchController::hitsFor(const QString& query) {
    std::optional<std::vector<SearchResult>> found;
    if (!query.isEmpty() && fullText_) {
        if (query == hitsQuery_) return hits_;
        found = fullText_(query, 50);
    }
    if (!found) {
        if (!hits_.isEmpty() || !hitsQuery_.isEmpty()) ++hitsRevision_;
        hits_.clear();
        hitsQuery_.clear();
        return hits_;
    }
    hits_.clear();
    for (SearchResult& r : *found) hits_.insert(r.noteId, std::move(r));  // a later hit replaces an earlier one
    hitsQuery_ = query;
    ++hitsRevision_;
    return hits_;
}

void SearchController::invalidateHits() {
    hitsQuery_.clear();
    ++hitsRevision_;
}

void SearchController::setEmbeddingSearch(std::shared_ptr<EmbeddingSearch> search) {
    semantic_->search = std::move(search);
    semantic_->changed();  // the list's semantic section comes or goes with it
}

void SearchController::setIndexProgress(std::optional<IndexProgress> progress) {
    if (indexProgress_ == progress) return;
    indexProgress_ = progress;
    semantic_->changed();
}

bool SearchController::semanticAvailable() const { return semantic_->search && semantic_->search->isAvailable(); }

std::vector<SemanticHit> boostSemanticHits(std::vector<SemanticHit> hits, const QString& text, const EntryList& notes,
                                           const SemanticSettings& settings) {
    QHash<QString, const NoteEntry*> byId;
    byId.reserve(qsizetype(notes.size()));
    for (const Entry& e : notes) byId.insert(e->id(), e.get());
    const QString lower = text.toLower();
    for (auto& [id, score] : hits) {
        const NoteEntry* e = byId.value(id);
        if (!e) continue;
        double bonus = 0;
        if (e->meta.title.toLower().contains(lower)) bonus = settings.titleBonus;
        else if (!e->masked && e->text.toLower().contains(lower)) bonus = settings.bodyBonus;
        score = std::clamp(score + bonus, 0.0, 1.0);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const SemanticHit& a, const SemanticHit& b) { return a.second > b.second; });
    return hits;
}

namespace {

QCoro::Task<void> runSearch(std::shared_ptr<SearchController::SemanticState> state, quint64 generation, QString text,
                            SemanticSettings settings, SearchController::NotesNow notesNow,
                            std::function<QString()> currentText);

}  // namespace

QCoro::Task<void> SearchController::runSemanticSearch(QString text, SemanticSettings settings, NotesNow notesNow,
                                                      std::function<QString()> currentText) {
    const QString trimmed = text.trimmed();
    auto state = semantic_;
    const quint64 generation = ++state->generation;
    if (trimmed.isEmpty() || !semanticAvailable()) {
        state->results.clear();
        state->searching = false;
        state->changed();
        co_return;
    }
    state->searching = true;
    state->changed();
    co_await runSearch(state, generation, trimmed, std::move(settings), std::move(notesNow), std::move(currentText));
}

namespace {

QCoro::Task<void> runSearch(std::shared_ptr<SearchController::SemanticState> state, quint64 generation, QString text,
                            SemanticSettings settings, SearchController::NotesNow notesNow,
                            std::function<QString()> currentText) {
    std::shared_ptr<EmbeddingSearch> search = state->search;
    std::vector<SemanticHit> hits;
    bool failed = false;
    try {
        const double floor = similarityFloor(settings.precision);
        hits = co_await search->search(text, settings.maxResults, floor);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("SemanticSearch"), QStringLiteral("Semantic search"), e);
        failed = true;
    }
    // A newer search owns the result now, or the field no longer holds this text.
    if (state->generation != generation) co_return;
    if (currentText && currentText().trimmed() != text) co_return;
    if (failed) {
        state->results.clear();
    } else {
        state->results = boostSemanticHits(std::move(hits), text, notesNow ? notesNow() : EntryList{}, settings);
    }
    state->searching = false;
    state->changed();
}

}  // namespace

void SearchController::clearSemantic() {
    ++semantic_->generation;  // an answer still on its way is no longer wanted
    semantic_->results.clear();
    semantic_->searching = false;
    semantic_->changed();
}

const std::vector<SemanticHit>& SearchController::semanticResults() const { return semantic_->results; }
bool SearchController::semanticSearching() const { return semantic_->searching; }
quint64 SearchController::semanticRevision() const { return semantic_->revision; }

int SearchController::addListener(Listener listener) {
    semantic_->listeners.emplace_back(semantic_->nextListener, std::move(listener));
    return semantic_->nextListener++;
}

void SearchController::removeListener(int id) {
    std::erase_if(semantic_->listeners, [id](const auto& l) { return l.first == id; });
}

}  // namespace skerrow::explorer
