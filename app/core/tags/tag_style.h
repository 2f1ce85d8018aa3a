#pragma once

// How a tag chip looks: a semantic or custom colour with optional background
// and text overrides, the variant, shape, gradient and icon, effects,
// typography and dynamic rules. Plain immutable values: a change makes a new one.

#include "utils/color_utils.h"
#include "utils/json.h"

#include <QColor>
#include <QGradient>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace skerrow {

enum class SemanticColor {
    neutral, primary, secondary, success, warning, danger, info, work, personal, creative, learning, health,
    finance, travel, social
};
enum class PillVariant { filled, outlined, soft, ghost, glass, gradient };
enum class PillShape { rounded, capsule, square };
enum class TagIconType { none, material, emoji, custom, lucide };
enum class GradientType { linear, radial };
enum class Brightness { light, dark };

const std::array<SemanticColor, 15>& allSemanticColors();
const std::array<PillVariant, 6>& allPillVariants();
const std::array<PillShape, 3>& allPillShapes();

// JSON names ("soft") and text forms ("PillVariant.soft").
QString semanticColorName(SemanticColor c);
QString pillVariantName(PillVariant v);
QString pillShapeName(PillShape s);
QString tagIconTypeName(TagIconType t);
QString gradientTypeName(GradientType t);
QString enumText(PillVariant v);
QString enumText(SemanticColor c);
QString enumText(PillShape s);
// Exact, case-sensitive names; an unknown name gives neutral.
std::optional<SemanticColor> parseSemanticColor(const std::optional<QString>& name);

struct ColorPair {
    QColor light;
    QColor dark;
    QColor forBrightness(Brightness b) const { return b == Brightness::light ? light : dark; }
    json::Object toJson() const;
};
ColorPair semanticPalette(SemanticColor c);

struct TagIcon {
    TagIconType type = TagIconType::none;
    std::optional<QString> value;
    std::optional<QString> color;

    static TagIcon none() { return {}; }
    static TagIcon material(const QString& name) { return {TagIconType::material, name, std::nullopt}; }
    static TagIcon emoji(const QString& text) { return {TagIconType::emoji, text, std::nullopt}; }

    // The icon-font code point of a material icon named in the table, else none.
    std::optional<char32_t> iconData() const;
    static QStringList availableIcons();

    json::Object toJson() const;
    static TagIcon fromJson(const json::Object& json);
    friend bool operator==(const TagIcon&, const TagIcon&) = default;
};

struct GradientSpec {
    QStringList colors;
    double angle = 135;
    GradientType type = GradientType::linear;

    static GradientSpec linear(const QStringList& colors, double angle = 135) {
        return {colors, angle, GradientType::linear};
    }
    json::Object toJson() const;
    static GradientSpec fromJson(const json::Object& json);
    // The paint gradient for a box.
    QGradient toGradient(const QRectF& box) const;
    friend bool operator==(const GradientSpec&, const GradientSpec&) = default;
};

struct TimeBasedStyle {
    std::optional<qint64> urgentWithinHours;  // none means 24
    std::optional<SemanticColor> urgentColor;
    std::optional<SemanticColor> overdueColor;
    bool pulseWhenUrgent = false;
    json::Object toJson() const;
    static TimeBasedStyle fromJson(const json::Object& json);
    friend bool operator==(const TimeBasedStyle&, const TimeBasedStyle&) = default;
};

struct StateBasedStyle {
    std::optional<double> completedOpacity;
    bool completedStrikethrough = false;
    std::optional<double> archivedOpacity;  // kept and written back; not drawn
    json::Object toJson() const;
    static StateBasedStyle fromJson(const json::Object& json);
    friend bool operator==(const StateBasedStyle&, const StateBasedStyle&) = default;
};

struct HierarchyStyle {
    bool inheritFromParent = true;
    std::optional<double> depthDarkenPercent;
    bool showDepthIndicator = false;
    json::Object toJson() const;
    static HierarchyStyle fromJson(const json::Object& json);
    friend bool operator==(const HierarchyStyle&, const HierarchyStyle&) = default;
};

struct DynamicStyle {
    std::optional<TimeBasedStyle> timeBased;
    std::optional<StateBasedStyle> stateBased;
    std::optional<HierarchyStyle> hierarchyBased;
    bool isEmpty() const { return !timeBased && !stateBased && !hierarchyBased; }
    json::Object toJson() const;
    static DynamicStyle fromJson(const json::Object& json);
    friend bool operator==(const DynamicStyle&, const DynamicStyle&) = default;
};

struct TagStyle {
    std::optional<SemanticColor> semantic;
    std::optional<QString> colorHex;
    std::optional<QString> bgHex;
    std::optional<QString> textHex;
    PillVariant variant = PillVariant::soft;
    TagIcon icon;
    std::optional<GradientSpec> gradient;
    PillShape shape = PillShape::rounded;
    std::optional<double> glowIntensity;
    std::optional<double> borderRadius;
    std::optional<double> elevation;
    std::optional<double> opacity;
    std::optional<double> borderWidth;
    std::optional<double> fontScale;
    std::optional<qint64> fontWeight;
    std::optional<double> letterSpacing;
    std::optional<DynamicStyle> dynamic;
    qint64 priority = 0;
    std::optional<QString> accessibilityLabel;

    static TagStyle semanticStyle(SemanticColor color, const TagIcon& icon = TagIcon::none()) {
        TagStyle s;
        s.semantic = color;
        s.icon = icon;
        return s;
    }
    // Only given values change; copyWith cannot clear a field.
    struct Changes {
        std::optional<QString> colorHex;
        std::optional<double> fontScale;
        std::optional<PillVariant> variant;
    };
    TagStyle copyWith(const Changes& changes) const;

    // The style's main colour: colorHex (grey when unreadable), else the semantic
    // colour, else slate.
    QColor getPrimaryColor(Brightness brightness) const;
    // Dynamic rules present and not empty.
    bool hasDynamicRules() const { return dynamic && !dynamic->isEmpty(); }

    json::Object toJson() const;
    // TypeError for a member of the wrong JSON type.
    static TagStyle fromJson(const json::Object& json);
    friend bool operator==(const TagStyle&, const TagStyle&) = default;
};

namespace TagColorUtils {
inline const QColor kFallbackGrey{0x9E, 0x9E, 0x9E};
// "#RRGGBB" or "#AARRGGBB" ("#" optional, any case) to a colour; none for other texts.
std::optional<QColor> hexToColor(const QString& text);
struct ProColors {
    QColor bg;
    QColor text;
    QColor border;
};
ProColors getProColors(const QColor& color, bool dark);
}  // namespace TagColorUtils

}  // namespace skerrow
