#include "core/decoration/decoration.h"

#include "utils/errors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace skerrow {

namespace {

const std::array<const char*, 4> kKindNames = {"sticker", "tape", "stamp", "sticky_note"};
const std::array<const char*, 4> kRelationNames = {"before", "after", "overlay", "free"};

template <std::size_t N>
int requiredEnum(const json::Object& o, std::string_view key, const std::array<const char*, N>& names,
                 const char* enumName) {
    const QString text = json::getString(o, key);
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i])) return int(i);
    throw FormatError(QStringLiteral("unknown %1: %2").arg(QLatin1String(enumName), text));
}

const json::Object& requiredObject(const json::Object& o, std::string_view key) {
    if (const json::Object* v = json::optObject(o, key)) return *v;
    throw TypeError(QStringLiteral("JSON member \"%1\" must be an object")
                        .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

}  // namespace

QString decorationKindName(DecorationKind kind) { return QLatin1String(kKindNames[std::size_t(kind)]); }
QString anchorRelationName(AnchorRelation rel) { return QLatin1String(kRelationNames[std::size_t(rel)]); }

json::Object DecorationAnchor::toJson() const {
    json::Object o;
    if (blockId)
        o["block_id"] = json::str(*blockId);
    else
        o["block_id"] = nullptr;
    o["rel"] = kRelationNames[std::size_t(rel)];
    o["dx"] = dx;
    o["dy"] = dy;
    return o;
}

DecorationAnchor DecorationAnchor::fromJson(const json::Object& json) {
    DecorationAnchor a;
    a.blockId = json::optString(json, "block_id");
    a.rel = AnchorRelation(requiredEnum(json, "rel", kRelationNames, "AnchorRelation"));
    a.dx = json::optDouble(json, "dx").value_or(0.0);
    a.dy = json::optDouble(json, "dy").value_or(0.0);
    return a;
}

DecorationTransform::DecorationTransform(double scale, double rotation, qint64 zIndex, double opacity)
    : scale_(std::clamp(scale, 0.1, 10.0)),
      rotation_(rotation),
      zIndex_(zIndex),
      opacity_(std::clamp(opacity, 0.15, 1.0)) {}

json::Object DecorationTransform::toJson() const {
    json::Object o;
    o["scale"] = scale_;
    o["rotation"] = rotation_;
    o["z_index"] = std::int64_t(zIndex_);
    o["opacity"] = opacity_;
    return o;
}

DecorationTransform DecorationTransform::fromJson(const json::Object& json) {
    return DecorationTransform(json::optDouble(json, "scale").value_or(1.0),
                               json::optDouble(json, "rotation").value_or(0.0),
                               json::optIntTruncating(json, "z_index").value_or(0),
                               json::optDouble(json, "opacity").value_or(1.0));
}

json::Object Decoration::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["kind"] = kKindNames[std::size_t(kind)];
    o["resource_id"] = json::str(resourceId);
    o["anchor"] = anchor.toJson();
    o["transform"] = transform.toJson();
    o["locked"] = locked;
    if (extras) o["extras"] = *extras;
    return o;
}

Decoration Decoration::fromJson(const json::Object& json) {
    Decoration d;
    if (const json::Object* extras = json::optObject(json, "extras")) d.extras = *extras;
    d.id = json::getString(json, "id");
    d.kind = DecorationKind(requiredEnum(json, "kind", kKindNames, "DecorationKind"));
    d.resourceId = json::getString(json, "resource_id");
    d.anchor = DecorationAnchor::fromJson(requiredObject(json, "anchor"));
    d.transform = DecorationTransform::fromJson(requiredObject(json, "transform"));
    d.locked = json::boolOr(json, "locked", false);
    return d;
}

QList<Decoration> decorationsFromJson(const json::Array& list) {
    QList<Decoration> out;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        try {
            out.push_back(Decoration::fromJson(entry.get_object()));
        } catch (const AppError&) {
            // A damaged entry is dropped on its own.
        }
    }
    return out;
}

json::Array decorationsToJson(const QList<Decoration>& decorations) {
    json::Array out;
    out.reserve(std::size_t(decorations.size()));
    for (const auto& d : decorations) out.emplace_back(d.toJson());
    return out;
}

}  // namespace skerrow
