#pragma once

// Paints one drawing in canvas units: shape fills and text boxes, the strokes
// (replayed from recorded 1024-unit tiles on screen, composited per layer when
// a visible layer is translucent) and, last, the stroke under the pen.

#include "models/ink_canvas/ink_entity.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPicture>
#include <QRectF>
#include <QTransform>
#include <QSizeF>
#include <list>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace skerrow {

class InkLiveStrokeCache;

struct InkTileCoord {
    int col = 0;
    int row = 0;
    friend bool operator==(const InkTileCoord&, const InkTileCoord&) = default;
};

// Recorded strokes of tileSize x tileSize canvas units, at most maxTiles, least recently used
// evicted first.
// A recorded tile shown again is also kept as images at the current zoom, so that a pan blits
// pixels instead of replaying every stroke: one image of the whole tile up to 2 device pixels
// per unit, above that pieces of at most 1024 x 1024 pixels (the tile split in 2 x 2, 4 x 4, ...),
// made as they come into view. The images of another zoom are dropped when the zoom changes.
// An image fits the pixel grid of the view, so a pan by whole device pixels keeps it (owners
// snap their view translation to device pixels). One per canvas component, on its thread.
class InkTileCache {
public:
    // Small enough that recording or imaging one tile of a dense drawing fits between frames.
    static constexpr double tileSize = 256.0;
    static constexpr int maxTiles = 256;
    // Above this many device pixels per canvas unit the recordings are replayed instead.
    static constexpr double maxImageScale = 16.0;
    // Tile images together stay below this many bytes; the least recently used go first.
    static constexpr qint64 imageBudgetBytes = qint64(128) << 20;

    // Pieces per side of a tile's images at pixelScale device pixels per unit: 1 up to 2, else
    // the power of two that keeps a piece within tileSize pixels.
    static int piecesPerSide(double pixelScale);

    // Rows outer, columns inner; nothing for an empty rectangle. A rectangle ending on a border
    // does not reach into the next tile.
    static std::vector<InkTileCoord> tilesIntersecting(const QRectF& rect);

    // Replaces any picture of that tile, then evicts down to maxTiles.
    void put(int col, int row, QPicture picture);
    // The picture of a tile, marked as most recently used; null when not cached.
    const QPicture* use(int col, int row);
    // The image of piece (px, py) of a cached tile (see piecesPerSide) at pixelScale device pixels
    // per unit (an image with device pixel ratio dpr) whose top-left corner falls at the fraction
    // phase (0..1 on each axis) of a device pixel, drawn from the tile's picture when missing or
    // made for another phase; images of any other scale are dropped first. The image goes on
    // whole device pixels, the piece's corner phase device pixels into it. Null when the tile is
    // not cached, the piece does not exist or the scale is not above 0 and at most maxImageScale.
    const QImage* imageAt(int col, int row, int px, int py, double pixelScale, qreal dpr, QPointF phase = {});
    // Whether imageAt would answer at once, without drawing.
    bool hasImage(int col, int row, int px, int py, double pixelScale, qreal dpr, QPointF phase = {}) const;
    int imageCount() const;
    void invalidateRect(const QRectF& rect);
    // A stroke added above everything the tiles hold: painted onto the recordings and images
    // of the tiles it meets, as recording them again would paint it, instead of dropping them.
    void paintOnTop(const InkStroke& stroke);
    // Replays a cached tile's recording (with what was painted on top) in its own units, the
    // tile's corner at the origin; false when the tile is not cached.
    bool replay(QPainter& painter, int col, int row) const;
    // A tile dropped by invalidateRect and not yet put again: an edit's, to be made at once.
    bool wasDroppedByEdit(int col, int row) const;
    void clear();
    // The paper the tiles are drawn for (ink takes its colours, inkOnPaper); another drops them all.
    void setPaper(const QColor& paper);
    bool isNotEmpty() const { return !order_.empty(); }
    int size() const { return int(order_.size()); }
    bool contains(int col, int row) const;
    // Recorded and no image made of it since.
    bool isFresh(int col, int row) const;
    // InkCanvasPainter::strokeBoundsOf of every stroke of the list, kept between calls: a stroke
    // whose points, width and place in the list are unchanged is not measured again (a big
    // drawing's points would be walked once per tile otherwise).
    const std::vector<QRectF>& strokeBounds(const QList<InkStroke>& strokes);
    // The same measuring for about budgetMs (at least a few strokes; all of them below 0), so
    // that a big drawing's first tile does not wait for every stroke; true when all are measured.
    bool measureStrokes(const QList<InkStroke>& strokes, double budgetMs);
    bool strokesMeasured(const QList<InkStroke>& strokes) const {
        return strokes.isSharedWith(boundsOf_) && bounds_.size() == std::size_t(strokes.size());
    }

private:
    struct KeyHash {
        std::size_t operator()(const InkTileCoord& k) const {
            return std::hash<qint64>()((qint64(k.col) << 32) ^ quint32(k.row));
        }
    };
    struct Piece {
        QImage image;  // null until shown at imageScale_
        QPointF phase;
    };
    struct Entry {
        InkTileCoord key;
        QPicture picture;
        std::vector<QPicture> onTop;  // strokes painted on top since, in canvas units, in order
        std::vector<Piece> pieces;  // rows of piecesPerSide(imageScale_) pieces, once shown
        bool fresh = true;
    };
    static qint64 bytesOf(const Entry& e);
    static void replay(QPainter& painter, const Entry& e);
    void dropImages();
    std::list<Entry> order_;  // least recently used first
    QColor paper_;
    double imageScale_ = 0;
    qreal imageDpr_ = 1;
    qint64 imageBytes_ = 0;
    std::unordered_map<InkTileCoord, std::list<Entry>::iterator, KeyHash> index_;
    std::unordered_set<InkTileCoord, KeyHash> droppedByEdit_;
    QList<InkStroke> boundsOf_;  // held, so that its point buffers cannot be reused by others
    std::vector<QRectF> bounds_;  // of boundsOf_'s first strokes, all once measured
    // The last list measured whole, while another is measured: its unchanged strokes' bounds
    // are taken over.
    QList<InkStroke> previousOf_;
    std::vector<QRectF> previous_;
};

struct InkCanvasPainter {
    QList<InkStroke> strokes;  // visible strokes, paint order
    std::optional<InkStroke> activeStroke;
    QSizeF canvasSize;
    QList<InkEntity> extraEntities;  // fills and text boxes, paint order
    QList<int> layerOrder;           // layers to composite, bottom first; empty: no compositing
    QHash<int, double> layerOpacity;
    QColor backgroundColor;          // the paper: ink takes its colours on it (inkOnPaper)
    std::optional<QRectF> viewport;  // the area the tiled path paints; default the whole canvas
    InkTileCache* tileCache = nullptr;  // not owned; present: tiled path
    // The tiled path records missing tiles for at most this long in one paint (at least one
    // tile); the rest show the paper and are counted in skippedTiles. Tiles an edit dropped are
    // always made at once, or they would blink. Below 0: no limit.
    double recordBudgetMs = -1;
    mutable int skippedTiles = 0;
    // Not owned; present: the active stroke is painted through it (its finished part kept as
    // an image between frames), and it is cleared when there is none.
    InkLiveStrokeCache* liveStrokeCache = nullptr;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const InkCanvasPainter& old) const;
    // Work between frames for the tiled path, so a pan finds its tiles ready: records the tiles
    // meeting area that are not cached (those nearest its centre first), then makes their images
    // under toDevice (canvas units to device pixels, as the frame will paint them). At most budget
    // tiles recorded or images made; true when some work is left.
    bool prepareTiles(const QRectF& area, const QTransform& toDevice, qreal dpr, int budget) const;

    // All points, grown by width + 2 on every side; the zero rectangle without points.
    static QRectF strokeBoundsOf(const InkStroke& stroke);

private:
    bool hasAnyTransparency() const;
    void paintExtras(QPainter& painter, const QList<InkEntity>& entities) const;
    void paintStrokes(QPainter& painter, const QList<InkStroke>& list) const;
    void paintLayered(QPainter& painter) const;
    void paintTiled(QPainter& painter) const;
    void recordTile(const InkTileCoord& tile) const;
    bool showImages(const InkTileCoord& tile, const QTransform& toDevice, double pixelScale,
                    qreal dpr, const QRectF& devicePixels, QPainter& painter) const;
};

}  // namespace skerrow
