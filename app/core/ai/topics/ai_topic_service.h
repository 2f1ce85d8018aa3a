#pragma once

// The topic role of every note: the user's choice, else what the AI said before (cached in
// the vault's encrypted blob "derived/ai_topic_cache"), else fixed rules over the note's kind,
// title and tags. One per open vault (the session owns it), so no vault's classifications
// ever reach another vault's blob.

#include "core/ai/topics/topic_classification.h"
#include "models/note_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::topics {

class AiTopicService : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchLimit = 50;
    static constexpr int kChunkSize = 5;
    static constexpr qint64 kChunkPauseMs = 500;
    static inline const QString kBlobKey = QStringLiteral("derived/ai_topic_cache");

    struct Hooks {
        // The blob's bytes; nothing when absent. present tells absent from unreadable.
        std::function<std::optional<QByteArray>()> readBlob;
        std::function<bool()> blobPresent;
        std::function<QCoro::Task<void>(QByteArray)> writeBlob;
        // The note's tag names (the legacy list when unset).
        std::function<QStringList(const NoteEntry&)> tagsOf;
    };

    explicit AiTopicService(Hooks hooks = {}, QObject* parent = nullptr);
    ~AiTopicService() override;

    // Reads the cache blob. A blob that is there but does not decrypt or parse is left alone
    // and never written over for the rest of the session (cacheSetAside).
    void load();
    bool cacheSetAside() const { return setAside_; }

    // Never calls the AI and never fails.
    TopicClassification classify(const NoteEntry& note) const;
    // The rules alone (kind, then keywords in the title and tags, else other).
    TopicClassification ruleBasedClassify(const NoteEntry& note) const;
    // A user's choice: kept, counted, the cache saved in the background; with its "ai_topic" form.
    std::pair<TopicClassification, json::Object> setUserOverride(const QString& noteId, TopicRole role);
    // The AI classifies the notes that need it (no override, no cache, no note password),
    // the preferred first, then newest; at most kBatchLimit, in chunks with pauses between.
    // Nothing without a chat provider. A failing chunk is logged and skipped.
    QCoro::Task<void> classifyBatch(std::vector<std::shared_ptr<NoteEntry>> notes, QStringList preferredIds);
    bool batchRunning() const { return batchRunning_; }

    // Raised by one on every stored change; the topic views rebuild on changed.
    int changeCount() const { return changeCount_; }
    const std::map<QString, TopicClassification>& cache() const { return cache_; }

    // Writes the cache now (nothing when set aside or without a writer).
    QCoro::Task<void> saveCache();
    // Completes once the saves started so far have ended (the vault's close waits for it).
    QCoro::Task<void> settle();

    // The chunk's parts, reachable for tests.
    static QString chunkPrompt(const std::vector<std::shared_ptr<NoteEntry>>& chunk,
                               const std::function<QStringList(const NoteEntry&)>& tagsOf, bool cjk);
    static QString systemPrompt(bool cjk);
    static std::vector<TopicClassification> parseBatchResponse(const QString& answer,
                                                               const std::vector<std::shared_ptr<NoteEntry>>& chunk,
                                                               const std::optional<QString>& model, qint64 nowMs);

signals:
    void changed(int count);

private:
    std::optional<TopicClassification> userOverride(const NoteEntry& note) const;
    QStringList tagsOf(const NoteEntry& note) const;
    void bump();
    QByteArray encodeCache() const;
    static QCoro::Task<void> runSave(QPointer<AiTopicService> self);

    Hooks hooks_;
    std::map<QString, TopicClassification> cache_;
    std::map<QString, TopicClassification> overrides_;
    int changeCount_ = 0;
    bool setAside_ = false;
    bool batchRunning_ = false;
    int savesInFlight_ = 0;
    bool saveAgain_ = false;
};

// Whether the program's language is Chinese (the system's before a localisation is loaded):
// the language of the topic prompts and the timeline's texts.
bool platformIsChinese();

}  // namespace skerrow::topics
