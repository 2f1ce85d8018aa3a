#pragma once

// The print of a rubber stamp in a square box: a double frame in one of seven shapes, a label
// straight across or along the top of a round frame (or an icon when there is no label), and
// worn ink knocked out by a texture seeded from the label, so every host draws the same stamp.

#include "core/decoration/visuals/decoration_resources.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <optional>

class QPainter;

namespace skerrow {

struct StampInputs {
    QColor colour;                 // its alpha is replaced by 0.92
    std::optional<QString> label;  // as stored, not trimmed
    std::optional<DecorationGlyph> icon;
    std::optional<QString> shape;     // "circle", "oval", "rounded_rect", "hexagon", "shield", "starburst", "none"
    std::optional<QString> font;      // "condensed", "serif", "mono"
    std::optional<QString> textPos;   // "center", "arc"

    friend bool operator==(const StampInputs&, const StampInputs&) = default;
};

class StampPainter {
public:
    explicit StampPainter(StampInputs inputs) : in_(std::move(inputs)) {}

    void paint(QPainter& p, const QSizeF& box) const;
    // Whether a host holding `previous` must draw again.
    bool shouldRepaint(const StampPainter& previous) const { return !(in_ == previous.in_); }

    // The frame's clip figure (exposed for tests of the shapes).
    static QPainterPath framePath(const QString& shape, QPointF centre, double radius, double side);
    // The seed of the worn-ink texture.
    std::uint32_t textureSeed() const;

private:
    bool hasLabel() const { return in_.label && !in_.label->isEmpty(); }
    bool isCircleLike() const { return !in_.shape || *in_.shape == QLatin1String("circle"); }

    StampInputs in_;
};

// The label drawn when a stamp has no text of its own ("stamp-done" -> "DONE"), else none.
std::optional<QString> defaultStampLabel(const QString& resourceId);

}  // namespace skerrow
