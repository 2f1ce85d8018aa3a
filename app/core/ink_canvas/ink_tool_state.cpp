#include "core/ink_canvas/ink_tool_state.h"

#include "config/s.h"
#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_paper.h"
#include "utils/color_utils.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

bool visibleLayer(const QList<InkLayer>& layers, int id) {
    if (layers.isEmpty()) return true;
    return std::any_of(layers.begin(), layers.end(), [id](const InkLayer& l) { return l.id == id && l.visible; });
}

// Whether the entity can reach the rectangle: a fill only within its polygon's bounds and its
// rim; a text box always (its text may run past its box).
bool mayCover(const InkEntity& e, const QRectF& r) {
    if (const ShapeFillEntity* f = e.as<ShapeFillEntity>()) {
        if (f->polygon.isEmpty()) return false;
        double l = f->polygon.front().x, t = f->polygon.front().y, rr = l, b = t;
        for (const InkVertex& v : f->polygon) {
            l = std::min(l, v.x), rr = std::max(rr, v.x), t = std::min(t, v.y), b = std::max(b, v.y);
        }
        return QRectF(QPointF(l, t), QPointF(rr, b)).adjusted(-8, -8, 8, 8).intersects(r);
    }
    return true;
}

}  // namespace

QString inkLockedLayerHint() {
    return localized(QStringLiteral("This layer is locked. Unlock it to draw or edit."), QStringLiteral("图层已锁定，请先解锁后再绘制或编辑。"));
}

InkFillOutcome inkFillOutcome(bool editing, bool activeLayerLocked, FillDetectionStatus status) {
    if (!editing) return {};
    if (activeLayerLocked) return {false, inkLockedLayerHint()};
    switch (status) {
    case FillDetectionStatus::success: return {true, {}};
    case FillDetectionStatus::tapOnBarrier:
        return {false, localized(QStringLiteral("Tap an empty area, not a stroke"), QStringLiteral("请点击空白区域，避开笔迹"))};
    case FillDetectionStatus::noStrokes:
    case FillDetectionStatus::openRegion:
        return {false, localized(QStringLiteral("Tap inside a closed shape to fill"), QStringLiteral("请在封闭区域内点击以填充"))};
    case FillDetectionStatus::tooLarge:
        // Silence here left the user guessing why nothing happened.
        return {false, localized(QStringLiteral("This area is too large to fill"), QStringLiteral("区域过大，无法填充"))};
    }
    return {};
}

std::optional<quint32> inkSampleShownArgbAt(const InkRasterExporter::Input& input, QPointF point) {
    const InkCanvasAttrs& attrs = input.attrs;
    const double w = std::round(attrs.width), h = std::round(attrs.height);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return std::nullopt;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) point = QPointF(0, 0);
    const int x = int(std::clamp(std::round(point.x()), 0.0, w - 1));
    const int y = int(std::clamp(std::round(point.y()), 0.0, h - 1));
    const QRectF pixel(x, y, 1, 1);
    const QSizeF canvas(attrs.width, attrs.height);

    // Only what can reach the pixel is painted: a stroke whose bounds miss it adds nothing.
    InkCanvasPainter painter{.canvasSize = canvas, .backgroundColor = input.paperColor};
    for (const InkStroke& s : input.strokes)
        if (visibleLayer(attrs.layers, s.layerId) && InkCanvasPainter::strokeBoundsOf(s).intersects(pixel)) painter.strokes.append(s);
    for (const InkEntity& e : input.extraEntities)
        if (visibleLayer(attrs.layers, e.layerId()) && mayCover(e, pixel)) painter.extraEntities.append(e);
    if (std::any_of(attrs.layers.begin(), attrs.layers.end(), [](const InkLayer& l) { return l.opacity < 1.0; }))
        for (const InkLayer& l : attrs.layers) {
            if (!l.visible) continue;
            painter.layerOrder.append(l.id);
            painter.layerOpacity.insert(l.id, l.opacity);
        }

    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-x, -y);
    p.setClipRect(pixel);
    paintInkCanvasPaper(p, canvas, attrs.lineColorHex, attrs.lineStyle, input.paperColor, attrs.paperStyle, attrs.lineHeight, pixel);
    painter.paint(p, canvas);

    // Decorations whose box, turned any way, could cover the pixel; above the drawing in z order.
    QList<Decoration> near = input.decorations;
    if (!near.isEmpty()) {
        PdfDecorationImageCache cache(input.stickerPictures);
        cache.preRender(near, colorToHexRgb(input.paperColor));
        std::stable_sort(near.begin(), near.end(),
                         [](const Decoration& a, const Decoration& b) { return a.transform.zIndex() < b.transform.zIndex(); });
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const Decoration& d : near) {
            const DecorationImageEntry* entry = cache.entry(d.id);
            if (!entry) continue;
            const QPointF centre(d.anchor.dx + entry->size.width() / 2, d.anchor.dy + entry->size.height() / 2);
            const double reach = std::hypot(entry->size.width(), entry->size.height()) / 2 + 1;
            if (!QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).intersects(pixel)) continue;
            QImage picture;
            if (!picture.loadFromData(entry->png, "PNG")) continue;
            p.save();
            p.translate(centre);
            if (entry->rotation != 0) p.rotate(entry->rotation * 180.0 / std::numbers::pi);
            p.translate(-entry->size.width() / 2, -entry->size.height() / 2);
            p.drawImage(QRectF(QPointF(0, 0), entry->size), picture);
            p.restore();
        }
    }
    p.end();
    return quint32(image.pixel(0, 0));
}

std::optional<quint32> inkEyedropperColor(std::optional<quint32> sampled, bool toolHasColor) {
    if (!sampled || !toolHasColor) return std::nullopt;
    return (*sampled & 0x00FFFFFFu) | 0xFF000000u;
}

bool InkEyedropperState::activate(bool editing, bool loaded) {
    if (!editing || !loaded) return false;
    active_ = true;
    busy_ = false;
    return true;
}

bool InkEyedropperState::beginSample() {
    if (!active_ || busy_) return false;
    busy_ = true;
    return true;
}

}  // namespace skerrow
