#include "core/canvas/board_decorations.h"

#include <QSet>
#include <QtCore/qnamespace.h>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace skerrow {

QRectF boardDecorationBounds(const Decoration& d) {
    const QSizeF base = decorationBaseSizeForExport(d);
    return QRectF(QPointF(d.anchor.dx, d.anchor.dy), base * d.transform.scale());
}

QString newBoardDecorationId(const CanvasData& board) {
    // Two adds within one microsecond would share a clock reading: numbers never repeat here.
    static std::atomic<qint64> last{0};
    QSet<QString> taken;
    for (const Decoration& d : board.decorations) taken.insert(d.id);
    qint64 n = currentMicros();
    for (;;) {
        qint64 prev = last.load();
        if (n <= prev) n = prev + 1;
        if (!last.compare_exchange_weak(prev, n)) continue;
        const QString id = QStringLiteral("cdeco-%1").arg(n);
        if (!taken.contains(id)) return id;
        ++n;
    }
}

QString addBoardDecoration(CanvasData& board, Decoration d, QPointF centre) {
    bool clash = false;
    for (const Decoration& o : board.decorations)
        if (o.id == d.id) clash = true;
    if (d.id.isEmpty() || clash) d.id = newBoardDecorationId(board);
    const QSizeF size = decorationBaseSizeForExport(d) * d.transform.scale();
    d.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, centre.x() - size.width() / 2, centre.y() - size.height() / 2};
    board.decorations.push_back(d);
    return d.id;
}

bool updateBoardDecoration(CanvasData& board, const Decoration& d) {
    for (Decoration& o : board.decorations)
        if (o.id == d.id) {
            o = d;
            return true;
        }
    return false;
}

int deleteBoardDecoration(CanvasData& board, const QString& id) {
    return int(board.decorations.removeIf([&](const Decoration& d) { return d.id == id; }));
}

bool changeBoardDecorationLayer(CanvasData& board, const QString& id, DecorationZOrderOp op) {
    for (Decoration& d : board.decorations)
        if (d.id == id) {
            const std::optional<qint64> z = resolveLayerZIndex(board.decorations, op, d);
            if (!z) return false;
            d.transform = DecorationTransform(d.transform.scale(), d.transform.rotation(), *z, d.transform.opacity());
            return true;
        }
    return false;
}

bool setBoardDecorationColor(CanvasData& board, const QString& id, DecorationColorPurpose purpose, const QString& color) {
    const char* key = purpose == DecorationColorPurpose::stickerTint ? "tint_color"
                      : purpose == DecorationColorPurpose::stickyBg  ? "bg_color"
                                                                     : "text_color";
    for (Decoration& d : board.decorations)
        if (d.id == id) {
            json::Object extras = d.extras.value_or(json::Object());
            if (color.isEmpty())
                extras.erase(key);
            else
                extras[key] = json::str(color);
            if (extras.empty())
                d.extras.reset();
            else
                d.extras = std::move(extras);
            return true;
        }
    return false;
}

QList<const Decoration*> visibleBoardDecorations(const CanvasData& board, const QRectF& visibleCanvas) {
    const QRectF area = visibleCanvas.adjusted(-50, -50, 50, 50);
    QList<const Decoration*> out;
    for (const Decoration& d : board.decorations) {
        const QRectF r = boardDecorationBounds(d);
        // Strict overlap: a rectangle that only touches the area's border is outside.
        if (r.right() <= area.left() || r.left() >= area.right() || r.bottom() <= area.top() || r.top() >= area.bottom())
            continue;
        out.push_back(&d);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Decoration* a, const Decoration* b) { return a->transform.zIndex() < b->transform.zIndex(); });
    return out;
}

std::optional<QString> hitBoardDecoration(const CanvasData& board, QPointF p) {
    QList<const Decoration*> all;
    for (const Decoration& d : board.decorations) all.push_back(&d);
    std::stable_sort(all.begin(), all.end(),
                     [](const Decoration* a, const Decoration* b) { return a->transform.zIndex() < b->transform.zIndex(); });
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const Decoration& d = **it;
        const QRectF r = boardDecorationBounds(d);
        QPointF q = p;
        if (d.transform.rotation() != 0) {
            // Turned back about the centre: rotation is clockwise in radians.
            QTransform back;
            back.translate(r.center().x(), r.center().y());
            back.rotate(-d.transform.rotation() * 180 / M_PI);
            back.translate(-r.center().x(), -r.center().y());
            q = back.map(p);
        }
        if (r.contains(q)) return d.id;
    }
    return std::nullopt;
}

void paintBoardDecorations(QPainter& painter, const CanvasData& board, QPointF pan, double zoom, QSizeF viewSize,
                           const QString& paperHex, const DecorationPictureSource& pictures, const QString& noteId,
                           const UserStickerLookup& stickers) {
    if (board.decorations.isEmpty() || !(zoom > 0)) return;
    const QRectF visible(-pan / zoom, viewSize / zoom);
    for (const Decoration* d : visibleBoardDecorations(board, visible)) {
        const QRectF canvas = boardDecorationBounds(*d);
        const QRectF screen(canvas.topLeft() * zoom + pan, canvas.size() * zoom);
        if (!(screen.width() > 0.5 && screen.height() > 0.5)) continue;
        painter.save();
        painter.translate(screen.topLeft());
        paintDecorationVisualForExport(painter, *d, screen.size(), paperHex, pictures, noteId, stickers);
        painter.restore();
    }
}

bool isDecorationKey(int key) {
    switch (key) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Plus: case Qt::Key_Equal: case Qt::Key_Minus: case Qt::Key_Underscore:
        case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: case Qt::Key_BracketRight: case Qt::Key_BraceRight: return true;
        default: return false;
    }
}

std::optional<Decoration> decorationAfterKey(const Decoration& d, int key, bool shift) {
    if (d.locked || !isDecorationKey(key)) return std::nullopt;
    Decoration out = d;
    const double step = shift ? 10 : 1;
    const double scaleStep = shift ? 1.5 : 1.1;
    const double turn = (shift ? 1.0 : 15.0) * M_PI / 180.0;
    const DecorationTransform& t = d.transform;
    auto transformed = [&](double scale, double rotation) {
        out.transform = DecorationTransform(std::clamp(scale, 0.1, 10.0), rotation, t.zIndex(), t.opacity());
    };
    switch (key) {
        case Qt::Key_Left: out.anchor.dx -= step; break;
        case Qt::Key_Right: out.anchor.dx += step; break;
        case Qt::Key_Up: out.anchor.dy -= step; break;
        case Qt::Key_Down: out.anchor.dy += step; break;
        case Qt::Key_Plus: case Qt::Key_Equal: transformed(t.scale() * scaleStep, t.rotation()); break;
        case Qt::Key_Minus: case Qt::Key_Underscore: transformed(t.scale() / scaleStep, t.rotation()); break;
        case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: transformed(t.scale(), std::remainder(t.rotation() - turn, 2 * M_PI)); break;
        case Qt::Key_BracketRight: case Qt::Key_BraceRight: transformed(t.scale(), std::remainder(t.rotation() + turn, 2 * M_PI)); break;
        default: return std::nullopt;
    }
    out.anchor.dx = std::clamp(out.anchor.dx, -kCanvasMaxCoordinate, kCanvasMaxCoordinate);
    out.anchor.dy = std::clamp(out.anchor.dy, -kCanvasMaxCoordinate, kCanvasMaxCoordinate);
    if (out.anchor == d.anchor && out.transform.scale() == t.scale() && out.transform.rotation() == t.rotation()) return std::nullopt;
    return out;
}

}  // namespace skerrow
