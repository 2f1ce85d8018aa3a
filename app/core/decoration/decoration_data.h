#pragma once

// A decoration (sticker, tape, stamp or sticky note) laid over a note, and its
// one JSON form, used wherever a decoration is stored or exchanged.

#include "utils/json.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

enum class DecorationKind { sticker, tape, stamp, stickyNote };
enum class AnchorRelation { before, after, overlay, free };

// JSON texts: "sticker", "tape", "stamp", "sticky_note"; "before", "after", "overlay", "free".
QString decorationKindName(DecorationKind kind);
QString anchorRelationName(AnchorRelation rel);

struct DecorationAnchor {
    std::optional<QString> blockId;  // none for a free anchor
    AnchorRelation rel = AnchorRelation::free;
    double dx = 0.0;
    double dy = 0.0;

    // {"block_id" (null when none; always written), "rel", "dx", "dy"}.
    json::Object toJson() const;
    static DecorationAnchor fromJson(const json::Object& json);

    struct Edit {
        std::optional<AnchorRelation> rel;
        std::optional<double> dx;
        std::optional<double> dy;
        bool clearBlockId = false;
    };
    // The block id stays unless clearBlockId.
    DecorationAnchor copyWith(const Edit& edit) const;
    // "DecorationAnchor(blockId: .., rel: .., dx: .., dy: ..)".
    QString debugText() const;

    friend bool operator==(const DecorationAnchor&, const DecorationAnchor&) = default;
    size_t hashValue(size_t seed) const;
    friend size_t qHash(const DecorationAnchor& a, size_t seed = 0) { return a.hashValue(seed); }
};

// Scale is clamped to 0.1..10 and opacity to 0.15..1 by the constructor, so a
// decoration can never be made fully transparent.
class DecorationTransform {
public:
    explicit DecorationTransform(double scale = 1.0, double rotation = 0.0, qint64 zIndex = 0, double opacity = 1.0);

    double scale() const { return scale_; }
    double rotation() const { return rotation_; }  // radians, clockwise
    qint64 zIndex() const { return zIndex_; }
    double opacity() const { return opacity_; }

    // {"scale", "rotation", "z_index" (an integer), "opacity"}.
    json::Object toJson() const;
    static DecorationTransform fromJson(const json::Object& json);

    struct Edit {
        std::optional<double> scale;
        std::optional<double> rotation;
        std::optional<qint64> zIndex;
        std::optional<double> opacity;
    };
    // Goes through the constructor, so the clamps apply.
    DecorationTransform copyWith(const Edit& edit) const;
    QString debugText() const;

    friend bool operator==(const DecorationTransform&, const DecorationTransform&) = default;
    size_t hashValue(size_t seed) const;
    friend size_t qHash(const DecorationTransform& t, size_t seed = 0) { return t.hashValue(seed); }

private:
    double scale_;
    double rotation_;
    qint64 zIndex_;
    double opacity_;
};

// Which colour of a decoration a pick changes: a sticker's tint, a sticky note's paper or text.
enum class DecorationColorPurpose { stickerTint, stickyBg, stickyText };

struct Decoration {
    QString id;
    DecorationKind kind = DecorationKind::sticker;
    QString resourceId;
    DecorationAnchor anchor;
    DecorationTransform transform;
    bool locked = false;
    std::optional<json::Object> extras;  // absent and empty are different

    // "id", "kind", "resource_id", "anchor", "transform", "locked", "extras" (only when set).
    json::Object toJson() const;
    // Throws (TypeError, FormatError) on a missing or mistyped required key, an
    // unknown kind ("unknown DecorationKind: ...") or relation ("unknown AnchorRelation: ...").
    static Decoration fromJson(const json::Object& json);

    struct Edit {
        std::optional<QString> id;
        std::optional<DecorationAnchor> anchor;
        std::optional<DecorationTransform> transform;
        std::optional<json::Object> extras;
        bool clearExtras = false;  // wins over extras
    };
    // Kind, resource id and locked are always carried over.
    Decoration copyWith(const Edit& edit) const;
    // A copy whose anchor is free at (dx, dy), with no block id.
    Decoration copyWithAnchorMode(double dx, double dy) const;
    // "Decoration(id: .., kind: .., resource: .., anchor: .., transform: .., locked: .., extras: ..)".
    QString debugText() const;

    // A text extra, or an empty text when absent or not a text.
    QString extraText(std::string_view key) const;

    friend bool operator==(const Decoration&, const Decoration&) = default;
    size_t hashValue(size_t seed) const;
    friend size_t qHash(const Decoration& d, size_t seed = 0) { return d.hashValue(seed); }
};

// Hashes (qHash, found through the argument's type so it hides no other qHash of the namespace)
// agree with ==; the extras' hash does not depend on their order.

// "DecorationKind.sticker", "AnchorRelation.free".
QString decorationKindDebugText(DecorationKind kind);
QString anchorRelationDebugText(AnchorRelation rel);

enum class DecorationZOrderOp { forward, backward, toFront, toBack };
QString zOrderOpDebugText(DecorationZOrderOp op);  // "DecorationZOrderOp.toFront"

// The new z index of the decoration against all others, or none when nothing changes.
std::optional<qint64> resolveLayerZIndex(const QList<Decoration>& all, DecorationZOrderOp op, const Decoration& d);

// A copy with a free anchor at (dx, dy).
inline Decoration copyWithAnchorMode(const Decoration& d, double dx, double dy) { return d.copyWithAnchorMode(dx, dy); }

// A colour extra's text: the first "#" dropped, trimmed, then RRGGBB (opaque) or AARRGGBB;
// anything else is none. Never fails.
std::optional<QColor> colorFromHex(const std::optional<QString>& text);
// "#RRGGBB" in upper case; the alpha is dropped.
QString argbToHex(quint32 argb);

// Reads a stored decoration list: entries that are not objects or fail to read are
// dropped, the rest keep their order, so one damaged entry never hides the others.
QList<Decoration> decorationsFromJson(const json::Array& list);
// The entries decorationsFromJson drops, as stored: a save writes them back, so a note written
// by a version that knows more kinds keeps them.
json::Array unreadableDecorationsOf(const json::Array& list);
json::Array decorationsToJson(const QList<Decoration>& decorations);

}  // namespace skerrow
