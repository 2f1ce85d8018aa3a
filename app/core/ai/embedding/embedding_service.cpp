#include "core/ai/embedding/embedding_service.h"

#include "core/ai/ai_service.h"
#include "utils/log.h"
#include "utils/worker.h"

namespace skerrow::emb {

namespace {
const QString kTag = QStringLiteral("ai.emb");
}

QString stripFrontMatter(const QString& text) {
    if (!text.startsWith(QLatin1String("---"))) return text;
    const qsizetype end = text.indexOf(QLatin1String("\n---"), 3);
    if (end < 0) return text;
    QString rest = text.mid(end + 4);
    qsizetype i = 0;
    while (i < rest.size() && rest[i].isSpace()) ++i;
    return rest.mid(i);
}

QString embedText(const QString& title, const std::optional<QString>& documentText, const QString& body) {
    QString text;
    if (!title.isEmpty()) text = title + QLatin1Char('\n');
    text += documentText && !documentText->isEmpty() ? *documentText : stripFrontMatter(body);
    if (text.size() > kMaxEmbedUnits) {
        qsizetype cut = kMaxEmbedUnits;
        // A high surrogate last would leave half a character.
        if (text[cut - 1].isHighSurrogate()) --cut;
        text.truncate(cut);
    }
    return text;
}

EmbeddingService::EmbeddingService(EmbeddingStore& store, ReadText readText)
    : store_(store), readText_(std::move(readText)) {}

EmbeddingService::~EmbeddingService() { *alive_ = false; }

QString EmbeddingService::model() const { return AiService::instance().config().embeddingModel; }

bool EmbeddingService::isAvailable() const {
    return store_.isBound() && AiService::instance().supportsEmbedding() && !model().isEmpty();
}

void EmbeddingService::followModel() {
    const QString m = model();
    if (m == followedModel_) return;
    followedModel_ = m;
    store_.purgeOtherModels(m);
}

void EmbeddingService::publish(std::optional<EmbedProgress> p) {
    progress_ = p;
    if (onProgress) onProgress(std::move(p));
}

QCoro::Task<bool> EmbeddingService::generateForNote(EmbedNote note) {
    co_return co_await embedOne(std::move(note), false);
}

QCoro::Task<bool> EmbeddingService::embedOne(EmbedNote note, bool force) {
    if (!isAvailable() || note.hasPassword || note.masked || note.id.isEmpty()) co_return false;
    followModel();
    const QString m = model();
    if (!force && store_.hasUpToDate(note.id, m, note.updatedMs)) co_return false;
    std::shared_ptr<bool> alive = alive_;
    AsyncMutex::Guard turn = co_await requests_.lock();
    if (!*alive) co_return false;
    try {
        std::optional<QString> doc;
        if (readText_) {
            QCoro::Task<std::optional<QString>> reading = readText_(note.id);
            doc = co_await std::move(reading);
        }
        if (!*alive) co_return false;
        const QString text = embedText(note.title, doc, note.body);
        if (text.trimmed().isEmpty()) co_return false;
        AiEmbedRequest request{QStringList{text}, m};
        std::optional<AiEmbedResult> result = co_await AiService::instance().embed(std::move(request));
        if (!*alive) co_return false;
        if (!result || result->vectors.empty() || result->vectors.front().empty()) co_return false;
        if (model() != m) co_return false;  // the model changed while this one was asked
        const std::vector<double>& v = result->vectors.front();
        const bool stored = store_.put(note.id, std::vector<float>(v.begin(), v.end()), m, note.updatedMs);
        if (stored)
            log::info(
                kTag,
                QStringLiteral("[EmbeddingService] generated embedding for %1 (%2 dims)").arg(note.id).arg(v.size()));
        co_return stored;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[EmbeddingService] embed failed for %1: %2")
                             .arg(note.id, AiService::sanitizeError(QString::fromUtf8(e.what()))));
        co_return false;
    }
}

QCoro::Task<int> EmbeddingService::generateForAll(QList<EmbedNote> notes) {
    if (!isAvailable()) co_return 0;
    std::shared_ptr<bool> alive = alive_;
    int stored = 0;
    const int total = int(notes.size());
    for (int i = 0; i < total; ++i) {
        publish(EmbedProgress{i + 1, total, notes[i].title});
        const bool ok = co_await embedOne(notes[i], false);
        if (!*alive) co_return stored;
        if (ok && ++stored % 50 == 0) co_await store_.flush();
        if (!*alive) co_return stored;
    }
    publish(std::nullopt);
    if (store_.isDirty()) co_await store_.flush();
    if (stored > 0)
        log::info(kTag, QStringLiteral("[EmbeddingService] batch complete: %1/%2 generated").arg(stored).arg(total));
    co_return stored;
}

QCoro::Task<int> EmbeddingService::reEmbedAll(QList<EmbedNote> notes, std::function<bool()> cancelled) {
    if (!isAvailable()) co_return 0;
    std::shared_ptr<bool> alive = alive_;
    QList<EmbedNote> open;
    for (EmbedNote& n : notes)
        if (!n.hasPassword) open.append(std::move(n));
    QSet<QString> listed;
    int stored = 0;
    const int total = int(open.size());
    for (int i = 0; i < total; ++i) {
        if (cancelled && cancelled()) co_return stored;
        listed.insert(open[i].id);
        publish(EmbedProgress{i + 1, total, open[i].title});
        const bool ok = co_await embedOne(open[i], true);
        if (!*alive) co_return stored;
        if (ok && ++stored % 50 == 0) co_await store_.flush();
        if (!*alive) co_return stored;
    }
    for (const QString& id : QStringList(store_.ids()))
        if (!listed.contains(id)) store_.remove(id);
    co_await store_.flush();
    if (!*alive) co_return stored;
    publish(std::nullopt);
    log::info(kTag, QStringLiteral("[EmbeddingService] reEmbedAll complete: %1/%2 generated").arg(stored).arg(total));
    co_return stored;
}

QCoro::Task<void> EmbeddingService::removeForNote(QString noteId) {
    store_.remove(noteId);
    co_await store_.flush();
}

QCoro::Task<std::optional<std::vector<float>>> EmbeddingService::embedQuery(QString text) {
    std::shared_ptr<bool> alive = alive_;
    AsyncMutex::Guard turn = co_await requests_.lock();
    if (!*alive) co_return std::nullopt;
    AiEmbedRequest request{QStringList{text}, model()};
    std::optional<AiEmbedResult> result = co_await AiService::instance().embed(std::move(request));
    if (!*alive) co_return std::nullopt;
    if (!result || result->vectors.empty() || result->vectors.front().empty()) co_return std::nullopt;
    const std::vector<double>& v = result->vectors.front();
    co_return std::vector<float>(v.begin(), v.end());
}

QCoro::Task<QList<Hit>> EmbeddingService::search(QString query, int maxResults, double minScore) {
    if (!isAvailable() || query.trimmed().isEmpty()) co_return QList<Hit>{};
    try {
        followModel();
        std::optional<std::vector<float>> q = co_await embedQuery(query);
        if (!q) co_return QList<Hit>{};
        if (store_.count() <= kInPlaceSearchLimit) co_return store_.search(*q, {}, maxResults, minScore);
        std::shared_ptr<bool> alive = alive_;
        SnapshotPtr s = co_await store_.currentSnapshot();
        if (!*alive || !s) co_return QList<Hit>{};
        auto work = [s, query = std::move(*q), maxResults, minScore] {
            return scoreRows(*s, query, {}, maxResults, minScore);
        };
        QList<Hit> hits = co_await runInWorker(std::move(work));
        co_return hits;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[EmbeddingService] search failed: %1")
                             .arg(AiService::sanitizeError(QString::fromUtf8(e.what()))));
        co_return QList<Hit>{};
    }
}

QList<Hit> EmbeddingService::findRelated(const QString& noteId, int limit) const {
    if (!isAvailable()) return {};
    const std::span<const float> v = store_.vector(noteId);
    if (v.empty()) return {};
    try {
        return store_.search(v, QSet<QString>{noteId}, limit, kRelatedMinScore);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[EmbeddingService] findRelated failed: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

}  // namespace skerrow::emb
