#include "models/ink_canvas/ink_canvas_attrs.h"

#include "models/ink_canvas/ink_entity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace skerrow {

namespace {

const std::array<const char*, 8> kPaperStyles = {"blank", "line", "grid", "dotgrid", "cornell", "todo", "cream", "kraft"};

std::optional<QString> stringMember(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_string()) return std::nullopt;
    return json::toQString(it->value().as_string());
}

std::optional<double> numberMember(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    return json::numberValue(it->value());
}

// An integer as is, another number truncated toward zero, anything else the fallback.
int intMember(const json::Object& o, std::string_view key, int fallback) {
    const std::optional<double> v = numberMember(o, key);
    if (!v || !std::isfinite(*v)) return fallback;
    auto it = o.find(key);
    if (auto i = json::integerValue(it->value())) return int(std::clamp<std::int64_t>(*i, INT_MIN, INT_MAX));
    return int(std::clamp(std::trunc(*v), double(INT_MIN), double(INT_MAX)));
}

// A list member; anything else reads as no list.
const json::Array* arrayMember(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_array() ? &it->value().get_array() : nullptr;
}

std::optional<bool> boolMember(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_bool()) return std::nullopt;
    return it->value().as_bool();
}

// A surface side from a stored document: finite and within what the size picker allows.
double sideMember(const json::Object& o, std::string_view key, double fallback) {
    const std::optional<double> v = numberMember(o, key);
    if (!v || !std::isfinite(*v)) return fallback;
    return std::clamp(*v, InkCanvasAttrs::kMinSide, InkCanvasAttrs::kMaxSide);
}

QString legacyPaperStyle(const json::Object& o) {
    const QString bg = stringMember(o, "bg").value_or(QString());
    if (bg == QLatin1String("dot")) return QStringLiteral("dotgrid");
    if (bg == QLatin1String("grid")) return QStringLiteral("grid");
    if (bg == QLatin1String("lines")) return QStringLiteral("line");
    if (bg == QLatin1String("blank")) return QStringLiteral("blank");
    return QStringLiteral("dotgrid");
}

bool sameOptionalDouble(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

bool isInkPaperStyle(const QString& id) {
    return std::any_of(kPaperStyles.begin(), kPaperStyles.end(), [&](const char* s) { return id == QLatin1String(s); });
}

InkLayer InkLayer::fromJson(const json::Object& json) {
    InkLayer layer;
    layer.id = intMember(json, "id", 0);
    layer.name = stringMember(json, "name").value_or(QStringLiteral("Layer %1").arg(layer.id));
    layer.visible = boolMember(json, "visible").value_or(true);
    const std::optional<double> opacity = numberMember(json, "opacity");
    layer.opacity = opacity && !std::isnan(*opacity) ? std::clamp(*opacity, 0.0, 1.0) : 1.0;
    layer.locked = boolMember(json, "locked").value_or(false);
    return layer;
}

json::Object InkLayer::toJson() const {
    json::Object o;
    o["id"] = std::int64_t(id);
    o["name"] = json::str(name);
    o["visible"] = visible;
    if (opacity != 1.0) o["opacity"] = opacity;
    if (locked) o["locked"] = true;
    return o;
}

InkLayer InkLayer::copyWith(const InkLayerChanges& c) const {
    InkLayer l = *this;
    if (c.name) l.name = *c.name;
    if (c.visible) l.visible = *c.visible;
    if (c.opacity) l.opacity = *c.opacity;
    if (c.locked) l.locked = *c.locked;
    return l;
}

std::size_t InkLayer::hash() const {
    std::size_t seed = 0;
    inkhash::combine(seed, std::hash<int>()(id));
    inkhash::combine(seed, std::size_t(qHash(name)));
    inkhash::combine(seed, visible ? 1 : 0);
    inkhash::combine(seed, inkhash::ofDouble(opacity));
    inkhash::combine(seed, locked ? 1 : 0);
    return seed;
}

InkCanvasAttrs InkCanvasAttrs::fromJson(const json::Object& json) {
    InkCanvasAttrs a;
    const std::optional<QString> paper = stringMember(json, "paper_style");
    a.paperStyle = paper && isInkPaperStyle(*paper) ? *paper : legacyPaperStyle(json);
    const std::optional<QString> lineStyle = stringMember(json, "line_style");
    a.lineStyle = lineStyle && !lineStyle->isEmpty() ? *lineStyle : QStringLiteral("solid");
    a.lineColorHex = stringMember(json, "line_color").value_or(QString());
    const std::optional<double> lineHeight = numberMember(json, "line_height");
    a.lineHeight = lineHeight && std::isfinite(*lineHeight) ? *lineHeight : 28.0;
    a.width = sideMember(json, "width", 2000.0);
    a.height = sideMember(json, "height", 1500.0);
    a.strokeCount = intMember(json, "stroke_count", 0);
    a.activeLayerId = intMember(json, "active_layer_id", 0);
    if (const json::Array* layers = arrayMember(json, "layers")) {
        for (const json::Value& v : *layers)
            if (v.is_object()) a.layers.append(InkLayer::fromJson(v.as_object()));
    }
    if (const json::Array* decorations = arrayMember(json, "decorations"))
        a.decorations = decorationsFromJson(*decorations);
    a.strokeBlobId = stringMember(json, "stroke_blob_id");
    a.shapeSnapEnabled = json::isTrue(json, "shape_snap_enabled");
    a.snapToGrid = json::isTrue(json, "snap_to_grid");
    a.embedHeight = numberMember(json, "embed_height");
    const QString align = stringMember(json, "align").value_or(QString());
    a.align = align == QLatin1String("left") || align == QLatin1String("right") ? align : QStringLiteral("center");
    return a;
}

json::Object InkCanvasAttrs::toJson() const {
    json::Object o;
    o["width"] = width;
    o["height"] = height;
    o["paper_style"] = json::str(paperStyle);
    o["line_style"] = json::str(lineStyle);
    if (!lineColorHex.isEmpty()) o["line_color"] = json::str(lineColorHex);
    o["line_height"] = lineHeight;
    if (strokeBlobId) o["stroke_blob_id"] = json::str(*strokeBlobId);
    o["stroke_count"] = std::int64_t(strokeCount);
    o["layer_count"] = std::int64_t(layerCount());
    if (!layers.isEmpty()) {
        json::Array list;
        for (const InkLayer& l : layers) list.push_back(l.toJson());
        o["layers"] = std::move(list);
    }
    o["active_layer_id"] = std::int64_t(activeLayerId);
    if (shapeSnapEnabled) o["shape_snap_enabled"] = true;
    if (snapToGrid) o["snap_to_grid"] = true;
    if (!decorations.isEmpty()) o["decorations"] = decorationsToJson(decorations);
    if (embedHeight) o["embed_height"] = *embedHeight;
    if (align != QLatin1String("center")) o["align"] = json::str(align);
    return o;
}

InkCanvasAttrs InkCanvasAttrs::copyWith(const InkCanvasAttrsChanges& c) const {
    InkCanvasAttrs a = *this;
    if (c.width) a.width = *c.width;
    if (c.height) a.height = *c.height;
    if (c.paperStyle) a.paperStyle = *c.paperStyle;
    if (c.lineStyle) a.lineStyle = *c.lineStyle;
    if (c.lineColorHex) a.lineColorHex = *c.lineColorHex;
    if (c.lineHeight) a.lineHeight = *c.lineHeight;
    if (c.strokeBlobId) a.strokeBlobId = *c.strokeBlobId;
    if (c.strokeCount) a.strokeCount = *c.strokeCount;
    if (c.layers) a.layers = *c.layers;
    if (c.activeLayerId) a.activeLayerId = *c.activeLayerId;
    if (c.shapeSnapEnabled) a.shapeSnapEnabled = *c.shapeSnapEnabled;
    if (c.snapToGrid) a.snapToGrid = *c.snapToGrid;
    if (c.decorations) a.decorations = *c.decorations;
    if (c.embedHeight) a.embedHeight = *c.embedHeight;
    if (c.align) a.align = *c.align;
    return a;
}

bool operator==(const InkCanvasAttrs& a, const InkCanvasAttrs& b) {
    return a.width == b.width && a.height == b.height && a.paperStyle == b.paperStyle && a.lineStyle == b.lineStyle &&
           a.lineColorHex == b.lineColorHex && a.lineHeight == b.lineHeight && a.strokeBlobId == b.strokeBlobId &&
           a.strokeCount == b.strokeCount && a.activeLayerId == b.activeLayerId &&
           a.shapeSnapEnabled == b.shapeSnapEnabled && a.snapToGrid == b.snapToGrid &&
           sameOptionalDouble(a.embedHeight, b.embedHeight) && a.layers == b.layers && a.decorations == b.decorations;
}

std::size_t InkCanvasAttrs::hash() const {
    std::size_t seed = 0;
    inkhash::combine(seed, inkhash::ofDouble(width));
    inkhash::combine(seed, inkhash::ofDouble(height));
    inkhash::combine(seed, std::size_t(qHash(paperStyle)));
    inkhash::combine(seed, std::size_t(qHash(lineStyle)));
    inkhash::combine(seed, std::size_t(qHash(lineColorHex)));
    inkhash::combine(seed, inkhash::ofDouble(lineHeight));
    inkhash::combine(seed, strokeBlobId ? std::size_t(qHash(*strokeBlobId)) ^ 1u : 0u);
    inkhash::combine(seed, std::hash<int>()(strokeCount));
    inkhash::combine(seed, std::hash<int>()(activeLayerId));
    inkhash::combine(seed, shapeSnapEnabled ? 1 : 0);
    inkhash::combine(seed, snapToGrid ? 1 : 0);
    inkhash::combine(seed, embedHeight ? inkhash::ofDouble(*embedHeight) ^ 1u : 0u);
    inkhash::combine(seed, inkListHash(layers));
    std::size_t decorationsHash = std::size_t(decorations.size());
    for (const Decoration& d : decorations) {  // a subset of the compared fields keeps hash and equality consistent
        inkhash::combine(decorationsHash, std::size_t(qHash(d.id)));
        inkhash::combine(decorationsHash, std::size_t(qHash(d.resourceId)));
        inkhash::combine(decorationsHash, std::size_t(d.kind));
    }
    inkhash::combine(seed, decorationsHash);
    return seed;
}

double inkCanvasOuterEmbedHeight(const InkCanvasAttrs& attrs) {
    const double h = attrs.embedHeight && std::isfinite(*attrs.embedHeight) ? *attrs.embedHeight : 400.0;
    return std::clamp(h, 200.0, 1600.0);
}

}  // namespace skerrow
