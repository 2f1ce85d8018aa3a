#include "widgets/canvas/infinite_canvas_overlays.h"

#include "core/canvas/board_commands.h"
#include "core/canvas/canvas_board_rules.h"
#include "core/layout/canvas_shape_path.h"
#include "widgets/canvas/canvas_edge_property_panel.h"
#include "widgets/canvas/canvas_minimap.h"
#include "widgets/canvas/canvas_selection_toolbar.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QEvent>
#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace skerrow {

void InfiniteCanvasOverlays::setLeftChromeWidth(int width) {
    width = std::max(0, width);
    if (width == leftChromeWidth_) return;
    leftChromeWidth_ = width;
    sync();
}

std::optional<QRectF> InfiniteCanvasOverlays::selectionScreenBounds() const {
    if (!w_.data_) return std::nullopt;
    std::optional<QRectF> out;
    for (const QString& id : w_.selectedNodeIds_) {
        const CanvasNode* n = w_.data_->nodeById(id);
        if (!n) continue;
        const QRectF r = QRectF(w_.view_.toScreen(QPointF(n->x, n->y)), w_.view_.toScreen(QPointF(n->x + n->width, n->y + n->height))).normalized();
        out = out ? out->united(r) : r;
    }
    return out;
}

bool InfiniteCanvasOverlays::shouldShowToolbar() const {
    const bool gesture = w_.gestures_.changingBoard();
    return w_.data_ && !w_.selectedNodeIds_.isEmpty() && !w_.editingNodeId_ && !w_.config_.readOnly && !w_.dialogOpen_ && !gesture &&
           !w_.exporting_;
}

bool InfiniteCanvasOverlays::shouldShowEdgePanel() const {
    return w_.data_ && !w_.config_.readOnly && !w_.exporting_ && w_.selectedEdgeIds_.size() == 1 && w_.selectedNodeIds_.isEmpty() &&
           w_.data_->edgeById(w_.selectedEdgeIds_.first());
}

void InfiniteCanvasOverlays::sync() {
    const bool showToolbar = shouldShowToolbar();
    const auto bounds = showToolbar ? selectionScreenBounds() : std::nullopt;
    if (bounds) {
        if (!toolbar_) toolbar_ = new CanvasSelectionToolbar(&w_);
        CanvasSelectionToolbarModel m;
        m.paperColor = w_.paperColor();
        m.inkColor = w_.inkColor();
        m.selectedCount = int(w_.selectedNodeIds_.size());
        m.hasCollapsed = anyCollapsed(*w_.data_, w_.selectedNodeIds_);
        m.showMore = w_.toolbarExpanded_;
        QPointer<InfiniteCanvasWidget> self(&w_);
        auto primary = [self]() -> std::optional<QString> {
            if (!self || !self->data_ || self->selectedNodeIds_.isEmpty()) return std::nullopt;
            const QString id = self->selectedNodeIds_.first();
            return self->data_->nodeById(id) ? std::optional<QString>(id) : std::nullopt;
        };
        m.onColor = [self, primary](QPoint a) { if (auto id = primary()) self->showNodeColorPicker(a, *id); };
        m.onShape = [self, primary](QPoint a) { if (auto id = primary()) self->showShapeMenu(a, *id); };
        m.onStylePreset = [self, primary](QPoint a) { if (auto id = primary()) self->showPresetMenu(a, *id); };
        m.onEmojiBadge = [self, primary](QPoint a) { if (auto id = primary()) self->showEmojiBadgePicker(a, *id); };
        m.onBorder = [self, primary](QPoint a) { if (auto id = primary()) self->showBorderMenu(a, *id); };
        m.onAlign = [self](QPoint a) { if (self) self->showAlignMenu(a); };
        m.onDistribute = [self](QPoint a) { if (self) self->showDistributeMenu(a); };
        m.onToggleCollapse = [self] {
            if (!self || !self->data_) return;
            const bool collapse = !anyCollapsed(*self->data_, self->selectedNodeIds_);
            setNodesCollapsed(*self->data_, self->selectedNodeIds_, collapse);
            self->finish({true, true});
        };
        m.onCopy = [self] { if (self) self->copySelected(); };
        m.onDuplicate = [self] { if (self) self->duplicateSelected(); };
        m.onDelete = [self] { if (self) self->deleteSelected(); };
        m.onToggleMore = [self] {
            if (!self) return;
            self->toolbarExpanded_ = !self->toolbarExpanded_;
            self->rebuild();
        };
        if (w_.selectedNodeIds_.size() >= 2) m.onGroup = [self] { if (self) self->groupSelectedNodes(); };
        const int count = m.selectedCount;
        toolbar_->setModel(std::move(m));
        QList<QPointF> keepClear;
        const QRectF shown(QPointF(0, 0), QSizeF(w_.size()));
        for (const CanvasNode& n : w_.data_->nodes) {
            if (w_.selectedNodeIds_.contains(n.id)) continue;
            for (const auto& [side, point] : allConnectionPoints(n.bounds(), n.shape)) {
                Q_UNUSED(side);
                if (const QPointF s = w_.view_.toScreen(point); shown.contains(s)) keepClear << s;
            }
        }
        toolbar_->move(placeSelectionToolbar(*bounds, count, w_.toolbarExpanded_, QSizeF(w_.size()), keepClear,
                                             toolbar_->sizeHint().width(), leftChromeWidth_)
                           .toPoint());
        toolbar_->show();
        toolbar_->raise();
    } else if (toolbar_) {
        toolbar_->hide();
    }

    if (shouldShowEdgePanel()) {
        if (!edgePanel_) edgePanel_ = new CanvasEdgePropertyPanel(&w_);
        const QString id = w_.selectedEdgeIds_.first();
        CanvasEdgePanelModel m;
        m.edge = *w_.data_->edgeById(id);
        m.paperColor = w_.paperColor();
        m.inkColor = w_.inkColor();
        m.defaultEdgeStyle = w_.data_->viewport.defaultEdgeStyle;
        QPointer<InfiniteCanvasWidget> self(&w_);
        auto change = [self, id](auto op) {
            if (self && self->data_ && op(*self->data_, id)) self->finish({true, true});
        };
        m.onStrokeWidth = [change](double w) { change([w](CanvasData& d, const QString& e) { return setEdgeStrokeWidth(d, e, w); }); };
        m.onToggleDashed = [change] { change([](CanvasData& d, const QString& e) { return toggleEdgeDashed(d, e); }); };
        m.onArrowMode = [change](const QString& v) { change([v](CanvasData& d, const QString& e) { return setEdgeArrowMode(d, e, v); }); };
        m.onStyle = [change](const QString& v) { change([v](CanvasData& d, const QString& e) { return setEdgeStyle(d, e, v); }); };
        m.onReverse = [change] { change([](CanvasData& d, const QString& e) { return reverseEdge(d, e); }); };
        m.onColor = [self, id] {
            if (!self) return;
            self->showEdgeColorPicker(self->mapToGlobal(QPoint(self->width() - 60, self->height() - 60)), id);
        };
        edgePanel_->setModel(std::move(m));
        edgePanel_->adjustSize();
        placeEdgePanel();
        edgePanel_->show();
        edgePanel_->raise();
        watchAncestors();
    } else if (edgePanel_) {
        edgePanel_->hide();
    }
}

void InfiniteCanvasOverlays::placeEdgePanel() {
    if (!edgePanel_) return;
    QRect shown = w_.visibleRegion().boundingRect();
    if (shown.isEmpty()) shown = w_.rect();
    const QSize s = edgePanel_->size();
    const int x = std::max(shown.left() + 12, shown.right() + 1 - s.width() - 12);
    const int y = std::max(shown.top() + 12, shown.bottom() + 1 - s.height() - 12);
    edgePanel_->move(std::min(x, std::max(0, w_.width() - s.width())), std::min(y, std::max(0, w_.height() - s.height())));
}

void InfiniteCanvasOverlays::queuePlacement() {
    if (!edgePanel_ || !edgePanel_->isVisible()) return;
    placeEdgePanel();
    if (placementQueued_) return;
    placementQueued_ = true;
    QMetaObject::invokeMethod(
        &w_,
        [this] {
            placementQueued_ = false;
            if (edgePanel_ && edgePanel_->isVisible()) placeEdgePanel();
        },
        Qt::QueuedConnection);
}

void InfiniteCanvasOverlays::watchAncestors() {
    QList<QPointer<QObject>> chain;
    for (QWidget* w = w_.parentWidget(); w; w = w->parentWidget()) chain << QPointer<QObject>(w);
    if (chain == watchedAncestors_) return;
    for (const QPointer<QObject>& o : std::as_const(watchedAncestors_))
        if (o) o->removeEventFilter(&w_);
    watchedAncestors_ = chain;
    for (const QPointer<QObject>& o : std::as_const(watchedAncestors_)) o->installEventFilter(&w_);
}

void InfiniteCanvasOverlays::syncMinimap() {
    const bool show = w_.data_ && !w_.data_->nodes.isEmpty() && !w_.config_.readOnly && !w_.exporting_;
    if (!show) {
        if (minimap_ && minimap_->isVisible()) minimap_->hide();
        return;
    }
    if (!minimap_) {
        minimap_ = new CanvasMinimap(&w_);
        // Beneath the board's panels: the edge panel shares its corner and covers it while shown.
        minimap_->lower();
        QPointer<InfiniteCanvasWidget> self(&w_);
        minimap_->onNavigate = [self](QPointF p) {
            if (self) self->centerOn(p);
        };
        watchAncestors();
    }
    QRect shown = w_.visibleRegion().boundingRect();
    if (shown.isEmpty()) shown = w_.rect();
    const QSize s = minimap_->size();
    const QPoint at(std::max(0, shown.right() + 1 - s.width() - 8), std::max(0, shown.bottom() + 1 - s.height() - 8));
    if (minimap_->pos() != at) minimap_->move(at);
    if (!minimap_->isVisible()) minimap_->show();
    minimap_->setState({w_.data_, w_.revision_, w_.view_, QSizeF(w_.size()), w_.paperColor(), w_.inkColor()});
}

void InfiniteCanvasOverlays::ancestorMoved() {
    // The ancestor's children are laid out after this event: placed again once they are.
    queuePlacement();
    if (minimap_ && minimap_->isVisible()) syncMinimap();
}

CanvasMinimap* InfiniteCanvasOverlays::minimap() const { return minimap_ && minimap_->isVisible() ? minimap_.data() : nullptr; }

}  // namespace skerrow
