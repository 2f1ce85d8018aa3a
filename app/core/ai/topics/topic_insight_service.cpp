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

QString TopicInsightService::insightSystemPrompt(bool zh) {
    return zh ? QStringLiteral("你是主题分析助手。给定一个主题下的笔记列表，生成简洁的概述（2-4句话）。\n"
                               "规则：\n"
                               "1. 抓住主要内容和当前重点。\n"
                               "2. 指出值得注意的模式（如多个任务、近期活跃度等）。\n"
                               "3. 必须使用中文回复，无论笔记内容是什么语言。\n"
                               "4. 只输出摘要，不要标题或格式。\n"
                               "5. 不超过200字。")
              : QStringLiteral("You are a topic analysis assistant. Given a list of notes under a topic, generate a concise "
                               "overview (2-4 sentences).\n"
                               "Rules:\n"
                               "1. Capture the main themes and current focus.\n"
                               "2. Mention any notable patterns (e.g., many tasks, recent activity).\n"
                               "3. ALWAYS respond in English regardless of note content language.\n"
                               "4. Output ONLY the summary, no headers or formatting.\n"
                               "5. Max 200 words.");
}

QString TopicInsightService::summarySystemPrompt(bool zh) {
    return zh ? QStringLiteral("用一句话总结这个阶段的重点和进展，不超过40字。只输出总结。必须使用中文回复。")
              : QStringLiteral("Summarize this phase in one sentence (max 40 words). Output only the summary. ALWAYS respond in English.");
}

QString TopicInsightService::insightPrompt(const std::vector<NoteDigest>& all, const QString& topic, bool zh) {
    std::vector<NoteDigest> digests = all;
    std::stable_sort(digests.begin(), digests.end(), [](const NoteDigest& a, const NoteDigest& b) { return a.updatedMs > b.updatedMs; });
    if (digests.size() > 20) digests.resize(20);
    QStringList lines;
    const QString count = QString::number(all.size());
    lines << (zh ? QStringLiteral("主题名称: ") : QStringLiteral("Topic: ")) + topic;
    lines << (zh ? QStringLiteral("笔记数量: ") : QStringLiteral("Note count: ")) + count;
    lines << QString();
    for (const NoteDigest& d : digests) {
        lines << QStringLiteral("- [%1] %2").arg(topicRoleName(d.role), d.title);
        // One line per excerpt: a line break inside it would read as another note.
        const QString excerpt = d.excerpt.left(200).simplified();
        if (!excerpt.isEmpty()) lines << QStringLiteral("  ") + excerpt;
    }
    return lines.join(QLatin1Char('\n'));
}

QString TopicInsightService::summaryPrompt(const QString& period, const std::vector<NoteDigest>& digests,
                                           const QString& topic, bool zh) {
    QStringList lines;
    lines << (zh ? QStringLiteral("主题「%1」在 %2 的笔记：").arg(topic, period)
                 : QStringLiteral("Topic \"%1\" notes in %2:").arg(topic, period));
    for (const NoteDigest& d : digests) lines << QStringLiteral("- [%1] %2").arg(topicRoleName(d.role), d.title);
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<TopicInsight> TopicInsightService::generateInsight(std::vector<NoteDigest> digests, QString topic) {
    if (!AiService::instance().isConfigured())
        throw AiProviderException(QStringLiteral("AI provider is not configured"));
    AiRequest request;
    const bool zh = platformIsChineseNow();
    request.systemPrompt = insightSystemPrompt(zh);
    request.userPrompt = insightPrompt(sendable(std::move(digests)), topic, zh);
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
    const bool zh = platformIsChineseNow();
    request.systemPrompt = summarySystemPrompt(zh);
    request.userPrompt = summaryPrompt(period, digests, topic, zh);
    request.temperature = 0.3;
    request.maxOutputTokens = 128;
    request.kind = QStringLiteral("topic_phase_summary");
    const AiResult result = co_await AiService::instance().complete(std::move(request));
    co_return result.content.trimmed();
}

}  // namespace skerrow::topics
