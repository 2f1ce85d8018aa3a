#include "core/tags/tag_style_params.h"

namespace skerrow {

namespace {

PillVariant parseVariant(const QString& text) {
    for (PillVariant v : allPillVariants())
        if (pillVariantName(v) == text.toLower()) return v;
    return PillVariant::soft;
}

std::optional<SemanticColor> parseSemantic(const QString& text) {
    for (SemanticColor c : allSemanticColors())
        if (semanticColorName(c) == text.toLower()) return c;
    return std::nullopt;
}

PillShape parseShape(const QString& text) {
    for (PillShape s : allPillShapes())
        if (pillShapeName(s) == text.toLower()) return s;
    return PillShape::rounded;
}

std::optional<GradientSpec> parseGradient(const QString& text) {
    static const QList<std::pair<QString, QStringList>> presets{
        {"sunset", {"#F59E0B", "#EF4444"}}, {"ocean", {"#06B6D4", "#3B82F6"}}, {"forest", {"#10B981", "#059669"}},
        {"purple", {"#8B5CF6", "#EC4899"}}, {"midnight", {"#1E3A8A", "#7C3AED"}}};
    for (const auto& [name, colors] : presets)
        if (name == text.toLower()) return GradientSpec::linear(colors, 135);
    return std::nullopt;
}

bool beyondAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return true;
    return false;
}

std::optional<double> number(const json::Object& params, std::string_view key) {
    const json::Value* v = params.if_contains(key);
    return v ? json::numberValue(*v) : std::nullopt;
}

}  // namespace

TagStyle styleWithParams(const json::Object& params, TagStyle style) {
    if (auto v = json::optString(params, "variant")) style.variant = parseVariant(*v);
    if (auto v = json::optString(params, "semantic")) style.semantic = parseSemantic(*v);
    if (auto v = json::optString(params, "colorHex")) style.colorHex = *v;
    if (auto v = json::optString(params, "shape")) style.shape = parseShape(*v);
    if (auto v = json::optString(params, "icon"); v && !v->isEmpty())
        style.icon = beyondAscii(*v) ? TagIcon::emoji(*v) : TagIcon::material(*v);
    if (auto v = json::optString(params, "gradientPreset")) style.gradient = parseGradient(*v);
    if (auto v = number(params, "glowIntensity")) style.glowIntensity = *v;
    if (auto v = number(params, "fontScale")) style.fontScale = *v;
    if (auto v = number(params, "opacity")) style.opacity = *v;
    if (const json::Value* w = params.if_contains("fontWeight"))
        if (auto n = json::integerValue(*w)) style.fontWeight = *n;
    return style;
}

}  // namespace skerrow
