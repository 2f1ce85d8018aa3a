#pragma once

// Settings of one ink canvas block: surface size, paper and ruling, the name of
// the attachment that holds the drawing, layers, snapping, decorations and the
// block's height and alignment. Stored as the block's "attrs" object and under
// the node metadata key "qvInkCanvasAttrs". The drawing itself is elsewhere.

#include "core/decoration/decoration.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <optional>

namespace skerrow {

struct InkLayerChanges {
    std::optional<QString> name;
    std::optional<bool> visible;
    std::optional<double> opacity;
    std::optional<bool> locked;
};

struct InkLayer {
    int id = 0;
    QString name;
    bool visible = true;
    double opacity = 1.0;  // 0..1
    bool locked = false;

    // Tolerant: missing or mistyped members take their defaults; opacity is clamped to 0..1.
    static InkLayer fromJson(const json::Object& json);
    // "id", "name", "visible", "opacity" (only when not 1.0), "locked" (only when true).
    json::Object toJson() const;
    InkLayer copyWith(const InkLayerChanges& changes) const;  // the id never changes

    std::size_t hash() const;
    friend bool operator==(const InkLayer&, const InkLayer&) = default;
};

// Fields that InkCanvasAttrs::copyWith replaces; an empty member keeps the field.
// strokeBlobId and embedHeight set to an empty inner optional clear the field.
struct InkCanvasAttrsChanges {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QString> paperStyle;
    std::optional<QString> lineStyle;
    std::optional<QString> lineColorHex;
    std::optional<double> lineHeight;
    std::optional<std::optional<QString>> strokeBlobId;
    std::optional<int> strokeCount;
    std::optional<QList<InkLayer>> layers;
    std::optional<int> activeLayerId;
    std::optional<bool> shapeSnapEnabled;
    std::optional<bool> snapToGrid;
    std::optional<QList<Decoration>> decorations;
    std::optional<std::optional<double>> embedHeight;
    std::optional<QString> align;
};

struct InkCanvasAttrs {
    // The range the size picker allows; sizes read from stored or synced documents are kept in it.
    static constexpr double kMinSide = 200.0;
    static constexpr double kMaxSide = 10000.0;

    double width = 2000.0;
    double height = 1500.0;
    QString paperStyle = QStringLiteral("dotgrid");
    QString lineStyle = QStringLiteral("solid");
    QString lineColorHex;  // empty: the paper's own colour
    double lineHeight = 28.0;
    std::optional<QString> strokeBlobId;  // attachment name; none until the first save
    int strokeCount = 0;
    QList<InkLayer> layers;  // bottom first
    int activeLayerId = 0;
    bool shapeSnapEnabled = false;
    bool snapToGrid = false;
    QList<Decoration> decorations;
    std::optional<double> embedHeight;  // none: 400
    QString align = QStringLiteral("center");

    // Number of layers; 1 for a canvas without layer records.
    int layerCount() const { return layers.isEmpty() ? 1 : int(layers.size()); }

    // Never fails: every key has a fallback.
    static InkCanvasAttrs fromJson(const json::Object& json);
    json::Object toJson() const;
    InkCanvasAttrs copyWith(const InkCanvasAttrsChanges& changes) const;

    // align takes no part in equality or hash.
    std::size_t hash() const;
    friend bool operator==(const InkCanvasAttrs& a, const InkCanvasAttrs& b);
};

// The eight paper style ids.
bool isInkPaperStyle(const QString& id);

// Height of the inline block: embedHeight (else 400) clamped to 200..1600.
double inkCanvasOuterEmbedHeight(const InkCanvasAttrs& attrs);

}  // namespace skerrow
