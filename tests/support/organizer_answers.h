#pragma once

// The AI stand-in's answers to the knowledge organizer's chat prompts, each kept for the prompt
// that holds a phrase of its own (the markers below).

#include "ai_standin.h"

namespace skerrow::test::organizer_answers {

inline const QString kRoute = QStringLiteral("/chat/completions");
inline const QString kTaxonomy = QStringLiteral("tag classification assistant");
inline const QString kTitles = QStringLiteral("note title organizer");
inline const QString kLinks = QStringLiteral("Find note relationships");
inline const QString kTags = QStringLiteral("tag assignment assistant");

// The text streamed back to the prompt that holds `when`.
inline QJsonObject says(const QString& text, const QString& when) { return AiStandIn::on(AiStandIn::pieces({text}), kRoute, when); }
// An error status with a provider's error body.
inline QJsonObject fails(int status, const QString& when) {
    return AiStandIn::on(AiStandIn::answer(status, R"({"error":{"message":"boom"}})"), kRoute, when);
}

}  // namespace skerrow::test::organizer_answers
