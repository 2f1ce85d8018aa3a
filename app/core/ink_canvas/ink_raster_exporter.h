#pragma once

// A drawing as a raster image at one pixel per canvas unit: PNG (with or
// without its paper), JPEG (on its paper, quality 92), or the colour of one
// pixel for the eyedropper. Painted by the screen's painter on the paper, with
// the drawing's decorations rendered for export and laid above it.

#include "core/decoration/export/decoration_export.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <optional>

namespace skerrow {

class InkRasterExporter {
public:
    // The largest image rendered: 100 megapixels (400 MB of pixels), the largest drawing the
    // size picker allows (10000 x 10000). Larger or non-finite sizes are refused with an ArgumentError.
    static constexpr qint64 kMaxPixels = 100'000'000;
    // The PNG writer's quality: its compression level 3 (lossless; quality only trades time for size).
    static constexpr int kPngQuality = 60;

    struct Input {
        InkCanvasAttrs attrs;
        QList<InkStroke> strokes;
        QColor paperColor = Qt::white;
        // Stickers, tape, stamps and sticky notes, drawn above the drawing in z order.
        QList<Decoration> decorations;
        DecorationPictureSource stickerPictures;  // pictures of sticker resources
        QList<InkEntity> extraEntities;
    };

    // Transparent: no paper behind the drawing. StateError "PNG encode returned null" when encoding fails.
    static QByteArray exportToPng(const Input& input, bool transparent = true);
    // Always on the paper; quality 92.
    static QByteArray exportToJpg(const Input& input);
    // ARGB of the paper and strokes at a point (clamped to the image); none for an empty image.
    static std::optional<quint32> sampleArgbAt(const InkCanvasAttrs& attrs, QPointF point, const QColor& paperColor,
                                               const QList<InkStroke>& strokes);
    // The rendered image; ArgumentError for a size that is empty, not finite or above kMaxPixels.
    static QImage renderImage(const Input& input, bool opaque);
};

}  // namespace skerrow
