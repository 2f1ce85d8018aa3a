#pragma once

// The 27 built-in document templates the AI fills in for a topic: one table, in display order.

#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

struct AiTemplate {
    QString id;  // lower_snake_case, stable
    QString nameEn;
    QString nameZh;
    QString descriptionEn;
    QString descriptionZh;
    QString icon;  // the card's icon, by its symbol name
    QString systemPrompt;
    QString hintEn;  // hint of the topic field
    QString hintZh;
    QString category;  // "work", "study", "research", "life", "dev", "writing" or "management"
    QString emoji;
};

// The catalogue, in display order.
const std::vector<AiTemplate>& aiTemplates();
// The template of that id; none when no template has it.
std::optional<AiTemplate> aiTemplate(const QString& id);

}  // namespace skerrow
