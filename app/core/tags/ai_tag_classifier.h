#pragma once

// Groups the live tags of one vault into tag domains: by the AI when a chat provider answers,
// else by how often tags occur together on notes. Stores nothing: the caller previews the
// result and stores what the user accepts through TagDomainService.
//
// The AI is handed in as a function (app/main makes it over the AI service), so that the tag
// code and the AI code never include each other. Everything the run reads of the tag service
// is taken before the AI is asked; an answer that arrives once the vault it was asked for is
// no longer open is dropped.

#include "core/tags/tag_domain.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagServiceV2;

enum class ClassificationSource { ai, rule };

struct ClassificationResult {
    QList<TagDomain> domains;
    ClassificationSource source = ClassificationSource::rule;
    std::optional<QString> message;  // set only when there are too few tags
    bool dropped = false;            // the vault closed while the AI answered
};

struct ClassifierPrompt {
    QString systemPrompt;
    QString userPrompt;
    bool chinese = false;
    double temperature = 0.3;
    int maxTokens = 2000;
};

// The reply text of the chat provider; none when no chat provider is set up. Raises on failure.
using ClassifierAi = std::function<QCoro::Task<std::optional<QString>>(ClassifierPrompt)>;

class AiTagClassifier {
public:
    // stillOpen tells whether the vault of `tags` is still the one open (none: always).
    AiTagClassifier(TagServiceV2& tags, ClassifierAi ai, std::function<bool()> stillOpen = {});

    QCoro::Task<ClassificationResult> classify();

    // ---- the steps, over plain values ----
    static constexpr int kPromptTags = 80;
    static constexpr int kContextPairs = 30;

    // More than 30 % of all code points of the names in U+4E00..U+9FFF or U+3400..U+4DBF.
    static bool isCjkDominant(const QStringList& names);
    static QString systemPrompt(bool chinese);
    static QString userPrompt(const QStringList& promptTags, const QString& context, bool chinese);
    // The 30 most frequent pairs of known tags, "a ↔ b (n)" a line.
    static QString coOccurrenceContext(const QStringList& known, const json::Object& coCounts);
    // The AI domains a reply names, the tags it left out given out by co-occurrence; none when
    // the reply cannot be read or names no known tag.
    static QList<TagDomain> parseAiResponse(const QString& reply, const QStringList& known, const json::Object& coCounts);
    static QList<TagDomain> classifyWithRules(const QStringList& names, const json::Object& coCounts,
                                              const json::Object& tagCounts);
    // FNV-1a (32 bits) of the label's UTF-8: the same number on every run and platform.
    static quint32 labelHash(const QString& label);
    // As a tag name is cleaned: the first 100 characters, "<...>" tags removed, trimmed.
    static QString cleanName(const QString& text);
    static QString inferIcon(const QStringList& tags);

private:
    TagServiceV2& tags_;
    ClassifierAi ai_;
    std::function<bool()> stillOpen_;
};

}  // namespace skerrow
