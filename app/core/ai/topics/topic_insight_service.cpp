#include "core/ai/topics/topic_insight_service.h"

#include "core/ai/ai_service.h"
#include "core/ai/topics/ai_topic_service.h"

#include <algorithm>

namespace skerrow::topics {

namespace {

std::optional<bool> pinnedChinese;

std::vector<NoteDigest> sendable(std::vector<NoteDigest> digests) {
    std::erase_if(digests, [](const NoteDigest& d) { return d.locked; });
    return digests;
}

}  // namespace

bool platformIsChineseNow() { return pinnedChinese ? *pinnedChinese : platformIsChinese(); }
void setPlatformChineseForTests(std::optional<bool> chinese) { pinnedChinese = chinese; }

NoteDigest NoteDigest::of(const NoteEntry& note, TopicRole role) {
    NoteDigest d;
    d.noteId = note.id();
    d.title = note.meta.title;
    d.locked = note.meta.hasNp;
    // A body not loaded (masked) has no excerpt to give.
    if (!d.locked && !note.masked) d.excerpt = note.text.left(200);
    d.role = role;
    d.updatedMs = note.meta.updatedMs.value_or(0);
    return d;
}

TopicInsightService& TopicInsightService::instance() {
    static TopicInsightService service;
    return service;
}

std::optional<TopicInsight> TopicInsightService::insightFor(const QString& topic) const {
    if (auto it = insights_.find(topic); it != insights_.end()) return *it;
    return std::nullopt;
}

QString TopicInsightService::insightPrompt(const std::vector<NoteDigest>& all, const QString& topic, bool zh) {
    std::vector<NoteDigest> digests = all;
    std::stable_sort(digests.begin(), digests.end(), [](const NoteDigest& a, const NoteDigest& b) { return a.updatedMs > b.updatedMs; });
    if (digests.size() > 20) digests.resize(20);
    QString out = QStringLiteral("Topic: \"%1\" (%2 notes)\n").arg(topic).arg(all.size());
    for (const NoteDigest& d : digests) {
        out += QStringLiteral("- [%1] %2\n").arg(topicRoleName(d.role), d.title);
        if (!d.excerpt.trimmed().isEmpty()) out += QStringLiteral("  ") + d.excerpt.left(200).simplified() + QLatin1Char('\n');
    }
    out += zh ? QStringLiteral("\n请用中文写 2 到 4 句话，概述这个主题的内容与进展。")
              : QStringLiteral("\nWrite an overview of this topic in 2 to 4 sentences, in English.");
    return out;
}

QString TopicInsightService::summaryPrompt(const QString& period, const std::vector<NoteDigest>& digests,
                                           const QString& topic, bool zh) {
    QString out = QStringLiteral("Topic \"%1\" notes in %2:\n").arg(topic, period);
    for (const NoteDigest& d : digests) out += QStringLiteral("- [%1] %2\n").arg(topicRoleName(d.role), d.title);
    out += zh ? QStringLiteral("\n请用中文一句话（不超过 40 字）总结这一阶段。")
              : QStringLiteral("\nSummarise this phase in one sentence of at most 40 words, in English.");
    return out;
}

QCoro::Task<TopicInsight> TopicInsightService::generateInsight(std::vector<NoteDigest> digests, QString topic) {
    if (!AiService::instance().isConfigured())
        throw AiProviderException(QStringLiteral("AI provider is not configured"));
    AiRequest request;
    request.systemPrompt = QStringLiteral("You summarise a user's notes on one topic.");
    request.userPrompt = insightPrompt(sendable(std::move(digests)), topic, platformIsChineseNow());
    request.temperature = 0.4;
    request.maxOutputTokens = 512;
    request.kind = QStringLiteral("topic_insight");
    const AiResult result = co_await AiService::instance().complete(std::move(request));
    TopicInsight insight{topic, result.content.trimmed()};
    instance().insights_.insert(topic, insight);
    co_return insight;
}

QCoro::Task<QString> TopicInsightService::phaseSummary(QString period, std::vector<NoteDigest> digests, QString topic) {
    digests = sendable(std::move(digests));
    if (!AiService::instance().isConfigured() || digests.empty()) co_return QString();
    AiRequest request;
    request.systemPrompt = QStringLiteral("You summarise one period of a user's notes on a topic.");
    request.userPrompt = summaryPrompt(period, digests, topic, platformIsChineseNow());
    request.temperature = 0.3;
    request.maxOutputTokens = 128;
    request.kind = QStringLiteral("topic_phase_summary");
    const AiResult result = co_await AiService::instance().complete(std::move(request));
    co_return result.content.trimmed();
}

}  // namespace skerrow::topics
