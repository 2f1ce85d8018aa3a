#include "core/decoration/decoration_data.h"

#include "utils/errors.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QHashFunctions>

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


DecorationAnchor DecorationAnchor::copyWith(const Edit& e) const {
    DecorationAnchor a = *this;
    if (e.clearBlockId) a.blockId.reset();
    if (e.rel) a.rel = *e.rel;
    if (e.dx) a.dx = *e.dx;
    if (e.dy) a.dy = *e.dy;
    return a;
}

DecorationTransform DecorationTransform::copyWith(const Edit& e) const {
    return DecorationTransform(e.scale.value_or(scale_), e.rotation.value_or(rotation_), e.zIndex.value_or(zIndex_),
                               e.opacity.value_or(opacity_));
}

Decoration Decoration::copyWith(const Edit& e) const {
    Decoration d = *this;
    if (e.id) d.id = *e.id;
    if (e.anchor) d.anchor = *e.anchor;
    if (e.transform) d.transform = *e.transform;
    if (e.clearExtras)
        d.extras.reset();
    else if (e.extras)
        d.extras = *e.extras;
    return d;
}

Decoration Decoration::copyWithAnchorMode(double dx, double dy) const {
    Decoration d = *this;
    d.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, dx, dy};
    return d;
}

QString Decoration::extraText(std::string_view key) const {
    if (!extras) return {};
    const auto it = extras->find(key);
    if (it == extras->end() || !it->value().is_string()) return {};
    return json::toQString(it->value().get_string());
}

namespace {
QString num(double v) { return QString::number(v, 'g', 17); }
}  // namespace

QString decorationKindDebugText(DecorationKind kind) {
    static const char* names[] = {"sticker", "tape", "stamp", "stickyNote"};
    return QStringLiteral("DecorationKind.") + QLatin1String(names[int(kind)]);
}
QString anchorRelationDebugText(AnchorRelation rel) {
    return QStringLiteral("AnchorRelation.") + anchorRelationName(rel);
}
QString zOrderOpDebugText(DecorationZOrderOp op) {
    static const char* names[] = {"forward", "backward", "toFront", "toBack"};
    return QStringLiteral("DecorationZOrderOp.") + QLatin1String(names[int(op)]);
}

QString DecorationAnchor::debugText() const {
    return QStringLiteral("DecorationAnchor(blockId: %1, rel: %2, dx: %3, dy: %4)")
        .arg(blockId.value_or(QStringLiteral("null")), anchorRelationDebugText(rel), num(dx), num(dy));
}

QString DecorationTransform::debugText() const {
    return QStringLiteral("DecorationTransform(scale: %1, rotation: %2, zIndex: %3, opacity: %4)")
        .arg(num(scale_), num(rotation_), QString::number(zIndex_), num(opacity_));
}

QString Decoration::debugText() const {
    return QStringLiteral("Decoration(id: %1, kind: %2, resource: %3, anchor: %4, transform: %5, locked: %6, extras: %7)")
        .arg(id, decorationKindDebugText(kind), resourceId, anchor.debugText(), transform.debugText(),
             locked ? QStringLiteral("true") : QStringLiteral("false"),
             extras ? json::write(*extras) : QStringLiteral("null"));
}

size_t DecorationAnchor::hashValue(size_t seed) const {
    return qHashMulti(seed, blockId.value_or(QString()), bool(blockId), int(rel), dx, dy);
}

size_t DecorationTransform::hashValue(size_t seed) const {
    return qHashMulti(seed, scale_, rotation_, zIndex_, opacity_);
}

size_t Decoration::hashValue(size_t seed) const {
    const Decoration& d = *this;
    size_t extrasHash = 0;
    if (d.extras)
        for (const auto& entry : *d.extras) {
            const QByteArray key(entry.key().data(), qsizetype(entry.key().size()));
            const std::string value = boost::json::serialize(entry.value());
            extrasHash ^= qHashMulti(0, key, QByteArrayView(value.data(), qsizetype(value.size())));
        }
    return qHashMulti(seed, d.id, int(d.kind), d.resourceId, d.anchor.hashValue(0), d.transform.hashValue(0), d.locked,
                      bool(d.extras), extrasHash);
}

std::optional<qint64> resolveLayerZIndex(const QList<Decoration>& all, DecorationZOrderOp op, const Decoration& d) {
    const qint64 own = d.transform.zIndex();
    QList<qint64> others;
    for (const Decoration& o : all)
        if (o.id != d.id) others << o.transform.zIndex();
    if (others.isEmpty()) return std::nullopt;
    switch (op) {
    case DecorationZOrderOp::forward: {
        std::optional<qint64> lowest;
        for (qint64 z : others)
            if (z >= own && (!lowest || z < *lowest)) lowest = z;
        if (!lowest) return std::nullopt;
        return *lowest + 1;
    }
    case DecorationZOrderOp::backward: {
        std::optional<qint64> highest;
        for (qint64 z : others)
            if (z <= own && (!highest || z > *highest)) highest = z;
        if (!highest) return std::nullopt;
        return *highest - 1;
    }
    case DecorationZOrderOp::toFront: {
        const qint64 top = *std::max_element(others.begin(), others.end());
        if (top + 1 <= own) return std::nullopt;
        return top + 1;
    }
    case DecorationZOrderOp::toBack: {
        const qint64 bottom = *std::min_element(others.begin(), others.end());
        if (bottom - 1 >= own) return std::nullopt;
        return bottom - 1;
    }
    }
    return std::nullopt;
}

std::optional<QColor> colorFromHex(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    QString t = *text;
    if (const qsizetype hash = t.indexOf(QLatin1Char('#')); hash >= 0) t.remove(hash, 1);
    t = t.trimmed();
    if (t.size() != 6 && t.size() != 8) return std::nullopt;
    for (const QChar c : t)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return std::nullopt;
    bool ok = false;
    const quint32 v = t.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    if (t.size() == 6) return QColor::fromRgb(QRgb(0xFF000000u | v));
    return QColor::fromRgba(QRgb(v));
}

QString argbToHex(quint32 argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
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

json::Array unreadableDecorationsOf(const json::Array& list) {
    json::Array out;
    for (const auto& entry : list) {
        if (entry.is_object()) {
            try {
                (void)Decoration::fromJson(entry.get_object());
                continue;
            } catch (const AppError&) {
            }
        }
        out.push_back(entry);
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
