// Pictures as the Word writer stores them: kinds a reader cannot show drawn to PNG, and a
// cover cropped to its header's aspect.

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "export/renderers/docx_renderer.h"
#include "platform/svg_drawing.h"

namespace skerrow {

namespace {

constexpr int kMaxSvgSide = 4000;

std::optional<QByteArray> encodePng(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

QImage drawSvg(const QByteArray& bytes) {
    SvgDrawing svg(bytes);
    if (!svg.isValid()) return {};
    QSizeF size = svg.defaultSize();
    if (size.isEmpty()) size = svg.viewBox().size();
    if (size.isEmpty()) return {};
    const double scale = std::min({1.0, kMaxSvgSide / size.width(), kMaxSvgSide / size.height()});
    const QSize px(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
    p.end();
    return image;
}

}  // namespace

std::optional<ResolvedResource> docxReadyImage(const ResolvedResource& r) {
    const QString& mime = r.mimeType;
    if (mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg") || mime == QLatin1String("image/gif"))
        return r;
    QImage image;
    if (mime == QLatin1String("image/svg+xml")) {
        image = drawSvg(r.bytes);
    } else {
        image = QImage::fromData(r.bytes);
    }
    const std::optional<QByteArray> png = encodePng(image);
    if (!png) return std::nullopt;
    ResolvedResource out = r;
    out.bytes = *png;
    out.mimeType = QStringLiteral("image/png");
    out.width = image.width();
    out.height = image.height();
    return out;
}

std::optional<QByteArray> cropImageToCover(const ResolvedResource& r, int width, int height) {
    if (!r.width || !r.height || *r.width <= 0 || *r.height <= 0 || width <= 0 || height <= 0) return std::nullopt;
    const double w = *r.width, h = *r.height;
    const double a = double(width) / double(height);
    qint64 cw, ch, left, top;
    if (w / h > a) {
        cw = std::lround(h * a);
        ch = qint64(h);
        left = qint64((w - double(cw)) / 2);
        top = 0;
    } else {
        cw = qint64(w);
        ch = std::lround(w / a);
        left = 0;
        top = qint64((h - double(ch)) / 2);
    }
    const QImage source = r.mimeType == QLatin1String("image/svg+xml") ? drawSvg(r.bytes) : QImage::fromData(r.bytes);
    if (source.isNull()) return std::nullopt;
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, width, height), source, QRectF(left, top, cw, ch));
    p.end();
    return encodePng(target);
}

}  // namespace skerrow
