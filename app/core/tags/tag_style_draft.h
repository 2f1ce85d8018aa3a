#pragma once

// The style editor's working copy: every control edits it, the preview draws
// what it stands for, and only Save turns it into the tag's stored style.

#include "core/tags/tag_style.h"

#include <optional>

namespace skerrow {

struct TagStyleDraft {
    // The sixteen style fields.
    std::optional<SemanticColor> semanticColor;
    std::optional<QString> colorHex;
    PillVariant variant = PillVariant::soft;
    PillShape shape = PillShape::rounded;
    TagIcon icon;
    std::optional<GradientSpec> gradient;
    std::optional<double> glowIntensity;
    std::optional<double> elevation;
    std::optional<double> borderRadius;
    std::optional<double> opacity;
    std::optional<double> borderWidth;
    std::optional<QString> bgHex;
    std::optional<QString> textHex;
    std::optional<double> fontScale;
    std::optional<qint64> fontWeight;
    std::optional<double> letterSpacing;

    // The dynamic rules.
    bool dynamicEnabled = false;
    std::optional<qint64> urgentWithinHours;
    std::optional<SemanticColor> urgentColor;
    std::optional<SemanticColor> overdueColor;
    bool pulseWhenUrgent = false;
    std::optional<double> completedOpacity;
    bool completedStrikethrough = false;
    std::optional<double> archivedOpacity;
    bool inheritFromParent = true;
    std::optional<double> depthDarkenPercent;
    bool showDepthIndicator = false;

    // Fills the style fields and, when the style has rules, the rule fields.
    static TagStyleDraft fromStyle(const TagStyle& style);
    // Copies the sixteen style fields of a style; the rules stay (presets, suggestions).
    void applyStyle(const TagStyle& style);
    // Every field back to its value at construction.
    void reset() { *this = TagStyleDraft(); }
    // The style this stands for: rule groups only where a field differs from its
    // construction value, priority 0, no accessibility label.
    TagStyle build() const;
    friend bool operator==(const TagStyleDraft&, const TagStyleDraft&) = default;
};

}  // namespace skerrow
