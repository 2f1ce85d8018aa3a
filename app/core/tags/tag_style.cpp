#include "core/tags/tag_style.h"

#include "core/tags/tag_icons.h"
#include "utils/errors.h"

#include <QHash>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const char* const kSemanticNames[] = {"neutral",  "primary",  "secondary", "success", "warning",
                                      "danger",   "info",     "work",      "personal", "creative",
                                      "learning", "health",   "finance",   "travel",  "social"};
const char* const kVariantNames[] = {"filled", "outlined", "soft", "ghost", "glass", "gradient"};
const char* const kShapeNames[] = {"rounded", "capsule", "square"};
const char* const kIconTypeNames[] = {"none", "material", "emoji", "custom", "lucide"};
const char* const kGradientTypeNames[] = {"linear", "radial"};

// Index of name among names; fallback for absent or unknown names.
template <std::size_t N>
int byName(const json::Object& o, std::string_view key, const char* const (&names)[N], int fallback) {
    const auto text = json::optString(o, key);
    if (!text) return fallback;
    for (std::size_t i = 0; i < N; ++i)
        if (*text == QLatin1String(names[i])) return int(i);
    return fallback;
}

std::optional<SemanticColor> readSemantic(const json::Object& o, std::string_view key) {
    return parseSemanticColor(json::optString(o, key));
}

QColor rgb(unsigned v) { return QColor::fromRgb(QRgb(0xFF000000u | v)); }

}  // namespace

const std::array<SemanticColor, 15>& allSemanticColors() {
    static const std::array<SemanticColor, 15> all = [] {
        std::array<SemanticColor, 15> a{};
        for (int i = 0; i < 15; ++i) a[std::size_t(i)] = SemanticColor(i);
        return a;
    }();
    return all;
}
const std::array<PillVariant, 6>& allPillVariants() {
    static const std::array<PillVariant, 6> all = {PillVariant::filled, PillVariant::outlined, PillVariant::soft,
                                                   PillVariant::ghost,  PillVariant::glass,    PillVariant::gradient};
    return all;
}
const std::array<PillShape, 3>& allPillShapes() {
    static const std::array<PillShape, 3> all = {PillShape::rounded, PillShape::capsule, PillShape::square};
    return all;
}

QString semanticColorName(SemanticColor c) { return QLatin1String(kSemanticNames[int(c)]); }
QString pillVariantName(PillVariant v) { return QLatin1String(kVariantNames[int(v)]); }
QString pillShapeName(PillShape s) { return QLatin1String(kShapeNames[int(s)]); }
QString tagIconTypeName(TagIconType t) { return QLatin1String(kIconTypeNames[int(t)]); }
QString gradientTypeName(GradientType t) { return QLatin1String(kGradientTypeNames[int(t)]); }
QString enumText(PillVariant v) { return QStringLiteral("PillVariant.") + pillVariantName(v); }
QString enumText(SemanticColor c) { return QStringLiteral("SemanticColor.") + semanticColorName(c); }
QString enumText(PillShape s) { return QStringLiteral("PillShape.") + pillShapeName(s); }

std::optional<SemanticColor> parseSemanticColor(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    for (int i = 0; i < 15; ++i)
        if (*name == QLatin1String(kSemanticNames[i])) return SemanticColor(i);
    return SemanticColor::neutral;
}

ColorPair semanticPalette(SemanticColor c) {
    switch (c) {
    case SemanticColor::neutral:
    case SemanticColor::secondary: return {rgb(0x4B5563), rgb(0x9CA3AF)};
    case SemanticColor::primary:
    case SemanticColor::info: return {rgb(0x2563EB), rgb(0x3B82F6)};
    case SemanticColor::success: return {rgb(0x16A34A), rgb(0x22C55E)};
    case SemanticColor::warning: return {rgb(0xD97706), rgb(0xFBBF24)};
    case SemanticColor::danger: return {rgb(0xDC2626), rgb(0xEF4444)};
    case SemanticColor::work: return {rgb(0x2563EB), rgb(0x60A5FA)};
    case SemanticColor::personal: return {rgb(0x7C3AED), rgb(0xA78BFA)};
    case SemanticColor::creative: return {rgb(0xDB2777), rgb(0xF472B6)};
    case SemanticColor::learning: return {rgb(0x059669), rgb(0x34D399)};
    case SemanticColor::health: return {rgb(0x10B981), rgb(0x6EE7B7)};
    case SemanticColor::finance: return {rgb(0x0D9488), rgb(0x2DD4BF)};
    case SemanticColor::travel: return {rgb(0xF59E0B), rgb(0xFCD34D)};
    case SemanticColor::social: return {rgb(0xEC4899), rgb(0xF9A8D4)};
    }
    return {rgb(0x4B5563), rgb(0x9CA3AF)};
}

json::Object ColorPair::toJson() const {
    json::Object o;
    o["light"] = json::str(colorToHexRgb(light));
    o["dark"] = json::str(colorToHexRgb(dark));
    return o;
}

// ---- icon ----

std::optional<char32_t> TagIcon::iconData() const {
    if (type != TagIconType::material || !value) return std::nullopt;
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> m;
        for (const auto& [name, glyph] : tagIconTable()) m.insert(name, glyph);
        return m;
    }();
    auto it = names.constFind(*value);
    if (it == names.cend()) return std::nullopt;
    return materialGlyph(*it);
}

QStringList TagIcon::availableIcons() {
    QStringList out;
    for (const auto& entry : tagIconTable()) out.push_back(entry.first);
    return out;
}

json::Object TagIcon::toJson() const {
    json::Object o;
    o["type"] = kIconTypeNames[int(type)];
    if (value) o["value"] = json::str(*value);
    if (color) o["color"] = json::str(*color);
    return o;
}

TagIcon TagIcon::fromJson(const json::Object& o) {
    TagIcon icon;
    icon.type = TagIconType(byName(o, "type", kIconTypeNames, 0));
    icon.value = json::optString(o, "value");
    icon.color = json::optString(o, "color");
    return icon;
}

// ---- gradient ----

json::Object GradientSpec::toJson() const {
    json::Object o;
    o["colors"] = json::strArray(colors);
    o["angle"] = angle;
    o["type"] = kGradientTypeNames[int(type)];
    return o;
}

GradientSpec GradientSpec::fromJson(const json::Object& o) {
    GradientSpec g;
    if (const json::Array* a = json::optArray(o, "colors"))
        g.colors = json::toStringList(*a, "colors");
    else
        g.colors = {QStringLiteral("#808080"), QStringLiteral("#606060")};
    g.angle = json::optDouble(o, "angle").value_or(135);
    g.type = GradientType(byName(o, "type", kGradientTypeNames, 0));
    return g;
}

QGradient GradientSpec::toGradient(const QRectF& box) const {
    QGradientStops stops;
    const int n = int(colors.size());
    for (int i = 0; i < n; ++i) {
        const QColor c = TagColorUtils::hexToColor(colors[i]).value_or(TagColorUtils::kFallbackGrey);
        stops.push_back({n == 1 ? 0.0 : double(i) / double(n - 1), c});
    }
    if (n == 1) stops.push_back({1.0, stops.front().second});
    if (type == GradientType::radial) {
        QRadialGradient g(box.center(), std::min(box.width(), box.height()) / 2);
        g.setStops(stops);
        return g;
    }
    const double theta = angle * 3.14159 / 180;
    const double cx = box.center().x(), cy = box.center().y();
    const double hw = box.width() / 2, hh = box.height() / 2;
    QLinearGradient g(QPointF(cx - std::cos(theta) * hw, cy - std::sin(theta) * hh),
                      QPointF(cx + std::cos(theta) * hw, cy + std::sin(theta) * hh));
    if (!stops.isEmpty()) g.setStops(stops);
    return g;
}

// ---- dynamic rules ----

json::Object TimeBasedStyle::toJson() const {
    json::Object o;
    if (urgentWithinHours) o["urgent_within_hours"] = std::int64_t(*urgentWithinHours);
    if (urgentColor) o["urgent_color"] = kSemanticNames[int(*urgentColor)];
    if (overdueColor) o["overdue_color"] = kSemanticNames[int(*overdueColor)];
    o["pulse_when_urgent"] = pulseWhenUrgent;
    return o;
}

TimeBasedStyle TimeBasedStyle::fromJson(const json::Object& o) {
    TimeBasedStyle t;
    t.urgentWithinHours = json::optInt(o, "urgent_within_hours");
    t.urgentColor = readSemantic(o, "urgent_color");
    t.overdueColor = readSemantic(o, "overdue_color");
    t.pulseWhenUrgent = json::boolOr(o, "pulse_when_urgent", false);
    return t;
}

json::Object StateBasedStyle::toJson() const {
    json::Object o;
    if (completedOpacity) o["completed_opacity"] = *completedOpacity;
    o["completed_strikethrough"] = completedStrikethrough;
    if (archivedOpacity) o["archived_opacity"] = *archivedOpacity;
    return o;
}

StateBasedStyle StateBasedStyle::fromJson(const json::Object& o) {
    StateBasedStyle s;
    s.completedOpacity = json::optDouble(o, "completed_opacity");
    s.completedStrikethrough = json::boolOr(o, "completed_strikethrough", false);
    s.archivedOpacity = json::optDouble(o, "archived_opacity");
    return s;
}

json::Object HierarchyStyle::toJson() const {
    json::Object o;
    o["inherit_from_parent"] = inheritFromParent;
    if (depthDarkenPercent) o["depth_darken_percent"] = *depthDarkenPercent;
    o["show_depth_indicator"] = showDepthIndicator;
    return o;
}

HierarchyStyle HierarchyStyle::fromJson(const json::Object& o) {
    HierarchyStyle h;
    h.inheritFromParent = json::boolOr(o, "inherit_from_parent", true);
    h.depthDarkenPercent = json::optDouble(o, "depth_darken_percent");
    h.showDepthIndicator = json::boolOr(o, "show_depth_indicator", false);
    return h;
}

json::Object DynamicStyle::toJson() const {
    json::Object o;
    if (timeBased) o["time_based"] = timeBased->toJson();
    if (stateBased) o["state_based"] = stateBased->toJson();
    if (hierarchyBased) o["hierarchy_based"] = hierarchyBased->toJson();
    return o;
}

DynamicStyle DynamicStyle::fromJson(const json::Object& o) {
    DynamicStyle d;
    if (const json::Object* t = json::optObject(o, "time_based")) d.timeBased = TimeBasedStyle::fromJson(*t);
    if (const json::Object* s = json::optObject(o, "state_based")) d.stateBased = StateBasedStyle::fromJson(*s);
    if (const json::Object* h = json::optObject(o, "hierarchy_based")) d.hierarchyBased = HierarchyStyle::fromJson(*h);
    return d;
}

// ---- style ----

TagStyle TagStyle::copyWith(const Changes& c) const {
    TagStyle s = *this;
    if (c.colorHex) s.colorHex = c.colorHex;
    if (c.fontScale) s.fontScale = c.fontScale;
    if (c.variant) s.variant = *c.variant;
    return s;
}

QColor TagStyle::getPrimaryColor(Brightness b) const {
    if (colorHex) return TagColorUtils::hexToColor(*colorHex).value_or(TagColorUtils::kFallbackGrey);
    if (semantic) return semanticPalette(*semantic).forBrightness(b);
    return b == Brightness::light ? rgb(0x4B5563) : rgb(0x9CA3AF);
}

json::Object TagStyle::toJson() const {
    json::Object o;
    if (semantic) o["semantic"] = kSemanticNames[int(*semantic)];
    if (colorHex) o["color_hex"] = json::str(*colorHex);
    if (bgHex) o["bg_hex"] = json::str(*bgHex);
    if (textHex) o["text_hex"] = json::str(*textHex);
    o["variant"] = kVariantNames[int(variant)];
    if (icon.type != TagIconType::none) o["icon"] = icon.toJson();
    if (gradient) o["gradient"] = gradient->toJson();
    if (shape != PillShape::rounded) o["shape"] = kShapeNames[int(shape)];
    if (glowIntensity) o["glow_intensity"] = *glowIntensity;
    if (borderRadius) o["border_radius"] = *borderRadius;
    if (elevation) o["elevation"] = *elevation;
    if (opacity) o["opacity"] = *opacity;
    if (borderWidth) o["border_width"] = *borderWidth;
    if (fontScale) o["font_scale"] = *fontScale;
    if (fontWeight) o["font_weight"] = std::int64_t(*fontWeight);
    if (letterSpacing) o["letter_spacing"] = *letterSpacing;
    if (hasDynamicRules()) o["dynamic"] = dynamic->toJson();
    if (priority != 0) o["priority"] = std::int64_t(priority);
    if (accessibilityLabel) o["accessibility_label"] = json::str(*accessibilityLabel);
    return o;
}

TagStyle TagStyle::fromJson(const json::Object& o) {
    TagStyle s;
    s.semantic = readSemantic(o, "semantic");
    s.colorHex = json::optString(o, "color_hex");
    s.bgHex = json::optString(o, "bg_hex");
    s.textHex = json::optString(o, "text_hex");
    s.variant = PillVariant(byName(o, "variant", kVariantNames, int(PillVariant::soft)));
    if (const json::Object* i = json::optObject(o, "icon")) s.icon = TagIcon::fromJson(*i);
    if (const json::Object* g = json::optObject(o, "gradient")) s.gradient = GradientSpec::fromJson(*g);
    s.shape = PillShape(byName(o, "shape", kShapeNames, int(PillShape::rounded)));
    s.glowIntensity = json::optDouble(o, "glow_intensity");
    s.borderRadius = json::optDouble(o, "border_radius");
    s.elevation = json::optDouble(o, "elevation");
    s.opacity = json::optDouble(o, "opacity");
    s.borderWidth = json::optDouble(o, "border_width");
    s.fontScale = json::optDouble(o, "font_scale");
    s.fontWeight = json::optInt(o, "font_weight");
    s.letterSpacing = json::optDouble(o, "letter_spacing");
    if (const json::Object* d = json::optObject(o, "dynamic")) s.dynamic = DynamicStyle::fromJson(*d);
    s.priority = json::optInt(o, "priority").value_or(0);
    s.accessibilityLabel = json::optString(o, "accessibility_label");
    return s;
}

// ---- colour utilities ----

namespace TagColorUtils {

std::optional<QColor> hexToColor(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    hex = hex.toUpper();
    if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
    if (hex.size() != 8) return std::nullopt;
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(QRgb(v));
}

ProColors getProColors(const QColor& color, bool dark) {
    const QColor hsl = color.toHsl();
    const float h = hsl.hslHueF() < 0 ? 0 : hsl.hslHueF();
    const float s = hsl.hslSaturationF();
    const float l = hsl.lightnessF();
    if (dark) {
        const float s2 = s * 0.7f;
        return {withOpacity(color, 0.1), QColor::fromHslF(h, s2, 0.85f), QColor::fromHslF(h, s2, 0.5f)};
    }
    if (l > 0.6f)
        return {withOpacity(color, 0.08), QColor::fromHslF(h, s, 0.35f), QColor::fromHslF(h, s, 0.7f)};
    return {withOpacity(color, 0.08), color, withOpacity(color, 0.4)};
}

}  // namespace TagColorUtils

}  // namespace skerrow
