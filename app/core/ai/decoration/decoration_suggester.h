#pragma once

// Recommends built-in decorations for a note: the AI service picks from a fixed catalogue of
// the 34 built-in decorations with a reason for each; without a provider, for a note kept from
// AI, or when the answer is unusable or later than 8 s, a local score of the note's kind, its
// keywords and a little chance answers instead. Never suggests library images, never makes images.

#include "core/sticker/sticker_catalogue.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <random>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AiService;
enum class NoteKind : unsigned char;

struct DecorationSuggestion {
    QString resourceId;
    QString reason;
    StickerSpec spec;
    // {"resourceId", "reason"}.
    json::Object toJson() const;
};

// Weights of the categories basic, mood, season, stickyNote for a kind.
struct KindWeights {
    int basic = 0;
    int mood = 0;
    int season = 0;
    int stickyNote = 0;
    int of(StickerCategory c) const;
    bool operator==(const KindWeights&) const = default;
};

class DecorationSuggester {
public:
    static constexpr qint64 kAiLimitMs = 8000;

    // draw answers 0, 1 or 2 evenly; seeded by the platform unless a test gives its own.
    explicit DecorationSuggester(AiService& ai, std::function<int()> draw = {});

    // At most count (clamped to 1..10) suggestions. language: "zh", "en", ... or none.
    // mayUseAi false (a note kept from AI) never sends the note: the local score answers.
    QCoro::Task<QList<DecorationSuggestion>> suggest(QString content, int count, std::optional<QString> language,
                                                     NoteKind kind, QString title, bool mayUseAi = true);

    static QList<DecorationSuggestion> parseLlmResponse(const QString& text, int count);
    static QString sanitizeReason(const QString& text);
    static KindWeights softKindMatch(NoteKind kind);

    static QString systemPrompt();
    static QString buildUserPrompt(const QString& content, int count, const std::optional<QString>& language,
                                   const QString& title);
    // The 34 ids in catalogue order, and a row's description (empty for an unknown id).
    static QStringList catalogueIds();
    static QString catalogueDescription(const QString& id);
    static int keywordScore(const QString& lowerText, const QString& id);

    QList<DecorationSuggestion> fallbackSuggest(const QString& content, int count, NoteKind kind);

private:
    QCoro::Task<QList<DecorationSuggestion>> llmSuggest(QString content, int count, std::optional<QString> language,
                                                        QString title);

    AiService& ai_;
    std::function<int()> draw_;
    std::mt19937 random_;
};

}  // namespace skerrow
