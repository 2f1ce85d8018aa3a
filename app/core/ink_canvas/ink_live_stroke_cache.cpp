#include "core/ink_canvas/ink_live_stroke_cache.h"

#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_stroke_outliner.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>
#include <algorithm>
#include <cstdlib>

namespace skerrow {
namespace {

// x's four channels times a / 255, rounded as the raster engine rounds a solid fill's colour
// by its coverage, so the image's pixels are the ones a direct fill would blend.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
    t &= 0x00ff00ff00ff00ffull;
    return quint32(t) | quint32(t >> 24);
}

// The device pixels the painter's device covers, whatever the clip: a frame's clip follows
// its update region, and the images must outlive it.
QRect devicePixels(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device) return {};
    const bool inPixels = device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap;
    const qreal dpr = inPixels ? device->devicePixelRatio() : 1.0;
    const QRectF logical(0, 0, device->width() / dpr, device->height() / dpr);
    const QTransform beyondWorld = painter.worldTransform().inverted() * painter.deviceTransform();
    // Rounded, not aligned outwards: rounding noise must not add a pixel column.
    const QRectF r = beyondWorld.mapRect(logical);
    return QRect(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
}

// An image of zeros whose pages the system hands out as they are first written: a stroke
// touches a small part of a device-sized image, and filling it all would cost a frame.
QImage zeroedImage(QSize size, QImage::Format format, int bytesPerPixel) {
    const qsizetype line = (qsizetype(size.width()) * bytesPerPixel + 3) & ~qsizetype(3);
    void* bytes = std::calloc(std::size_t(line) * std::size_t(size.height()), 1);
    if (!bytes) return {};
    return QImage(static_cast<uchar*>(bytes), size.width(), size.height(), line, format, [](void* p) { std::free(p); },
                  bytes);
}

}  // namespace

void InkLiveStrokeCache::clear() {
    coverage_ = QImage();
    colored_ = QImage();
    left_.clear();
    right_.clear();
    cap_.clear();
    kept_ = 0;
    inked_ = QRect();
    strokeId_ = 0;
}

void InkLiveStrokeCache::begin(QPainter& painter, const InkStroke& stroke, const QRect& device, quint32 color) {
    clear();
    ++rebuilds_;
    strokeId_ = stroke.id;
    tool_ = stroke.tool;
    width_ = stroke.width;
    color_ = color;
    toDevice_ = painter.deviceTransform();
    device_ = device;
    coverage_ = zeroedImage(device.size(), QImage::Format_Alpha8, 1);
    colored_ = zeroedImage(device.size(), QImage::Format_ARGB32_Premultiplied, 4);
    if (coverage_.isNull() || colored_.isNull()) clear();  // out of memory: painted directly
}

InkLiveStrokeCache::Piece InkLiveStrokeCache::rasterise(const std::vector<QPointF>& polygon) const {
    if (polygon.size() < 3) return {};
    double l = polygon[0].x(), r = l, t = polygon[0].y(), b = t;
    for (const QPointF& p : polygon) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    const QRect rect = toDevice_.mapRect(QRectF(QPointF(l, t), QPointF(r, b))).toAlignedRect().adjusted(-1, -1, 1, 1) &
                       device_;
    if (rect.isEmpty()) return {};
    Piece piece{rect, QImage(rect.size(), QImage::Format_ARGB32_Premultiplied)};
    if (piece.image.isNull()) return {};
    piece.image.fill(Qt::transparent);
    QPainter p(&piece.image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The device's transform moved to the piece's corner, a whole number of pixels: the
    // outline falls on the same fractions of a pixel as when filled on the device.
    p.setTransform(toDevice_ * QTransform::fromTranslate(-rect.x(), -rect.y()));
    p.drawPolygon(polygon.data(), int(polygon.size()), Qt::WindingFill);
    return piece;
}

void InkLiveStrokeCache::addCoverage(const Piece& piece) {
    if (piece.rect.isEmpty()) return;
    const QPoint at = piece.rect.topLeft() - device_.topLeft();
    for (int y = 0; y < piece.rect.height(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(piece.image.constScanLine(y));
        uchar* cov = coverage_.scanLine(at.y() + y) + at.x();
        auto* out = reinterpret_cast<quint32*>(colored_.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < piece.rect.width(); ++x) {
            const quint32 a = src[x] >> 24;
            if (a == 0) continue;
            // A pixel the pieces share gets their coverages' sum, as one fill accumulates it.
            const quint32 sum = std::min<quint32>(255, cov[x] + a);
            cov[x] = uchar(sum);
            out[x] = sum == 255 ? color_ : byteMul(color_, sum);
        }
    }
    inked_ |= piece.rect;
}

bool InkLiveStrokeCache::paint(QPainter& painter, const InkStroke& stroke, const QColor& paper) {
    if (stroke.textured || painter.opacity() < 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster) {
        return false;
    }
    const std::vector<QPointF> outline = strokeOutlinePoints(stroke, false);
    constexpr int cap = kStrokeOutlineCapPoints;
    // An even count is a dot (or nothing): painted directly, it is small.
    const int n = outline.size() % 2 == 1 ? (int(outline.size()) - cap) / 2 : 0;
    if (n < 3) {
        clear();
        return false;
    }
    const QRect device = devicePixels(painter);
    if (device.isEmpty()) return false;
    const quint32 color = qPremultiply(strokeFillColor(stroke, paper).rgba64()).toArgb32();
    auto leftAt = [&](int i) { return outline[std::size_t(i)]; };
    auto rightAt = [&](int i) { return outline[std::size_t(2 * n - 1 - i)]; };
    // The images hold what this frame would paint only if everything they were made from is
    // unchanged: the stroke, the view and the side points kept (a filter may move them).
    bool same = kept_ > 0 && strokeId_ == stroke.id && tool_ == stroke.tool && width_ == stroke.width &&
                color_ == color && toDevice_ == painter.deviceTransform() && device_ == device && kept_ < n;
    for (int i = 0; same && i < kept_; ++i) same = left_[std::size_t(i)] == leftAt(i) && right_[std::size_t(i)] == rightAt(i);
    for (int k = 0; same && k < cap; ++k) same = cap_[std::size_t(k)] == outline[std::size_t(2 * n + k)];
    if (!same) {
        begin(painter, stroke, device, color);
        if (coverage_.isNull()) return false;
    }
    // The last side points move with the next sample; the others are final.
    const int stable = n - 1;
    // The outline between samples `from` and `to`, closed across both ends; pieces that meet
    // at a sample share that edge, so their fills add up to the fill of the whole.
    auto band = [&](int from, int to, bool withCap) {
        std::vector<QPointF> polygon;
        polygon.reserve(std::size_t(2 * (to - from + 1) + (withCap ? cap : 0)));
        for (int i = from; i <= to; ++i) polygon.push_back(leftAt(i));
        for (int i = to; i >= from; --i) polygon.push_back(rightAt(i));
        if (withCap)
            for (int k = 0; k < cap; ++k) polygon.push_back(outline[std::size_t(2 * n + k)]);
        return polygon;
    };
    if (kept_ == 0 || stable - kept_ >= chunkSamples) {
        const int from = kept_ == 0 ? 0 : kept_ - 1;
        addCoverage(rasterise(band(from, stable - 1, kept_ == 0)));
        if (kept_ == 0) cap_.assign(outline.begin() + 2 * n, outline.end());
        for (int i = kept_; i < stable; ++i) {
            left_.push_back(leftAt(i));
            right_.push_back(rightAt(i));
        }
        kept_ = stable;
    }
    const Piece tail = rasterise(band(kept_ - 1, n - 1, false));

    painter.save();
    // World units are device pixels now: the images go on the device's pixels unscaled.
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    auto blit = [&](const QRect& r) {
        if (!r.isEmpty()) painter.drawImage(r.topLeft(), colored_, r.translated(-device_.topLeft()));
    };
    const QRect t = tail.rect;
    if (t.isEmpty() || !t.intersects(inked_)) {
        blit(inked_);
    } else {
        // The kept image around the tail, then the tail's rectangle with both coverages.
        const QRect b = inked_;
        blit(QRect(QPoint(b.left(), b.top()), QPoint(b.right(), t.top() - 1)));
        blit(QRect(QPoint(b.left(), t.bottom() + 1), QPoint(b.right(), b.bottom())));
        const int top = std::max(b.top(), t.top()), bottom = std::min(b.bottom(), t.bottom());
        blit(QRect(QPoint(b.left(), top), QPoint(t.left() - 1, bottom)));
        blit(QRect(QPoint(t.right() + 1, top), QPoint(b.right(), bottom)));
    }
    if (!t.isEmpty()) {
        QImage mixed(t.size(), QImage::Format_ARGB32_Premultiplied);
        if (!mixed.isNull()) {
            const QPoint at = t.topLeft() - device_.topLeft();
            for (int y = 0; y < t.height(); ++y) {
                const auto* src = reinterpret_cast<const quint32*>(tail.image.constScanLine(y));
                const uchar* cov = coverage_.constScanLine(at.y() + y) + at.x();
                auto* out = reinterpret_cast<quint32*>(mixed.scanLine(y));
                for (int x = 0; x < t.width(); ++x) {
                    const quint32 sum = std::min<quint32>(255, cov[x] + (src[x] >> 24));
                    out[x] = sum == 255 ? color : sum == 0 ? 0 : byteMul(color, sum);
                }
            }
            painter.drawImage(t.topLeft(), mixed);
        }
    }
    painter.restore();
    return true;
}

}  // namespace skerrow
