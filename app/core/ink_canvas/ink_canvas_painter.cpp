#include "core/ink_canvas/ink_canvas_painter.h"

#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_live_stroke_cache.h"

#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skerrow {
namespace {

void paintStroke(QPainter& painter, const InkStroke& stroke, bool live, const QColor& paper) {
    entityPainterFor(InkEntityKind::stroke)
        ->paintEntity(painter, StrokeEntity::fromStroke(stroke), {.isLive = live, .paper = paper});
}

// One step of measuring strokes between frames lasts about this long.
constexpr double kMeasureStepMs = 4;

bool isEmptyRect(const QRectF& r) { return !(r.left() < r.right()) || !(r.top() < r.bottom()); }

// The part of the device the painter can reach, in device pixels: images and pixmaps measure
// themselves in pixels, widgets in device-independent units.
// A widget painted into its window's backing store lies at its offset there: the device
// transform holds that offset, the world transform does not.
QRectF reachablePixels(const QPainter& painter, qreal dpr) {
    const QPaintDevice* device = painter.device();
    if (!device) return {};
    const bool inPixels = device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap;
    const QRectF logical(0, 0, device->width() / (inPixels ? dpr : 1.0), device->height() / (inPixels ? dpr : 1.0));
    const QTransform beyondWorld = painter.worldTransform().inverted() * painter.deviceTransform();
    QRectF area = beyondWorld.mapRect(logical);
    if (painter.hasClipping()) area &= painter.deviceTransform().mapRect(painter.clipBoundingRect());
    return area;
}

}  // namespace

std::vector<InkTileCoord> InkTileCache::tilesIntersecting(const QRectF& rect) {
    std::vector<InkTileCoord> tiles;
    if (isEmptyRect(rect)) return tiles;
    // Bounded so that a huge or damaged rectangle cannot ask for millions of tiles.
    static constexpr double kLimit = 1 << 20;
    auto index = [](double v) { return int(std::clamp(std::floor(v / tileSize), -kLimit, kLimit)); };
    const int c0 = index(rect.left()), c1 = index(rect.right() - 1e-9);
    const int r0 = index(rect.top()), r1 = index(rect.bottom() - 1e-9);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) tiles.push_back({c, r});
    return tiles;
}

void InkTileCache::put(int col, int row, QPicture picture) {
    const InkTileCoord key{col, row};
    if (auto it = index_.find(key); it != index_.end()) {
        imageBytes_ -= bytesOf(*it->second);
        order_.erase(it->second);
        index_.erase(it);
    }
    // An edit's tile is shown at once, whoever records it again: never fresh.
    const bool edited = droppedByEdit_.erase(key) > 0;
    order_.push_back({key, std::move(picture), {}, {}, !edited});
    index_[key] = std::prev(order_.end());
    while (int(order_.size()) > maxTiles) {
        imageBytes_ -= bytesOf(order_.front());
        index_.erase(order_.front().key);
        order_.pop_front();
    }
}

int InkTileCache::piecesPerSide(double pixelScale) {
    int pieces = 1;
    if (pixelScale > 2)
        while (pieces < 64 && tileSize * pixelScale / pieces > tileSize) pieces *= 2;
    return pieces;
}

const QImage* InkTileCache::imageAt(int col, int row, int px, int py, double pixelScale, qreal dpr, QPointF phase) {
    if (!(pixelScale > 0 && pixelScale <= maxImageScale) || !(dpr > 0)) return nullptr;
    const int pieces = piecesPerSide(pixelScale);
    if (px < 0 || py < 0 || px >= pieces || py >= pieces) return nullptr;
    if (!(phase.x() >= 0 && phase.x() < 1 && phase.y() >= 0 && phase.y() < 1)) phase = {};
    const auto it = index_.find({col, row});
    if (it == index_.end()) return nullptr;
    if (pixelScale != imageScale_ || dpr != imageDpr_) {
        dropImages();
        imageScale_ = pixelScale;
        imageDpr_ = dpr;
    }
    Entry& entry = *it->second;
    if (entry.pieces.empty()) entry.pieces.resize(std::size_t(pieces) * std::size_t(pieces));
    Piece& piece = entry.pieces[std::size_t(py) * std::size_t(pieces) + std::size_t(px)];
    // A pan by whole pixels keeps every piece's phase; rounding noise below 1/64 pixel is not a change.
    constexpr double kSamePhase = 1.0 / 64;
    if (!piece.image.isNull() && (std::abs(piece.phase.x() - phase.x()) > kSamePhase ||
                                  std::abs(piece.phase.y() - phase.y()) > kSamePhase)) {
        imageBytes_ -= piece.image.sizeInBytes();
        piece.image = QImage();
    }
    if (piece.image.isNull()) {
        const double span = tileSize / pieces;
        const int side = int(std::ceil(span * pixelScale)) + 1;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return nullptr;  // out of memory: the caller replays the picture
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(phase / dpr);
            p.scale(pixelScale / dpr, pixelScale / dpr);
            p.translate(-px * span, -py * span);
            p.setClipRect(QRectF(px * span, py * span, span, span));
            replay(p, entry);
        }
        // Older images make room; the one just drawn stays even above the budget.
        imageBytes_ += image.sizeInBytes();
        for (Entry& other : order_) {
            for (Piece& o : other.pieces) {
                if (imageBytes_ <= imageBudgetBytes) break;
                if (&o == &piece || o.image.isNull()) continue;
                imageBytes_ -= o.image.sizeInBytes();
                o.image = QImage();
            }
            if (imageBytes_ <= imageBudgetBytes) break;
        }
        piece.image = std::move(image);
        piece.phase = phase;
        entry.fresh = false;
    }
    return &piece.image;
}

bool InkTileCache::hasImage(int col, int row, int px, int py, double pixelScale, qreal dpr, QPointF phase) const {
    if (pixelScale != imageScale_ || dpr != imageDpr_) return false;
    const auto it = index_.find({col, row});
    if (it == index_.end()) return false;
    const int pieces = piecesPerSide(pixelScale);
    const Entry& entry = *it->second;
    if (px < 0 || py < 0 || px >= pieces || py >= pieces || entry.pieces.empty()) return false;
    if (!(phase.x() >= 0 && phase.x() < 1 && phase.y() >= 0 && phase.y() < 1)) phase = {};
    const Piece& piece = entry.pieces[std::size_t(py) * std::size_t(pieces) + std::size_t(px)];
    constexpr double kSamePhase = 1.0 / 64;
    return !piece.image.isNull() && std::abs(piece.phase.x() - phase.x()) <= kSamePhase &&
           std::abs(piece.phase.y() - phase.y()) <= kSamePhase;
}

qint64 InkTileCache::bytesOf(const Entry& e) {
    qint64 bytes = 0;
    for (const Piece& p : e.pieces) bytes += p.image.sizeInBytes();
    return bytes;
}

int InkTileCache::imageCount() const {
    int count = 0;
    for (const Entry& e : order_)
        for (const Piece& p : e.pieces) count += !p.image.isNull();
    return count;
}

void InkTileCache::dropImages() {
    for (Entry& e : order_) e.pieces.clear();
    imageBytes_ = 0;
}

const QPicture* InkTileCache::use(int col, int row) {
    const auto it = index_.find({col, row});
    if (it == index_.end()) return nullptr;
    order_.splice(order_.end(), order_, it->second);
    return &it->second->picture;
}

bool InkTileCache::contains(int col, int row) const { return index_.contains({col, row}); }

bool InkTileCache::isFresh(int col, int row) const {
    const auto it = index_.find({col, row});
    return it != index_.end() && it->second->fresh;
}

bool InkTileCache::wasDroppedByEdit(int col, int row) const { return droppedByEdit_.contains({col, row}); }

void InkTileCache::invalidateRect(const QRectF& rect) {
    for (const InkTileCoord& t : tilesIntersecting(rect)) {
        if (auto it = index_.find(t); it != index_.end()) {
            droppedByEdit_.insert(t);
            imageBytes_ -= bytesOf(*it->second);
            order_.erase(it->second);
            index_.erase(it);
        }
    }
}

void InkTileCache::replay(QPainter& painter, const Entry& e) {
    painter.drawPicture(QPointF(0, 0), e.picture);
    const QPointF corner(e.key.col * tileSize, e.key.row * tileSize);
    for (const QPicture& added : e.onTop) painter.drawPicture(-corner, added);
}

bool InkTileCache::replay(QPainter& painter, int col, int row) const {
    const auto it = index_.find({col, row});
    if (it == index_.end()) return false;
    replay(painter, *it->second);
    return true;
}

void InkTileCache::paintOnTop(const InkStroke& stroke) {
    const QRectF bounds = InkCanvasPainter::strokeBoundsOf(stroke);
    std::optional<QPicture> added;
    for (const InkTileCoord& t : tilesIntersecting(bounds)) {
        const auto it = index_.find(t);
        if (it == index_.end()) continue;
        Entry& entry = *it->second;
        // Recorded once, kept beside each tile's recording and replayed into its images: the
        // same commands a new recording would end with.
        if (!added) {
            added.emplace();
            QPainter rp(&*added);
            paintStroke(rp, stroke, false, paper_);
        }
        entry.onTop.push_back(*added);
        // Many strokes on one tile: folded into its recording, or replays would slow down.
        if (entry.onTop.size() > 32) {
            QPicture merged;
            {
                QPainter mp(&merged);
                replay(mp, entry);
            }
            entry.picture = std::move(merged);
            entry.onTop.clear();
        }
        const QPointF corner(t.col * tileSize, t.row * tileSize);
        if (entry.pieces.empty()) continue;
        const int pieces = piecesPerSide(imageScale_);
        const double span = tileSize / pieces;
        for (int py = 0; py < pieces; ++py)
            for (int px = 0; px < pieces; ++px) {
                Piece& piece = entry.pieces[std::size_t(py) * std::size_t(pieces) + std::size_t(px)];
                const QRectF square(px * span, py * span, span, span);
                if (piece.image.isNull() || !square.translated(corner).intersects(bounds)) continue;
                // As imageAt draws the recording.
                QPainter p(&piece.image);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(piece.phase / imageDpr_);
                p.scale(imageScale_ / imageDpr_, imageScale_ / imageDpr_);
                p.translate(-px * span, -py * span);
                p.setClipRect(square);
                p.drawPicture(-corner, *added);
            }
    }
}

void InkTileCache::setPaper(const QColor& paper) {
    if (paper == paper_) return;
    clear();
    paper_ = paper;
}

void InkTileCache::clear() {
    droppedByEdit_.clear();
    boundsOf_.clear();
    bounds_.clear();
    previousOf_.clear();
    previous_.clear();
    index_.clear();
    order_.clear();
    imageBytes_ = 0;
}

const std::vector<QRectF>& InkTileCache::strokeBounds(const QList<InkStroke>& strokes) {
    measureStrokes(strokes, -1);
    return bounds_;
}

bool InkTileCache::measureStrokes(const QList<InkStroke>& strokes, double budgetMs) {
    if (!strokes.isSharedWith(boundsOf_)) {
        // A list measured whole lends its bounds; one left half measured is dropped.
        if (bounds_.size() == std::size_t(boundsOf_.size())) {
            previousOf_ = std::move(boundsOf_);
            previous_ = std::move(bounds_);
        }
        boundsOf_ = strokes;
        bounds_.clear();
        bounds_.reserve(std::size_t(strokes.size()));
    }
    QElapsedTimer spending;
    spending.start();
    const std::size_t n = std::size_t(strokes.size());
    while (bounds_.size() < n) {
        const std::size_t i = bounds_.size();
        const InkStroke& s = strokes[qsizetype(i)];
        const bool same = i < std::size_t(previousOf_.size()) &&
                          previousOf_[qsizetype(i)].points.begin() == s.points.begin() &&
                          previousOf_[qsizetype(i)].points.size() == s.points.size() &&
                          previousOf_[qsizetype(i)].width == s.width;
        bounds_.push_back(same ? previous_[i] : InkCanvasPainter::strokeBoundsOf(s));
        if (budgetMs >= 0 && i % 64 == 63 && spending.nsecsElapsed() >= budgetMs * 1e6) break;
    }
    if (bounds_.size() < n) return false;
    previousOf_.clear();
    previous_.clear();
    return true;
}

QRectF InkCanvasPainter::strokeBoundsOf(const InkStroke& stroke) {
    if (stroke.points.empty()) return {};
    double l = stroke.points[0].x, r = l, t = stroke.points[0].y, b = t;
    for (const InkPoint& p : stroke.points) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    const double pad = stroke.width + 2;
    return QRectF(QPointF(l - pad, t - pad), QPointF(r + pad, b + pad));
}

void InkCanvasPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    if (hasAnyTransparency()) {
        paintLayered(painter);
    } else {
        paintExtras(painter, extraEntities);
        if (tileCache)
            paintTiled(painter);
        else
            paintStrokes(painter, strokes);
    }
    if (activeStroke && !activeStroke->points.empty()) {
        if (!liveStrokeCache || !liveStrokeCache->paint(painter, *activeStroke, backgroundColor))
            paintStroke(painter, *activeStroke, true, backgroundColor);
    } else if (liveStrokeCache) {
        liveStrokeCache->clear();
    }
    painter.restore();
}

bool InkCanvasPainter::shouldRepaint(const InkCanvasPainter& old) const {
    auto sameOpacity = [&] {
        if (layerOpacity.size() != old.layerOpacity.size()) return false;
        for (auto it = old.layerOpacity.cbegin(); it != old.layerOpacity.cend(); ++it)
            if (!layerOpacity.contains(it.key()) || layerOpacity.value(it.key()) != it.value()) return false;
        return true;
    };
    return !strokes.isSharedWith(old.strokes) || activeStroke != old.activeStroke ||
           !extraEntities.isSharedWith(old.extraEntities) || backgroundColor != old.backgroundColor ||
           canvasSize != old.canvasSize || viewport != old.viewport || tileCache != old.tileCache ||
           layerOrder != old.layerOrder || !sameOpacity();
}

bool InkCanvasPainter::hasAnyTransparency() const {
    if (layerOrder.isEmpty() || layerOpacity.isEmpty()) return false;
    return std::any_of(layerOrder.begin(), layerOrder.end(),
                       [&](int id) { return layerOpacity.value(id, 1.0) < 1.0; });
}

void InkCanvasPainter::paintExtras(QPainter& painter, const QList<InkEntity>& entities) const {
    for (const InkEntity& e : entities) paintInkEntity(painter, e, {.paper = backgroundColor});
}

void InkCanvasPainter::paintStrokes(QPainter& painter, const QList<InkStroke>& list) const {
    for (const InkStroke& s : list) paintStroke(painter, s, false, backgroundColor);
}

void InkCanvasPainter::paintLayered(QPainter& painter) const {
    const QRectF clip(QPointF(0, 0), canvasSize);
    for (int id : layerOrder) {
        QList<InkEntity> entities;
        QList<InkStroke> layerStrokes;
        for (const InkEntity& e : extraEntities)
            if (e.layerId() == id) entities.append(e);
        for (const InkStroke& s : strokes)
            if (s.layerId == id) layerStrokes.append(s);
        if (entities.isEmpty() && layerStrokes.isEmpty()) continue;
        const double opacity = std::clamp(layerOpacity.value(id, 1.0), 0.0, 1.0);
        if (opacity >= 1.0) {
            paintExtras(painter, entities);
            paintStrokes(painter, layerStrokes);
            continue;
        }
        // The layer's content takes the opacity once, so overlapping strokes do not darken.
        const QRect device = painter.worldTransform().mapRect(painter.clipBoundingRect().isEmpty()
                                                                  ? clip
                                                                  : painter.clipBoundingRect())
                                 .toAlignedRect();
        if (device.isEmpty()) continue;
        QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.translate(-device.topLeft());
            lp.setTransform(painter.worldTransform(), true);
            paintExtras(lp, entities);
            paintStrokes(lp, layerStrokes);
        }
        painter.save();
        painter.resetTransform();
        painter.setOpacity(painter.opacity() * double(std::clamp(std::lround(opacity * 255), 0L, 255L)) / 255.0);
        painter.drawImage(device.topLeft(), layer);
        painter.restore();
    }
}

// Shows a recorded tile from its images, piece by piece as far as the pieces reach the device;
// a piece whose image cannot be had (no memory) is replayed from the recording, clipped to it.
// False when the scale is too large for images: the caller replays the whole tile.
bool InkCanvasPainter::showImages(const InkTileCoord& t, const QTransform& toDevice,
                                  double pixelScale, qreal dpr, const QRectF& devicePixels, QPainter& painter) const {
    if (pixelScale > InkTileCache::maxImageScale) return false;
    const QTransform deviceToBeyondWorld = painter.deviceTransform().inverted() * painter.worldTransform();
    const int pieces = InkTileCache::piecesPerSide(pixelScale);
    const double span = InkTileCache::tileSize / pieces;
    const double left = t.col * InkTileCache::tileSize, top = t.row * InkTileCache::tileSize;
    for (int py = 0; py < pieces; ++py)
        for (int px = 0; px < pieces; ++px) {
            const QRectF square(left + px * span, top + py * span, span, span);
            if (!toDevice.mapRect(square).intersects(devicePixels)) continue;  // off the device: not made
            // The image goes on whole device pixels, so it is copied without resampling; the
            // piece's corner lies the phase into it, as it lies between device pixels.
            const QPointF corner = toDevice.map(square.topLeft());
            const QPointF pixel(std::floor(corner.x()), std::floor(corner.y()));
            painter.save();
            if (const QImage* image = tileCache->imageAt(t.col, t.row, px, py, pixelScale, dpr, corner - pixel)) {
                // One image pixel on one device pixel at `pixel`, whatever lies between the world
                // and the device (the pixel ratio, a widget's offset in its window).
                const QTransform onPixels = QTransform::fromScale(dpr, dpr) * QTransform::fromTranslate(pixel.x(), pixel.y());
                painter.setWorldTransform(onPixels * deviceToBeyondWorld);
                painter.drawImage(QPointF(0, 0), *image);
            } else {
                painter.setClipRect(square, Qt::IntersectClip);
                painter.translate(left, top);
                tileCache->replay(painter, t.col, t.row);
            }
            painter.restore();
        }
    return true;
}

void InkCanvasPainter::recordTile(const InkTileCoord& t) const {
    const std::vector<QRectF>& bounds = tileCache->strokeBounds(strokes);
    const double left = t.col * InkTileCache::tileSize, top = t.row * InkTileCache::tileSize;
    const double right = left + InkTileCache::tileSize, bottom = top + InkTileCache::tileSize;
    QPicture recorded;
    {
        QPainter rp(&recorded);
        rp.translate(-left, -top);
        for (qsizetype i = 0; i < strokes.size(); ++i) {
            const QRectF& b = bounds[std::size_t(i)];
            if (b.right() > left && b.left() < right && b.bottom() > top && b.top() < bottom)
                paintStroke(rp, strokes[i], false, backgroundColor);
        }
    }
    tileCache->put(t.col, t.row, std::move(recorded));
}

bool InkCanvasPainter::prepareTiles(const QRectF& area, const QTransform& toDevice, qreal dpr, int budget) const {
    if (!tileCache || hasAnyTransparency()) return false;
    tileCache->setPaper(backgroundColor);
    const QRectF clipped = area.intersected(QRectF(QPointF(0, 0), canvasSize));
    if (isEmptyRect(clipped)) return false;
    std::vector<InkTileCoord> tiles = InkTileCache::tilesIntersecting(clipped);
    const QPointF centre = clipped.center();
    auto distance = [&](const InkTileCoord& t) {
        const QPointF c((t.col + 0.5) * InkTileCache::tileSize, (t.row + 0.5) * InkTileCache::tileSize);
        return (c - centre).manhattanLength();
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const InkTileCoord& a, const InkTileCoord& b) { return distance(a) < distance(b); });
    // More tiles than the cache holds would evict what was just made.
    if (int(tiles.size()) > InkTileCache::maxTiles) tiles.resize(std::size_t(InkTileCache::maxTiles));
    const bool plainScale = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m11() == toDevice.m22();
    const double pixelScale = plainScale ? toDevice.m11() : 0;
    const bool images = pixelScale > 0 && pixelScale <= InkTileCache::maxImageScale;
    const int pieces = images ? InkTileCache::piecesPerSide(pixelScale) : 0;
    const double span = InkTileCache::tileSize / std::max(pieces, 1);
    // Makes the missing images of a tile's pieces meeting the area; true when out of budget first.
    auto imageTile = [&](const InkTileCoord& t, int& left) {
        const double x = t.col * InkTileCache::tileSize, y = t.row * InkTileCache::tileSize;
        for (int py = 0; py < pieces; ++py)
            for (int px = 0; px < pieces; ++px) {
                const QRectF square(x + px * span, y + py * span, span, span);
                if (!square.intersects(clipped)) continue;
                // The same corner phase as the frame computes (showImages).
                const QPointF corner = toDevice.map(square.topLeft());
                const QPointF phase = corner - QPointF(std::floor(corner.x()), std::floor(corner.y()));
                if (tileCache->hasImage(t.col, t.row, px, py, pixelScale, dpr, phase)) continue;
                if (left-- <= 0) return true;
                tileCache->imageAt(t.col, t.row, px, py, pixelScale, dpr, phase);
            }
        return false;
    };
    // Nearest first, each tile recorded and then imaged: one step is one recording or one image,
    // so that no step takes long in a dense drawing.
    for (const InkTileCoord& t : tiles) {
        if (!tileCache->contains(t.col, t.row)) {
            if (budget-- <= 0) return true;
            // Measuring the strokes is a step of its own, as long as a recording at most.
            if (!tileCache->strokesMeasured(strokes)) {
                tileCache->measureStrokes(strokes, kMeasureStepMs);
                return true;
            }
            recordTile(t);
        }
        if (imageTile(t, budget)) return true;
    }
    return false;
}

void InkCanvasPainter::paintTiled(QPainter& painter) const {
    const QRectF area = viewport.value_or(QRectF(QPointF(0, 0), canvasSize));
    if (isEmptyRect(area)) return;
    tileCache->setPaper(backgroundColor);
    // Tiles are shown as images when the view only scales and moves (no rotation or shear).
    // Measured in device pixels, which include the device's pixel ratio.
    const QTransform toDevice = painter.deviceTransform();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const bool plainScale = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m11() == toDevice.m22();
    const double pixelScale = plainScale ? toDevice.m11() : 0;
    const QRectF devicePixels = reachablePixels(painter, dpr);
    skippedTiles = 0;
    const bool imaged = pixelScale > 0 && pixelScale <= InkTileCache::maxImageScale;
    QElapsedTimer spending;
    bool spent = false;
    auto overBudget = [&] { return recordBudgetMs >= 0 && spent && spending.elapsed() >= recordBudgetMs; };
    auto spend = [&] {
        if (!spent) spending.start();
        spent = true;
    };
    for (const InkTileCoord& t : InkTileCache::tilesIntersecting(area)) {
        const double left = t.col * InkTileCache::tileSize, top = t.row * InkTileCache::tileSize;
        // Outside what this paint reaches (a repaint of a small region): nothing to make.
        if (!devicePixels.isEmpty() &&
            !toDevice.mapRect(QRectF(left, top, InkTileCache::tileSize, InkTileCache::tileSize)).intersects(devicePixels))
            continue;
        const bool edited = tileCache->wasDroppedByEdit(t.col, t.row);
        const QPicture* picture = tileCache->use(t.col, t.row);
        // A big drawing just opened: its tiles come over several frames, not in one long one;
        // the step that starts the spending is made whole.
        if (!picture) {
            if (!edited && overBudget()) {
                ++skippedTiles;
                continue;
            }
            spend();
            // Measuring every stroke of a big drawing takes longer than a recording: in steps.
            if (!edited && recordBudgetMs >= 0 && !tileCache->measureStrokes(strokes, recordBudgetMs)) {
                ++skippedTiles;
                continue;
            }
            recordTile(t);
            picture = tileCache->use(t.col, t.row);
        }
        // A tile recorded and never shown costs a whole replay to image: within the budget
        // too (a recording that spent it leaves the image to the next frame), an edit's at once
        // or it would blink.
        if (imaged && !edited && tileCache->isFresh(t.col, t.row)) {
            if (overBudget()) {
                ++skippedTiles;
                continue;
            }
            spend();
        }
        // Once imaged, the next frames only copy it.
        if (pixelScale > 0 && showImages(t, toDevice, pixelScale, dpr, devicePixels, painter))
            continue;
        painter.save();
        painter.translate(left, top);
        // A recording holds whole strokes; only the tile's own square is shown, or strokes
        // crossing a border would be painted twice (translucent ones visibly so).
        painter.setClipRect(QRectF(0, 0, InkTileCache::tileSize, InkTileCache::tileSize), Qt::IntersectClip);
        tileCache->replay(painter, t.col, t.row);
        painter.restore();
    }
}

}  // namespace skerrow
