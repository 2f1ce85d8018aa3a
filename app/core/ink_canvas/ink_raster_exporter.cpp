#include "core/ink_canvas/ink_raster_exporter.h"

#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_paper.h"
#include "utils/color_utils.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

// One decoration ready to draw: its picture, its box in canvas units and its rotation.
struct DecorationImage {
    QImage image;
    QSizeF size;
    double rotation = 0;
    double dx = 0;  // top-left corner
    double dy = 0;
};

// The decorations rendered on the paper's colour, in ascending z order; those that could not
// be rendered or decoded are left out.
QList<DecorationImage> rasterizeDecorations(const InkRasterExporter::Input& input) {
    QList<DecorationImage> out;
    if (input.decorations.isEmpty()) return out;
    PdfDecorationImageCache cache(input.stickerPictures);
    cache.preRender(input.decorations, colorToHexRgb(input.paperColor));
    QList<Decoration> ordered = input.decorations;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Decoration& a, const Decoration& b) { return a.transform.zIndex() < b.transform.zIndex(); });
    for (const Decoration& d : ordered) {
        const DecorationImageEntry* entry = cache.entry(d.id);
        QImage picture;
        if (!entry || !picture.loadFromData(entry->png, "PNG")) continue;
        out.append({picture, entry->size, entry->rotation, d.anchor.dx, d.anchor.dy});
    }
    return out;
}

bool allVisible(const QList<InkLayer>& layers) {
    return std::all_of(layers.begin(), layers.end(), [](const InkLayer& l) { return l.visible; });
}

bool isVisibleLayer(const QList<InkLayer>& layers, int id) {
    return std::any_of(layers.begin(), layers.end(), [id](const InkLayer& l) { return l.visible && l.id == id; });
}

template <typename List, typename LayerOf>
List visibleOnly(const List& items, const QList<InkLayer>& layers, LayerOf layerOf) {
    if (layers.isEmpty() || allVisible(layers)) return items;
    List out;
    for (const auto& item : items)
        if (isVisibleLayer(layers, layerOf(item))) out.append(item);
    return out;
}

bool anyTranslucent(const QList<InkLayer>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const InkLayer& l) { return l.opacity < 1.0; });
}

QSize imageSize(const InkCanvasAttrs& attrs) {
    const double w = std::round(attrs.width), h = std::round(attrs.height);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        throw ArgumentError(QStringLiteral("The drawing has no area to export."));
    if (w * h > double(InkRasterExporter::kMaxPixels))
        throw ArgumentError(QStringLiteral("The drawing is too large to export as an image (%1 x %2 pixels; the limit is "
                                           "100 megapixels).")
                                .arg(qint64(w))
                                .arg(qint64(h)));
    return QSize(int(w), int(h));
}

}  // namespace

QImage InkRasterExporter::renderImage(const Input& input, bool opaque) {
    const QSize size = imageSize(input.attrs);
    const auto& layers = input.attrs.layers;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw StateError(QStringLiteral("Not enough memory to render the drawing."));
    image.fill(Qt::transparent);
    const QList<DecorationImage> decorations = rasterizeDecorations(input);
    QPainter p(&image);
    const QSizeF canvas(input.attrs.width, input.attrs.height);
    if (opaque)
        paintInkCanvasPaper(p, canvas, input.attrs.lineColorHex, input.attrs.lineStyle, input.paperColor,
                            input.attrs.paperStyle, input.attrs.lineHeight);
    InkCanvasPainter painter{
        .strokes = visibleOnly(input.strokes, layers, [](const InkStroke& s) { return s.layerId; }),
        .canvasSize = canvas,
        .extraEntities = visibleOnly(input.extraEntities, layers, [](const InkEntity& e) { return e.layerId(); }),
        .backgroundColor = opaque ? input.paperColor : QColor(Qt::transparent),
    };
    if (anyTranslucent(layers)) {
        for (const InkLayer& l : layers) {
            if (!l.visible) continue;
            painter.layerOrder.append(l.id);
            painter.layerOpacity.insert(l.id, l.opacity);
        }
    }
    painter.paint(p, canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const DecorationImage& d : decorations) {
        p.save();
        p.translate(d.dx + d.size.width() / 2, d.dy + d.size.height() / 2);
        if (d.rotation != 0) p.rotate(d.rotation * 180.0 / std::numbers::pi);
        p.translate(-d.size.width() / 2, -d.size.height() / 2);
        p.drawImage(QRectF(QPointF(0, 0), d.size), d.image);
        p.restore();
    }
    p.end();
    return image;
}

QByteArray InkRasterExporter::exportToPng(const Input& input, bool transparent) {
    const QImage image = renderImage(input, !transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw StateError(QStringLiteral("PNG encode returned null"));
    return bytes;
}

QByteArray InkRasterExporter::exportToJpg(const Input& input) {
    const QImage image = renderImage(input, true).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw StateError(QStringLiteral("Raw RGBA encode returned null"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 92)) throw StateError(QStringLiteral("JPEG encode returned null"));
    return bytes;
}

std::optional<quint32> InkRasterExporter::sampleArgbAt(const InkCanvasAttrs& attrs, QPointF point,
                                                       const QColor& paperColor, const QList<InkStroke>& strokes) {
    const double w = std::round(attrs.width), h = std::round(attrs.height);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return std::nullopt;
    const QImage image = renderImage({.attrs = attrs, .strokes = strokes, .paperColor = paperColor}, true);
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) point = QPointF(0, 0);
    const int x = int(std::clamp(std::round(point.x()), 0.0, double(image.width() - 1)));
    const int y = int(std::clamp(std::round(point.y()), 0.0, double(image.height() - 1)));
    return quint32(image.pixel(x, y));
}

}  // namespace skerrow
