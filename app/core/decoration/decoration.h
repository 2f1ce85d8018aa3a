#pragma once

// A decoration (sticker, tape, stamp or sticky note) laid over a note, and its
// one JSON form, used wherever a decoration is stored or exchanged.

#include "utils/json.h"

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

    friend bool operator==(const DecorationAnchor&, const DecorationAnchor&) = default;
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

    friend bool operator==(const DecorationTransform&, const DecorationTransform&) = default;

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

    friend bool operator==(const Decoration&, const Decoration&) = default;
};

// Reads a stored decoration list: entries that are not objects or fail to read are
// dropped, the rest keep their order, so one damaged entry never hides the others.
QList<Decoration> decorationsFromJson(const json::Array& list);
json::Array decorationsToJson(const QList<Decoration>& decorations);

}  // namespace skerrow
