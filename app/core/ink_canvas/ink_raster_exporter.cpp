#include "core/ink_canvas/ink_raster_exporter.h"

#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_paper.h"
#include "utils/color_utils.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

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

namespace {

// Paints the rows [top, bottom) of the image: paper, strokes meeting them, every fill and text
// box, the decorations. Each band is clipped to whole pixel rows, so bands painted apart give
// the same pixels as one pass.
void paintBand(QImage& image, int top, int bottom, const InkRasterExporter::Input& input, bool opaque,
               const QList<DecorationImage>& decorations, const QList<InkStroke>& strokes,
               const QList<InkEntity>& extras) {
    const auto& layers = input.attrs.layers;
    QImage band(image.scanLine(top), image.width(), bottom - top, image.bytesPerLine(), image.format());
    QPainter p(&band);
    p.translate(0, -top);
    const QRectF rows(0, top, image.width(), bottom - top);
    p.setClipRect(rows);
    const QSizeF canvas(input.attrs.width, input.attrs.height);
    if (opaque)
        paintInkCanvasPaper(p, canvas, input.attrs.lineColorHex, input.attrs.lineStyle, input.paperColor,
                            input.attrs.paperStyle, input.attrs.lineHeight, rows);
    InkCanvasPainter painter{
        .strokes = strokes,
        .canvasSize = canvas,
        .extraEntities = extras,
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
}

// The strokes whose bounds meet the rows, in paint order.
QList<InkStroke> strokesMeeting(const QList<InkStroke>& strokes, double top, double bottom) {
    QList<InkStroke> out;
    for (const InkStroke& s : strokes) {
        const QRectF b = InkCanvasPainter::strokeBoundsOf(s);
        if (b.bottom() >= top && b.top() <= bottom) out.append(s);
    }
    return out;
}

}  // namespace

QImage InkRasterExporter::renderImage(const Input& input, bool opaque) {
    const QSize size = imageSize(input.attrs);
    const auto& layers = input.attrs.layers;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw StateError(QStringLiteral("Not enough memory to render the drawing."));
    image.fill(Qt::transparent);
    const QList<DecorationImage> decorations = rasterizeDecorations(input);
    const QList<InkStroke> strokes = visibleOnly(input.strokes, layers, [](const InkStroke& s) { return s.layerId; });
    const QList<InkEntity> extras =
        visibleOnly(input.extraEntities, layers, [](const InkEntity& e) { return e.layerId(); });
    // A large picture is painted in row bands on several threads (an export waits on it). Layers
    // with opacity are composited over the whole canvas, so they keep to one pass.
    const int cores = std::max(1, QThread::idealThreadCount());
    const int bands = anyTranslucent(layers) || size.height() < 512 ? 1 : std::min({4, cores, size.height() / 256});
    if (bands <= 1) {
        paintBand(image, 0, size.height(), input, opaque, decorations, strokes, extras);
        return image;
    }
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(bands);
    for (int i = 0; i < bands; ++i) {
        const int top = size.height() * i / bands, bottom = size.height() * (i + 1) / bands;
        auto work = [&, i, top, bottom] {
            try {
                paintBand(image, top, bottom, input, opaque, decorations, strokesMeeting(strokes, top, bottom), extras);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        };
        if (i + 1 < bands)
            threads.emplace_back(work);
        else
            work();
    }
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    return image;
}

QByteArray InkRasterExporter::exportToPng(const Input& input, bool transparent) {
    QImage image = renderImage(input, !transparent);
    // On its paper the picture has no alpha to store: three bytes a pixel to compress, not four.
    if (!transparent) image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    // Quality 60 is the encoder's compression level 3: about half the time of its default for
    // a file some 15% larger, still lossless.
    writer.setQuality(kPngQuality);
    if (!writer.write(image)) throw StateError(QStringLiteral("PNG encode returned null"));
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
