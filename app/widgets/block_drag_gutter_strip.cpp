#include "widgets/block_drag_gutter_strip.h"

#include "config/s.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

namespace skerrow::rich {

namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Six dots in 3 rows and 2 columns, `step` apart, centred in the box.
void paintDots(QPainter& p, const QSizeF& size, const QColor& color, double radius, double step) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawEllipse(QPointF((size.width() - step) / 2 + step * col, (size.height() - 2 * step) / 2 + step * row),
                          radius, radius);
}

// An entry over the overlay: never takes the pointer.
void makeEntry(QWidget* w) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setFocusPolicy(Qt::NoFocus);
}

void fadeIn(QWidget* w, int ms) {
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(0);
    w->setGraphicsEffect(effect);
    auto* anim = new QVariantAnimation(w);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(ms);
    QObject::connect(anim, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    QObject::connect(anim, &QVariantAnimation::finished, w, [w] { w->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

class OutlineEntry final : public QWidget {
public:
    explicit OutlineEntry(QWidget* parent) : QWidget(parent) { makeEntry(this); }
    BlockDragColors colors;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(colors.ink, 0.42), 1.5));
        p.setBrush(withAlpha(colors.ink, 0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
};

class GhostEntry final : public QWidget {
public:
    static constexpr double kShadow = 12;  // room around the box for its shadow
    static constexpr double kPadX = 10, kPadY = 6, kIconW = 12, kIconH = 20, kGap = 8;

    explicit GhostEntry(QWidget* parent) : QWidget(parent) { makeEntry(this); }
    BlockDragColors colors;
    QString preview, typeName;
    double maxWidth = 100;

    QFont typeFont() const {
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::Medium);
        return f;
    }
    QFont previewFont() const {
        QFont f = font();
        f.setPixelSize(12);
        return f;
    }
    // The box as narrow as its content, at most maxWidth x 80.
    QSizeF boxSize() const {
        double textW = 0, textH = 0;
        if (!typeName.isEmpty()) {
            textW = std::max(textW, QFontMetricsF(typeFont()).horizontalAdvance(typeName));
            textH += 12;
        }
        if (!preview.isEmpty()) {
            textW = std::max(textW, QFontMetricsF(previewFont()).horizontalAdvance(preview));
            textH += 15.6;
        }
        const double contentW = kIconW + (textW > 0 ? kGap + textW : 0);
        const double w = std::min(maxWidth, 2 * kPadX + contentW + 1);
        const double h = std::min(kGhostMaxHeight(), 2 * kPadY + std::max(kIconH, textH));
        return {w, h};
    }
    static double kGhostMaxHeight() { return BlockDragOverlayManager::kGhostMaxHeight; }
    void relayout(const QPoint& topLeft) {
        const QSizeF box = boxSize();
        setGeometry(QRect(topLeft - QPoint(int(kShadow), int(kShadow)),
                          QSize(int(std::ceil(box.width() + 2 * kShadow)), int(std::ceil(box.height() + 2 * kShadow)))));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.85);
        const QSizeF size = boxSize();
        const QRectF box(kShadow, kShadow, size.width(), size.height());
        // A soft shadow 3 px down: rings fading outwards.
        p.setPen(Qt::NoPen);
        for (int i = 12; i > 0; i -= 2) {
            p.setBrush(withAlpha(colors.ink, 0.15 / 6.0 * (1.0 - i / 13.0)));
            p.drawRoundedRect(box.translated(0, 3).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 6 + i / 2.0,
                              6 + i / 2.0);
        }
        p.setPen(QPen(withAlpha(colors.subtleInk, 0.2), 1));
        p.setBrush(colors.paper);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.save();
        p.translate(box.left() + kPadX, box.top() + (box.height() - kIconH) / 2);
        paintDots(p, QSizeF(kIconW, kIconH), colors.subtleInk, 1.8, 6);
        p.restore();
        const double x = box.left() + kPadX + kIconW + kGap;
        const double w = box.right() - kPadX - x;
        double y = box.top() + kPadY;
        const double textH = (typeName.isEmpty() ? 0 : 12) + (preview.isEmpty() ? 0 : 15.6);
        y += std::max(0.0, (box.height() - 2 * kPadY - textH) / 2);
        if (!typeName.isEmpty()) {
            p.setFont(typeFont());
            p.setPen(colors.subtleInk);
            p.drawText(QRectF(x, y, w, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(typeFont()).elidedText(typeName, Qt::ElideRight, w));
            y += 12;
        }
        if (!preview.isEmpty()) {
            p.setFont(previewFont());
            p.setPen(colors.ink);
            p.drawText(QRectF(x, y, w, 15.6), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(previewFont()).elidedText(preview, Qt::ElideRight, w));
        }
    }
};

class IndicatorEntry final : public QWidget {
public:
    explicit IndicatorEntry(QWidget* parent) : QWidget(parent) { makeEntry(this); }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, 0.85));
        const double h = height();
        p.drawEllipse(QPointF(4, h / 2), 4, 4);
        p.drawRect(QRectF(4, h / 2 - 1, width() - 4, 2));
    }
};

class GutterHandle final : public QWidget {
public:
    GutterHandle(BlockDragGutterStrip* strip) : QWidget(strip), strip_(strip) {
        setFixedSize(BlockDragGutterStrip::kHandleSize, BlockDragGutterStrip::kHandleSize);
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(localizedOrEnglish(QStringLiteral("Drag to move block"), QStringLiteral("拖动以移动块")));
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(strip_->colors().subtleInk, 0.12));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        paintDots(p, QSizeF(size()), withAlpha(strip_->colors().subtleInk, 0.65), 1.6, 5);
    }
    void enterEvent(QEnterEvent*) override { strip_->setHandleHovered(true); }
    void leaveEvent(QEvent*) override { strip_->setHandleHovered(false); }

private:
    BlockDragGutterStrip* strip_;
};

}  // namespace

double gutterHandleOffset(double h, std::optional<double> pointer) {
    constexpr double size = BlockDragGutterStrip::kHandleSize;
    if (h > 80 && pointer) return std::clamp(*pointer - 12, 12.0, std::max(12.0, h - 12 - size));
    return (std::clamp(h, 0.0, 40.0) - size) / 2;
}

double ghostMaxWidthFor(double contentAreaWidth) {
    return std::clamp(contentAreaWidth * 0.6, BlockDragOverlayManager::kGhostMinWidth,
                      BlockDragOverlayManager::kGhostMaxWidth);
}

// ---- Overlay entries ----

BlockDragOverlayManager::~BlockDragOverlayManager() { removeAll(); }

void BlockDragOverlayManager::showBlockOutline(const QRectF& rect, const BlockDragColors& colors) {
    outlineRect_ = rect;
    colors_ = colors;
    if (!overlay_) return;
    const bool fresh = !outline_;
    if (fresh) outline_ = new OutlineEntry(overlay_);
    static_cast<OutlineEntry*>(outline_.data())->colors = colors;
    placeOutline();
    if (fresh) {
        outline_->show();
        fadeIn(outline_, BlockDragGutterStrip::kFadeMs);
    }
    outline_->raise();
}

void BlockDragOverlayManager::placeOutline() {
    if (!outline_ || !overlay_) return;
    const QPoint tl = overlay_->mapFromGlobal(outlineRect_.topLeft().toPoint());
    outline_->setGeometry(QRect(tl, outlineRect_.size().toSize()));
    outline_->update();
}

void BlockDragOverlayManager::hideBlockOutline() { delete outline_.data(); }

void BlockDragOverlayManager::showGhost(const BlockDragColors& colors, const QPointF& position, const QString& preview,
                                        const QString& typeName, double width) {
    colors_ = colors;
    ghostPosition_ = position;
    ghostPreviewText_ = preview;
    ghostTypeName_ = typeName;
    ghostMaxWidth_ = std::clamp(width, kGhostMinWidth, kGhostMaxWidth);
    if (!overlay_) return;
    const bool fresh = !ghost_;
    if (fresh) ghost_ = new GhostEntry(overlay_);
    auto* g = static_cast<GhostEntry*>(ghost_.data());
    g->colors = colors;
    g->preview = preview;
    g->typeName = typeName;
    g->maxWidth = ghostMaxWidth_;
    placeGhost();
    if (fresh) g->show();
    g->raise();
}

void BlockDragOverlayManager::updateGhost(const QPointF& position) {
    ghostPosition_ = position;
    placeGhost();
}

void BlockDragOverlayManager::placeGhost() {
    if (!ghost_ || !overlay_) return;
    static_cast<GhostEntry*>(ghost_.data())
        ->relayout(overlay_->mapFromGlobal((ghostPosition_ + QPointF(12, 12)).toPoint()));
}

void BlockDragOverlayManager::hideGhost() { delete ghost_.data(); }

void BlockDragOverlayManager::showIndicator(const BlockDragColors& colors, double y, double left, double length) {
    colors_ = colors;
    indicatorY_ = y;
    indicatorLeft_ = left;
    indicatorWidth_ = length;
    if (!overlay_) return;
    const bool fresh = !indicator_;
    if (fresh) indicator_ = new IndicatorEntry(overlay_);
    static_cast<IndicatorEntry*>(indicator_.data())->ink = colors.ink;
    placeIndicator();
    if (fresh) indicator_->show();
    indicator_->raise();
}

void BlockDragOverlayManager::placeIndicator() {
    if (!indicator_ || !overlay_) return;
    const QPoint tl = overlay_->mapFromGlobal(QPointF(indicatorLeft_, indicatorY_ - 4).toPoint());
    indicator_->setGeometry(QRect(tl, QSize(int(std::max(8.0, indicatorWidth_)), 8)));
    indicator_->update();
}

void BlockDragOverlayManager::hideIndicator() { delete indicator_.data(); }

void BlockDragOverlayManager::removeAll() {
    hideGhost();
    hideIndicator();
    hideBlockOutline();
}

// ---- The strip ----

BlockDragGutterStrip::BlockDragGutterStrip(BlockDragController* controller, BlockDragLayoutProvider* layout,
                                           double gutterWidth, BlockDragColors colors, QWidget* overlay,
                                           QWidget* parent)
    : QWidget(parent), layout_(layout), gutterWidth_(gutterWidth), colors_(std::move(colors)), overlay_(overlay) {
    setObjectName(QStringLiteral("blockDragGutter"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Block handles"), QStringLiteral("块手柄")));
    handle_ = new GutterHandle(this);
    auto* effect = new QGraphicsOpacityEffect(handle_);
    effect->setOpacity(0);
    handle_->setGraphicsEffect(effect);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) {
        effect->setOpacity(v.toDouble());
    });
    // A press on the handle makes it the mouse's grabber until the release: it stays in
    // place (faded out) through a drag, else the drag's moves and release go nowhere.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (handleOpacity_ == 0 && !(controller_ && controller_->isDragging())) handle_->hide();
    });
    setController(controller);
}

BlockDragGutterStrip::~BlockDragGutterStrip() {
    *alive_ = false;
    disconnect(listener_);
    manager_.reset();
}

void BlockDragGutterStrip::setController(BlockDragController* controller) {
    if (controller == controller_) return;
    disconnect(listener_);
    controller_ = controller;
    if (controller_)
        listener_ = connect(controller_, &BlockDragController::changed, this, [this] { onControllerChanged(); });
}

void BlockDragGutterStrip::setGutterWidth(double width) {
    if (width == gutterWidth_) return;
    gutterWidth_ = width;
    placeHandle();
}

void BlockDragGutterStrip::setColors(const BlockDragColors& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    handle_->update();
}

BlockDragOverlayManager& BlockDragGutterStrip::manager() {
    if (!manager_) manager_ = std::make_unique<BlockDragOverlayManager>(overlay_);
    return *manager_;
}

QRect BlockDragGutterStrip::handleGeometry() const { return handleShown() ? handle_->geometry() : QRect(); }

void BlockDragGutterStrip::setHandleOpacity(double opacity) {
    if (opacity == handleOpacity_) return;
    handleOpacity_ = opacity;
    setCursor(opacity > 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (opacity > 0) handle_->show();
    fade_->stop();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(handle_->graphicsEffect());
    fade_->setStartValue(effect ? effect->opacity() : 0.0);
    fade_->setEndValue(opacity);
    fade_->start();
}

void BlockDragGutterStrip::placeHandle() {
    if (!handleRect_) return;
    const double top = mapFromGlobal(handleRect_->topLeft()).y();
    const double h = handleRect_->height();
    std::optional<double> pointer;
    if (lastHoverY_) pointer = mapFromGlobal(QPointF(0, *lastHoverY_)).y() - top;
    const double y = std::max(0.0, top + gutterHandleOffset(h, pointer));
    // A narrow strip (a small window) keeps the handle whole against its left edge.
    handle_->move(std::max(0, int(std::round(width() - kHandleRightGap - kHandleSize))), int(std::round(y)));
}

void BlockDragGutterStrip::onPointerHover(const QPointF& global) {
    if (!controller_) return;
    const std::optional<BlockDragHit> hit = layout_->hitTestNodeAtGlobalY(global.y());
    controller_->onBlockHover(hit ? std::optional<QString>(hit->nodeId) : std::nullopt);
    if (handleHovered_) return;
    if (lastHoverY_ == global.y()) return;
    lastHoverY_ = global.y();
    if (handleShown()) placeHandle();
}

void BlockDragGutterStrip::onPointerExit() {
    if (controller_) controller_->onBlockHover(std::nullopt);
    if (handleHovered_) setHandleHovered(false);
}

void BlockDragGutterStrip::setHandleHovered(bool hovered) {
    if (hovered == handleHovered_) return;
    handleHovered_ = hovered;
    BlockDragOverlayManager& m = manager();
    if (hovered && handleRect_ && controller_ && !controller_->isDragging())
        m.showBlockOutline(*handleRect_, colors_);
    else
        m.hideBlockOutline();
}

void BlockDragGutterStrip::onPointerDown(const QPointF& global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    if (button != Qt::LeftButton || buttons != Qt::LeftButton || !controller_) return;
    if (!controller_->hoveredNodeId() || !handleRect_) return;
    const QString id = *controller_->hoveredNodeId();
    manager().showGhost(colors_, global, layout_->getNodePreviewText(id), layout_->getNodeTypeName(id),
                        layout_->contentAreaWidth() * 0.6);
    controller_->startDrag(id, global, 0);
}

void BlockDragGutterStrip::onControllerChanged() {
    if (!controller_) return;
    const bool was = wasDragging_;
    wasDragging_ = controller_->isDragging();
    if (wasDragging_) {
        BlockDragOverlayManager& m = manager();
        m.updateGhost(controller_->pointerPosition());
        const std::optional<double> y = controller_->indicatorY();
        if (!y)
            m.hideIndicator();
        else if (const std::optional<QRectF> editor = layout_->getEditorGlobalRect())
            m.showIndicator(colors_, *y, editor->left() + layout_->contentLeftOffset(), layout_->contentAreaWidth());
    } else {
        if (manager_) {
            manager_->hideGhost();
            manager_->hideIndicator();
        }
        if (handleOpacity_ == 0 && fade_->state() != QAbstractAnimation::Running) handle_->hide();
        if (was && handleHovered_) {
            // The moved block is laid out after the next frame: the outline follows it there.
            QTimer::singleShot(0, this, [this] {
                if (!controller_ || controller_->isDragging() || !handleHovered_ || !manager_ ||
                    !controller_->hoveredNodeId())
                    return;
                if (const std::optional<QRectF> r = layout_->getNodeGlobalRect(*controller_->hoveredNodeId())) {
                    handleRect_ = r;
                    placeHandle();
                    manager_->showBlockOutline(*r, colors_);
                }
            });
        }
    }
    updateHandlePosition();
}

void BlockDragGutterStrip::updateHandlePosition() {
    if (controller_->isDragging()) {
        if (handleOpacity_ > 0) setHandleOpacity(0);
        if (manager_) manager_->hideBlockOutline();
        return;
    }
    const std::optional<QString>& id = controller_->hoveredNodeId();
    const std::optional<QRectF> rect = id ? layout_->getNodeGlobalRect(*id) : std::nullopt;
    if (!rect) {
        if (handleOpacity_ > 0) setHandleOpacity(0);
        handleRect_.reset();
        return;
    }
    const std::optional<QRectF> previous = handleRect_;
    handleRect_ = rect;
    setHandleOpacity(1);
    placeHandle();
    if (handleHovered_ && previous != rect) manager().showBlockOutline(*rect, colors_);
}

void BlockDragGutterStrip::mouseMoveEvent(QMouseEvent* event) {
    onPointerHover(event->globalPosition());
    QWidget::mouseMoveEvent(event);
}

void BlockDragGutterStrip::mousePressEvent(QMouseEvent* event) {
    onPointerDown(event->globalPosition(), event->button(), event->buttons());
    event->accept();
}

void BlockDragGutterStrip::leaveEvent(QEvent* event) {
    onPointerExit();  // entering the strip's own handle sends no leave
    QWidget::leaveEvent(event);
}

void BlockDragGutterStrip::changeEvent(QEvent* event) {
    // Made before a switch of language, the strip is named in the new one.
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(localizedOrEnglish(QStringLiteral("Block handles"), QStringLiteral("块手柄")));
    QWidget::changeEvent(event);
}

void BlockDragGutterStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHandle();
}

}  // namespace skerrow::rich
