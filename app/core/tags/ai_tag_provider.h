#pragma once

// Tags proposed by the configured AI chat provider, matched onto the vault's tags where it can
// and new names where it cannot. Cloud providers get a longer text and prompt than local
// ones; the prompt's language follows the tag library (else the note). Without a provider, for
// short content or when the call or its answer fails, it proposes nothing.

#include "core/ai/providers/ai_config.h"
#include "core/tags/recommendation/tag_recommendation.h"
#include "utils/ordered_map.h"

#include <optional>

namespace skerrow {

class TagServiceV2;

class AiTagProvider : public TagRecommendationProvider {
public:
    enum class Mode { cloud, local };
    enum class Language { english, chinese };
    struct ModeSettings {
        int contentBudget;  // characters of note text sent
        int maxResults;
        double temperature;
        int maxTokens;
    };
    // What the prompts are built from.
    struct PromptInputs {
        QStringList existingNames;  // the note's own tags, in their spelling
        QStringList libraryNames;   // every tag of the vault, lowercased, library order
        Language language = Language::english;
        bool languageFromLibrary = false;
    };
    // Lowercased tag name -> tag id, live and soft-deleted tags, in graph order.
    using Library = OrderedMap<QString>;

    explicit AiTagProvider(const TagServiceV2& service) : service_(service) {}

    QString providerId() const override { return QStringLiteral("ai"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList existingTagIds, QString title) override;

    static Mode modeFor(AiProviderType kind);
    static ModeSettings settingsOf(Mode mode);
    // The outline (heading lines), about 70 % of the budget from the start and, for long texts,
    // the rest from the end.
    static QString summarizeContent(const QString& text, int budget);
    // Chinese or English when at least 70 % of three or more names are of that language.
    static std::optional<Language> libraryLanguage(const QStringList& libraryNames);
    static QString systemPrompt(Mode mode, const PromptInputs& in);
    static QString userPrompt(const QString& title, const QString& summary, Language language);
    // A JSON array, one object or {"tags": [...]}, else a plain list; at most limit, most
    // confident first. Proposals naming a tag in `onNote` (ids or names) are left out.
    // Throws TypeError for a reason that is not a text.
    static QList<TagRecommendation> parseReply(const QString& reply, const Library& library, int limit,
                                               const QString& model, const QStringList& onNote = {});

    Library library() const;

private:
    const TagServiceV2& service_;
};

}  // namespace skerrow
