#include "core/tags/recommendation/ai_tag_provider.h"

#include "core/ai/ai_service.h"
#include "core/tags/tag_service_v2.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <algorithm>

namespace skerrow {

namespace {

// Lower case without blanks, hyphens and underscores: "Machine-Learning" meets "machine learning".
QString looseKey(const QString& name) {
    QString out;
    for (const QChar c : name.toLower())
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_')) out.push_back(c);
    return out;
}

}  // namespace

QList<TagRecommendation> AiTagProvider::parseAnswer(const QString& answer, const QStringList& existing,
                                                    int limit) const {
    QString text = answer.trimmed();
    // Models often wrap JSON in a fenced block.
    if (text.startsWith(QStringLiteral("```"))) {
        text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
        if (text.endsWith(QStringLiteral("```"))) text.chop(3);
    }
    const json::Object doc = json::parseObject(text);
    const json::Array* tags = json::optArray(doc, "tags");
    QList<TagRecommendation> out;
    if (!tags) return out;
    const QList<TagNode> vault = service_.allTags();
    for (const auto& v : *tags) {
        if (out.size() >= limit) break;
        if (!v.is_object()) continue;
        const json::Object& o = v.get_object();
        const QString name = json::stringOr(o, "name", QString()).trimmed();
        if (name.isEmpty()) continue;
        TagRecommendation r;
        r.source = QStringLiteral("ai");
        r.confidence = std::clamp(json::optDouble(o, "confidence").value_or(0.7), 0.0, 1.0);
        if (auto reason = json::optString(o, "reason")) r.reasons = {*reason};
        const TagNode* match = nullptr;
        for (const auto& t : vault)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0) match = &t;
        if (!match)
            for (const auto& t : vault)
                if (looseKey(t.name) == looseKey(name)) match = &t;
        if (match) {
            r.tagId = match->tagId;
        } else {
            r.tagId = name;
            r.suggestedName = name;
        }
        if (existing.contains(r.tagId)) continue;
        out.push_back(r);
    }
    return out;
}

QCoro::Task<QList<TagRecommendation>> AiTagProvider::suggest(QString content, QStringList existingTagIds,
                                                             QString title) {
    AiService& ai = AiService::instance();
    if (!ai.isConfigured() || content.trimmed().size() < 20) co_return QList<TagRecommendation>{};
    const QString kind = ai.providerKind();
    const int limit = (kind == QLatin1String("openai") || kind == QLatin1String("anthropic")) ? 8 : 5;
    AiRequest request;
    request.systemPrompt = QStringLiteral(
        "You propose tags for a note. Answer with JSON only: {\"tags\": [{\"name\": text, \"confidence\": "
        "number from 0 to 1, \"reason\": text}]}. Prefer the vault's existing tags.");
    QStringList names;
    for (const auto& t : service_.allTags()) names.push_back(t.name);
    request.userPrompt = QStringLiteral("Existing tags: %1\nCurrent tags of the note: %2\nTitle: %3\n\n%4")
                             .arg(names.join(QStringLiteral(", ")), existingTagIds.join(QStringLiteral(", ")), title,
                                  content.left(6000));
    request.temperature = 0.2;
    request.maxOutputTokens = 400;
    request.jsonResponse = true;
    try {
        auto call = ai.complete(request);
        const AiResult result = co_await call;
        co_return parseAnswer(result.content, existingTagIds, limit);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("TagServiceV2"), QStringLiteral("AI tag suggestion failed: %1").arg(errorText(e)));
    }
    co_return QList<TagRecommendation>{};
}

}  // namespace skerrow
