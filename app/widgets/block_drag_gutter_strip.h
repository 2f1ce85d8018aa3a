#pragma once

// What the user sees of block drag: a strip along the left edge of the editor's text with
// a grip handle beside the block under the pointer, an outline around that block while
// the pointer rests on the handle, and during a drag a ghost that follows the pointer and
// a drop line between blocks. Driven by BlockDragController; the outline, ghost and line
// are three separate entries over the overlay widget.

#include "core/editor/block_drag_controller.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace skerrow::rich {

struct BlockDragColors {
    QColor paper;      // the ghost's background
    QColor ink;        // outline, drop line, ghost text and shadow
    QColor subtleInk;  // handle, grip dots, ghost border and type name
    QColor accent;     // the editor's link colour
    bool operator==(const BlockDragColors&) const = default;
};

// The handle's offset below a block's top: in a block over 80 px high it follows the
// pointer (its y below the block's top), 12 px from either end; else it is centred on the
// block's first 40 px.
SKERROW_APP_API double gutterHandleOffset(double blockHeight, std::optional<double> pointerBelowTop);
// The ghost's maximum width: the content area's width x 0.6, held within 100 .. 600.
SKERROW_APP_API double ghostMaxWidthFor(double contentAreaWidth);

class SKERROW_APP_API BlockDragOverlayManager {
public:
    static constexpr double kGhostMinWidth = 100, kGhostMaxWidth = 600, kGhostMaxHeight = 80;

    explicit BlockDragOverlayManager(QWidget* overlay) : overlay_(overlay) {}
    ~BlockDragOverlayManager();
    BlockDragOverlayManager(const BlockDragOverlayManager&) = delete;
    BlockDragOverlayManager& operator=(const BlockDragOverlayManager&) = delete;

    void showBlockOutline(const QRectF& globalRect, const BlockDragColors& colors);
    void hideBlockOutline();
    void showGhost(const BlockDragColors& colors, const QPointF& globalPosition, const QString& previewText,
                   const QString& typeName, double width);
    void updateGhost(const QPointF& globalPosition);
    void hideGhost();
    void showIndicator(const BlockDragColors& colors, double globalY, double globalLeft, double length);
    void hideIndicator();
    void removeAll();

    QWidget* outlineEntry() const { return outline_; }
    QWidget* ghostEntry() const { return ghost_; }
    QWidget* indicatorEntry() const { return indicator_; }
    double ghostMaxWidth() const { return ghostMaxWidth_; }

private:
    void placeOutline();
    void placeGhost();
    void placeIndicator();

    QPointer<QWidget> overlay_;
    QPointer<QWidget> outline_, ghost_, indicator_;
    QRectF outlineRect_;
    QPointF ghostPosition_;
    double ghostMaxWidth_ = kGhostMinWidth;
    QString ghostPreviewText_, ghostTypeName_;
    double indicatorY_ = 0, indicatorLeft_ = 0, indicatorWidth_ = 0;
    BlockDragColors colors_;
};

class SKERROW_APP_API BlockDragGutterStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHandleSize = 24;
    static constexpr int kHandleRightGap = 8;
    static constexpr int kFadeMs = 120;

    // overlay: the widget whose children the outline, ghost and line become.
    BlockDragGutterStrip(BlockDragController* controller, BlockDragLayoutProvider* layout, double gutterWidth,
                         BlockDragColors colors, QWidget* overlay, QWidget* parent = nullptr);
    ~BlockDragGutterStrip() override;

    void setController(BlockDragController* controller);
    void setGutterWidth(double width);
    void setColors(const BlockDragColors& colors);
    double gutterWidth() const { return gutterWidth_; }
    const BlockDragColors& colors() const { return colors_; }

    bool handleShown() const { return handleOpacity_ > 0 && handleRect_.has_value(); }
    // The handle's box in the strip's coordinates (empty while hidden).
    QRect handleGeometry() const;
    QWidget* handleWidget() const { return handle_; }
    bool handleHovered() const { return handleHovered_; }
    const std::optional<QRectF>& handleRect() const { return handleRect_; }
    BlockDragOverlayManager* overlayManager() const { return manager_.get(); }

    // Pointer steps (the widget's events call them; tests too).
    void onPointerHover(const QPointF& globalPosition);
    void onPointerExit();
    void onPointerDown(const QPointF& globalPosition, Qt::MouseButton button, Qt::MouseButtons buttons);
    void setHandleHovered(bool hovered);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onControllerChanged();
    void updateHandlePosition();
    void placeHandle();
    void setHandleOpacity(double opacity);
    BlockDragOverlayManager& manager();

    QPointer<BlockDragController> controller_;
    BlockDragLayoutProvider* layout_;
    double gutterWidth_;
    BlockDragColors colors_;
    QPointer<QWidget> overlay_;
    std::unique_ptr<BlockDragOverlayManager> manager_;
    QWidget* handle_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    QMetaObject::Connection listener_;
    double handleOpacity_ = 0;
    std::optional<QRectF> handleRect_;
    std::optional<double> lastHoverY_;
    bool handleHovered_ = false;
    bool wasDragging_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
