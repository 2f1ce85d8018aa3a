#include "core/ai/topics/topic_discovery_service.h"

#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/ai/topics/topic_insight_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <set>

namespace skerrow::topics {

namespace {

const QString kLog = QStringLiteral("ai");

bool sendable(const NoteEntry& note) { return !note.meta.hasNp; }

QString field(const QString& answer, const QString& key) {
    const QRegularExpression re(QStringLiteral("\"%1\"\\s*:\\s*\"([^\"]+)\"").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch m = re.match(answer);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

TopicDiscoveryService& TopicDiscoveryService::instance() {
    static TopicDiscoveryService service;
    return service;
}

double TopicDiscoveryService::cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return 0;
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    if (na == 0 || nb == 0) return 0;
    return dot / std::sqrt(na * nb);
}

std::vector<QStringList> TopicDiscoveryService::greedyCluster(
    const std::vector<std::pair<QString, std::vector<double>>>& vectors) {
    std::vector<QStringList> groups;
    std::vector<bool> taken(vectors.size(), false);
    for (std::size_t seed = 0; seed < vectors.size(); ++seed) {
        if (taken[seed]) continue;
        taken[seed] = true;
        QStringList group{vectors[seed].first};
        for (std::size_t j = 0; j < vectors.size(); ++j) {
            if (taken[j]) continue;
            if (cosineSimilarity(vectors[seed].second, vectors[j].second) >= kSimilarity) {
                taken[j] = true;
                group.append(vectors[j].first);
            }
        }
        if (group.size() >= kMinGroup) groups.push_back(group);
    }
    return groups;
}

QString TopicDiscoveryService::noteText(const NoteEntry& note, const TagsOf& tagsOf) {
    if (!sendable(note)) return {};
    const QStringList tags = tagsOf ? tagsOf(note) : QStringList();
    return (note.meta.title + QLatin1Char('\n') + tags.join(QStringLiteral(", "))).trimmed();
}

QString TopicDiscoveryService::namingSystemPrompt(bool zh) {
    return zh ? QStringLiteral("你是主题命名助手。给定相关笔记，建议一个简短的主题名。用JSON格式回复：{\"name\": \"...\", "
                               "\"reason\": \"...\", \"confidence\": 0.0-1.0}。必须使用中文回复。")
              : QStringLiteral("You are a topic naming assistant. Given related notes, suggest a concise topic name. "
                               "Respond in JSON: {\"name\": \"...\", \"reason\": \"...\", \"confidence\": 0.0-1.0}. "
                               "ALWAYS respond in English.");
}

QString TopicDiscoveryService::namingPrompt(const QStringList& ids, const Notes& notes, const TagsOf& tagsOf, bool zh) {
    QHash<QString, const NoteEntry*> byId;
    for (const auto& n : notes)
        if (n) byId.insert(n->id(), n.get());
    QString out = zh ? QStringLiteral("以下 %1 篇笔记似乎相关，请建议一个简短的主题名称（2-4个词）并说明理由：").arg(ids.size())
                     : QStringLiteral("These %1 notes seem related. Suggest a short topic name (2-4 words) and explain why:")
                           .arg(ids.size());
    out += QStringLiteral("\n\n");
    for (const QString& id : ids) {
        const NoteEntry* note = byId.value(id);
        if (!note || !sendable(*note)) continue;
        out += QStringLiteral("- ") + note->meta.title + QLatin1Char('\n');
        const QStringList tags = tagsOf ? tagsOf(*note) : QStringList();
        if (!tags.isEmpty()) out += QStringLiteral("  Tags: ") + tags.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    return out;
}

std::optional<DiscoveredCluster> TopicDiscoveryService::parseNaming(const QString& raw, const QStringList& ids) {
    const QString answer = raw.trimmed();
    const QString name = field(answer, QStringLiteral("name"));
    if (name.isEmpty()) return std::nullopt;
    DiscoveredCluster c{name, ids, field(answer, QStringLiteral("reason")), 0.5};
    static const QRegularExpression confidence(QStringLiteral("\"confidence\"\\s*:\\s*([0-9.]+)"));
    const QRegularExpressionMatch m = confidence.match(answer);
    if (m.hasMatch()) {
        bool ok = false;
        c.confidence = m.captured(1).toDouble(&ok);
        if (!ok) {
            log::error(kLog, QStringLiteral("[TopicDiscovery] parse failed: confidence \"%1\" is not a number").arg(m.captured(1)));
            return std::nullopt;
        }
    }
    return c;
}

QCoro::Task<DiscoveryResult> TopicDiscoveryService::discoverTopics(Notes notes, TagsOf tagsOf) {
    AiService& ai = AiService::instance();
    DiscoveryResult result;
    if (notes.size() < 3 || !ai.isConfigured()) co_return result;
    if (!ai.supportsEmbedding())
        throw AiProviderException(QStringLiteral("Embedding not available. Discovery requires an embedding model."));
    const QString model = ai.embeddingModel();

    // A locked note goes into no request; the notes looked at are the first 60 of the others.
    Notes considered;
    for (const auto& n : notes)
        if (n && sendable(*n) && int(considered.size()) < kNoteLimit) considered.push_back(n);
    result.notesSent = int(considered.size());

    std::vector<std::pair<QString, std::vector<double>>> vectors;
    QString lastError;
    for (std::size_t start = 0; start < considered.size(); start += kBatchSize) {
        QStringList ids, texts;
        for (std::size_t i = start; i < std::min(considered.size(), start + kBatchSize); ++i) {
            const QString text = noteText(*considered[i], tagsOf);
            if (text.isEmpty()) continue;
            ids.append(considered[i]->id());
            texts.append(text);
        }
        if (texts.isEmpty()) continue;
        try {
            AiEmbedRequest request{texts, model};
            const std::optional<AiEmbedResult> embedded = co_await ai.embed(std::move(request));
            if (!embedded) continue;
            for (qsizetype k = 0; k < ids.size() && std::size_t(k) < embedded->vectors.size(); ++k)
                vectors.emplace_back(ids[k], embedded->vectors[std::size_t(k)]);
        } catch (const std::exception& e) {
            lastError = errorText(e);
            log::error(kLog, QStringLiteral("[TopicDiscovery] embed batch failed: ") + sanitizeAiError(lastError));
        }
    }
    result.embeddingsObtained = int(vectors.size());
    if (vectors.empty() && !lastError.isEmpty())
        throw AiProviderException(QStringLiteral("Embedding failed: ") + sanitizeAiError(lastError));
    if (vectors.size() <= 2) {
        result.embeddingsObtained = int(vectors.size());
        co_return result;
    }
    const std::vector<QStringList> groups = greedyCluster(vectors);
    result.rawClusterCount = int(groups.size());
    const bool zh = platformIsChineseNow();
    for (const QStringList& ids : groups) {
        if (!ai.isConfigured()) break;
        AiRequest request;
        request.systemPrompt = namingSystemPrompt(zh);
        request.userPrompt = namingPrompt(ids, notes, tagsOf, zh);
        request.temperature = 0.3;
        request.maxOutputTokens = 128;
        request.kind = QStringLiteral("topic_discovery_name");
        try {
            const AiResult answer = co_await ai.complete(std::move(request));
            if (std::optional<DiscoveredCluster> c = parseNaming(answer.content, ids)) result.clusters.push_back(*c);
        } catch (const std::exception& e) {
            log::error(kLog, QStringLiteral("[TopicDiscovery] naming failed: ") + sanitizeAiError(errorText(e)));
        }
    }
    co_return result;
}

}  // namespace skerrow::topics
