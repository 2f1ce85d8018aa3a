#pragma once

// Groups of related notes found by their embeddings and named by the AI. A note's text is its
// title and tag names; notes locked by a note password are never sent, neither to embed nor to
// name. Nothing is stored: the dialog shows the result and may turn a group into a tag.

#include "models/note_model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::topics {

struct DiscoveredCluster {
    QString name;
    QStringList noteIds;  // in the order the group was built
    QString reason;       // "" when the AI gave none
    double confidence = 0.5;
};

struct DiscoveryResult {
    std::vector<DiscoveredCluster> clusters;
    int notesSent = 0;           // notes looked at (at most kNoteLimit)
    int embeddingsObtained = 0;  // of them, the ones that got a vector
    int rawClusterCount = 0;     // groups formed before naming
};

class TopicDiscoveryService {
public:
    static constexpr int kNoteLimit = 60;
    static constexpr int kBatchSize = 10;
    static constexpr double kSimilarity = 0.65;
    static constexpr int kMinGroup = 3;

    using TagsOf = std::function<QStringList(const NoteEntry&)>;
    using Notes = std::vector<std::shared_ptr<NoteEntry>>;

    static TopicDiscoveryService& instance();

    // No clusters for fewer than 3 notes or without a chat provider. AiProviderException
    // "Embedding not available. ..." without embedding support, and "Embedding failed: ..."
    // when no vector came and a batch failed.
    QCoro::Task<DiscoveryResult> discoverTopics(Notes notes, TagsOf tagsOf);

    // Reachable for tests.
    static double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b);
    // Each untaken id in order seeds a group of the untaken ids at least kSimilarity like it;
    // groups below kMinGroup are dropped and their ids stay taken.
    static std::vector<QStringList> greedyCluster(const std::vector<std::pair<QString, std::vector<double>>>& vectors);
    static QString noteText(const NoteEntry& note, const TagsOf& tagsOf);
    static QString namingPrompt(const QStringList& ids, const Notes& notes, const TagsOf& tagsOf, bool zh);
    static QString namingSystemPrompt(bool zh);
    // None when the answer names nothing or its confidence is not a number.
    static std::optional<DiscoveredCluster> parseNaming(const QString& answer, const QStringList& ids);

private:
    TopicDiscoveryService() = default;
};

}  // namespace skerrow::topics
