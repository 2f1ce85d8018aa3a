#include "core/tags/tag_style_draft.h"

namespace skerrow {

TagStyleDraft TagStyleDraft::fromStyle(const TagStyle& style) {
    TagStyleDraft d;
    d.applyStyle(style);
    if (style.dynamic) {
        const DynamicStyle& dyn = *style.dynamic;
        d.dynamicEnabled = !dyn.isEmpty();
        if (dyn.timeBased) {
            d.urgentWithinHours = dyn.timeBased->urgentWithinHours;
            d.urgentColor = dyn.timeBased->urgentColor;
            d.overdueColor = dyn.timeBased->overdueColor;
            d.pulseWhenUrgent = dyn.timeBased->pulseWhenUrgent;
        }
        if (dyn.stateBased) {
            d.completedOpacity = dyn.stateBased->completedOpacity;
            d.completedStrikethrough = dyn.stateBased->completedStrikethrough;
            d.archivedOpacity = dyn.stateBased->archivedOpacity;
        }
        if (dyn.hierarchyBased) {
            d.inheritFromParent = dyn.hierarchyBased->inheritFromParent;
            d.depthDarkenPercent = dyn.hierarchyBased->depthDarkenPercent;
            d.showDepthIndicator = dyn.hierarchyBased->showDepthIndicator;
        }
    }
    return d;
}

void TagStyleDraft::applyStyle(const TagStyle& s) {
    semanticColor = s.semantic;
    colorHex = s.colorHex;
    variant = s.variant;
    shape = s.shape;
    icon = s.icon;
    gradient = s.gradient;
    glowIntensity = s.glowIntensity;
    elevation = s.elevation;
    borderRadius = s.borderRadius;
    opacity = s.opacity;
    borderWidth = s.borderWidth;
    bgHex = s.bgHex;
    textHex = s.textHex;
    fontScale = s.fontScale;
    fontWeight = s.fontWeight;
    letterSpacing = s.letterSpacing;
}

TagStyle TagStyleDraft::build() const {
    TagStyle s;
    s.semantic = semanticColor;
    s.colorHex = colorHex;
    s.variant = variant;
    s.shape = shape;
    s.icon = icon;
    s.gradient = gradient;
    s.glowIntensity = glowIntensity;
    s.elevation = elevation;
    s.borderRadius = borderRadius;
    s.opacity = opacity;
    s.borderWidth = borderWidth;
    s.bgHex = bgHex;
    s.textHex = textHex;
    s.fontScale = fontScale;
    s.fontWeight = fontWeight;
    s.letterSpacing = letterSpacing;
    if (dynamicEnabled) {
        DynamicStyle dyn;
        if (urgentWithinHours || urgentColor || overdueColor || pulseWhenUrgent)
            dyn.timeBased = TimeBasedStyle{urgentWithinHours, urgentColor, overdueColor, pulseWhenUrgent};
        if (completedOpacity || archivedOpacity || completedStrikethrough)
            dyn.stateBased = StateBasedStyle{completedOpacity, completedStrikethrough, archivedOpacity};
        if (!inheritFromParent || depthDarkenPercent || showDepthIndicator)
            dyn.hierarchyBased = HierarchyStyle{inheritFromParent, depthDarkenPercent, showDepthIndicator};
        s.dynamic = dyn;  // empty rules are left out of the JSON
    }
    return s;
}

}  // namespace skerrow
