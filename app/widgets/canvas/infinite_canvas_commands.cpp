// The board's commands, menus and pickers, its frames and slide show: the widget's side of the
// pure commands in core/canvas/board_commands.

#include "config/s.h"
#include "core/canvas/board_node_creation.h"
#include "core/canvas/canvas_presentation.h"
#include "core/layout/canvas_shape_path.h"
#include "core/layout/board_auto_layout.h"
#include "core/layout/layout_runner.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_board_popups.h"
#include "widgets/canvas/canvas_context_menu.h"
#include "widgets/canvas/canvas_edge_property_panel.h"
#include "widgets/canvas/canvas_selection_toolbar.h"
#include "widgets/canvas/canvas_url_dialog.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/common/modal_overlay.h"

#include <QContextMenuEvent>
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>
#include <memory>
#include <utility>

namespace skerrow {

namespace {
using A = CanvasMenuAction;
QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }
}  // namespace

BoardSelection InfiniteCanvasWidget::selection() const {
    BoardSelection s;
    s.nodes = selectedNodeIds_;
    s.edges = selectedEdgeIds_;
    s.editingNodeId = editingNodeId_;
    s.toolbarExpanded = toolbarExpanded_;
    return s;
}

void InfiniteCanvasWidget::takeSelection(const BoardSelection& s) {
    selectedNodeIds_ = s.nodes;
    selectedEdgeIds_ = s.edges;
    editingNodeId_ = s.editingNodeId;
    toolbarExpanded_ = s.toolbarExpanded;
}

void InfiniteCanvasWidget::finish(BoardChange change) {
    if (!change.any()) return;
    rebuild();
    if (change.board) notifyChanged();
}

void InfiniteCanvasWidget::restyled(bool any) {
    // Restyles repaint and report even when a target was gone, as the toolbar's other actions do.
    Q_UNUSED(any);
    finish({true, true});
}

QColor InfiniteCanvasWidget::inkColor() const { return QVgetHighContrastInkColor(paperColor()); }

void InfiniteCanvasWidget::setSelectedNodes(const QStringList& ids) {
    selectedNodeIds_ = ids;
    selectedEdgeIds_.clear();
    rebuild();
}

void InfiniteCanvasWidget::setSelectedEdges(const QStringList& ids) {
    selectedEdgeIds_ = ids;
    selectedNodeIds_.clear();
    rebuild();
}

void InfiniteCanvasWidget::selectAll() {
    if (!data_) return;
    commitTextEdit();
    selectedDecorationIds_.clear();
    BoardSelection s = selection();
    finish(skerrow::selectAll(*data_, s));
    takeSelection(s);
    rebuild();
}

void InfiniteCanvasWidget::copySelected() {
    if (data_) skerrow::copySelected(*data_, selection(), clipboard_);
}

void InfiniteCanvasWidget::pasteFromClipboard() {
    if (!data_ || config_.readOnly) return;
    commitTextEdit();
    BoardSelection s = selection();
    BoardIdAllocator ids(*data_);
    const BoardChange change = skerrow::pasteFromClipboard(*data_, s, clipboard_, ids);
    takeSelection(s);
    finish(change);
}

void InfiniteCanvasWidget::cutSelected() {
    if (!data_ || config_.readOnly || !hasSelection()) return;
    commitTextEdit();
    BoardSelection s = selection();
    const BoardChange change = skerrow::cutSelected(*data_, s, clipboard_);
    takeSelection(s);
    finish(change);
}

void InfiniteCanvasWidget::duplicateSelected() {
    if (!data_ || config_.readOnly) return;
    commitTextEdit();
    BoardSelection s = selection();
    BoardIdAllocator ids(*data_);
    const BoardChange change = skerrow::duplicateSelected(*data_, s, clipboard_, ids);
    takeSelection(s);
    finish(change);
}

void InfiniteCanvasWidget::groupSelectedNodes() {
    if (!data_ || config_.readOnly) return;
    BoardSelection s = selection();
    BoardIdAllocator ids(*data_);
    const BoardChange change = skerrow::groupSelected(*data_, s, ids);
    takeSelection(s);
    finish(change);
}

void InfiniteCanvasWidget::alignSelected(const QString& name) {
    if (data_ && alignNodesByName(*data_, selectedNodeIds_, name)) finish({true, true});
}

QStringList InfiniteCanvasWidget::menuTargets(const QString& nodeId) const {
    return batchTargets(selection(), nodeId);
}

void InfiniteCanvasWidget::setExporting(bool exporting) {
    exporting_ = exporting;
    rebuild();
}

void InfiniteCanvasWidget::centerOn(QPointF canvasPoint) {
    if (!std::isfinite(canvasPoint.x()) || !std::isfinite(canvasPoint.y())) return;
    view_.pan = QPointF(width() / 2.0, height() / 2.0) - canvasPoint * view_.zoom;
    update();
    notifyViewportChanged();
}

// ---- pickers

void InfiniteCanvasWidget::trackPopup(QWidget* popup) {
    popup_ = popup;
    dialogOpen_ = true;
    rebuild();
    connect(popup, &QObject::destroyed, this, [this] {
        dialogOpen_ = false;
        rebuild();
        // Keys go back to the board, where the picker was opened from.
        if (isVisible()) requestKeyboardFocus();
    });
}

void InfiniteCanvasWidget::showNodeColorPicker(QPoint anchor, const QString& nodeId) {
    if (!data_ || !data_->nodeById(nodeId)) return;
    const QStringList targets = menuTargets(nodeId);
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasColors(this, paperColor(), inkColor(), data_->nodeById(nodeId)->color, anchor, [self, targets](std::optional<QString> r) {
        if (!self || !r || !self->data_) return;
        const std::optional<QString> color = *r == QLatin1String(kCanvasClearValue) ? std::nullopt : r;
        applyNodeColor(*self->data_, targets, color);
        self->lastNodeColor_ = color;
        self->restyled(true);
    }));
}

void InfiniteCanvasWidget::showShapeMenu(QPoint anchor, const QString& nodeId) {
    const QStringList targets = menuTargets(nodeId);
    const QList<CanvasChoice> choices = canvasShapeChoices();
    QList<CanvasPopupChoice> shown;
    for (const auto& c : choices) shown.append({c.icon, c.label});
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasChoices(this, shown, inkColor(), anchor, [self, targets, choices](std::optional<int> i) {
        if (!self || !i || !self->data_) return;
        self->restyled(applyNodeShape(*self->data_, targets, choices.value(*i).action));
    }));
}

void InfiniteCanvasWidget::showBorderMenu(QPoint anchor, const QString& nodeId) {
    const QStringList targets = menuTargets(nodeId);
    const QList<CanvasChoice> choices = canvasBorderChoices();
    QList<CanvasPopupChoice> shown;
    for (const auto& c : choices) shown.append({c.icon, c.label});
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasChoices(this, shown, inkColor(), anchor, [self, targets, choices](std::optional<int> i) {
        if (!self || !i || !self->data_) return;
        self->restyled(applyNodeBorder(*self->data_, targets, choices.value(*i).action));
    }));
}

void InfiniteCanvasWidget::showPresetMenu(QPoint anchor, const QString& nodeId) {
    const QStringList targets = menuTargets(nodeId);
    QList<CanvasPopupChoice> shown;
    for (const auto& p : canvasStylePresets())
        shown.append({CanvasIcon::square, presetLabel(p.id), p.color ? canvasPaletteColor(*p.color) : paperColor()});
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasChoices(this, shown, inkColor(), anchor, [self, targets](std::optional<int> i) {
        if (!self || !i || *i < 0 || *i >= 8 || !self->data_) return;
        self->restyled(applyStylePreset(*self->data_, targets, canvasStylePresets()[*i], self->lastNodeColor_));
    }));
}

void InfiniteCanvasWidget::showEmojiBadgePicker(QPoint anchor, const QString& nodeId) {
    if (!data_ || !data_->nodeById(nodeId)) return;
    const QStringList targets = menuTargets(nodeId);
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasEmoji(this, paperColor(), inkColor(), data_->nodeById(nodeId)->emojiBadge, anchor,
                                [self, targets](std::optional<QString> r) {
                                    if (!self || !r || !self->data_) return;
                                    const std::optional<QString> badge =
                                        *r == QLatin1String(kCanvasClearValue) ? std::nullopt : r;
                                    self->restyled(applyEmojiBadge(*self->data_, targets, badge));
                                }));
}

void InfiniteCanvasWidget::showAlignMenu(QPoint anchor) {
    static const BoardAlign order[] = {BoardAlign::left, BoardAlign::right, BoardAlign::top,
                                       BoardAlign::bottom, BoardAlign::centerH, BoardAlign::centerV};
    const QList<CanvasPopupChoice> shown = {
        {CanvasIcon::alignLeft, tr2("Align Left", "左对齐"), std::nullopt, true},
        {CanvasIcon::alignRight, tr2("Align Right", "右对齐"), std::nullopt, true},
        {CanvasIcon::alignTop, tr2("Align Top", "顶对齐"), std::nullopt, true},
        {CanvasIcon::alignBottom, tr2("Align Bottom", "底对齐"), std::nullopt, true},
        {CanvasIcon::alignCenterH, tr2("Center Horizontally", "水平居中"), std::nullopt, true},
        {CanvasIcon::alignCenterV, tr2("Center Vertically", "垂直居中"), std::nullopt, true},
    };
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasChoices(this, shown, inkColor(), anchor, [self](std::optional<int> i) {
        if (!self || !i || *i < 0 || *i >= 6 || !self->data_) return;
        if (alignNodes(*self->data_, self->selectedNodeIds_, order[*i])) self->finish({true, true});
    }));
}

void InfiniteCanvasWidget::showDistributeMenu(QPoint anchor) {
    const QList<CanvasPopupChoice> shown = {
        {CanvasIcon::distributeH, tr2("Distribute Horizontally", "水平分布"), std::nullopt, true},
        {CanvasIcon::distributeV, tr2("Distribute Vertically", "垂直分布"), std::nullopt, true},
    };
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasChoices(this, shown, inkColor(), anchor, [self](std::optional<int> i) {
        if (!self || !i || !self->data_) return;
        if (distributeNodes(*self->data_, self->selectedNodeIds_, *i == 0)) self->finish({true, true});
    }));
}

void InfiniteCanvasWidget::showEdgeColorPicker(QPoint anchor, const QString& edgeId) {
    if (!data_ || !data_->edgeById(edgeId)) return;
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasColors(this, paperColor(), inkColor(), data_->edgeById(edgeId)->color, anchor, [self, edgeId](std::optional<QString> r) {
        if (!self || !r || !self->data_) return;
        const std::optional<QString> color = *r == QLatin1String(kCanvasClearValue) ? std::nullopt : r;
        if (setEdgeColor(*self->data_, edgeId, color)) self->finish({true, true});
    }));
}

void InfiniteCanvasWidget::showEdgeLabelEditor(QPoint anchor, const QString& edgeId) {
    if (!data_ || !data_->edgeById(edgeId)) return;
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasLabelEditor(this, paperColor(), inkColor(), data_->edgeById(edgeId)->label.value_or(QString()),
                                      tr2("Label", "标签"), anchor, [self, edgeId](std::optional<QString> r) {
                                          if (!self || !r || !self->data_) return;
                                          if (setEdgeLabel(*self->data_, edgeId, *r)) self->finish({true, true});
                                      }));
}

void InfiniteCanvasWidget::showGroupLabelEditor(QPoint anchor, const QString& nodeId) {
    if (!data_ || !data_->nodeById(nodeId)) return;
    QPointer<InfiniteCanvasWidget> self(this);
    trackPopup(popupCanvasLabelEditor(this, paperColor(), inkColor(), data_->nodeById(nodeId)->label.value_or(QString()),
                                      tr2("Group", "分组"), anchor, [self, nodeId](std::optional<QString> r) {
                                          if (!self || !r || !self->data_) return;
                                          if (setGroupLabel(*self->data_, nodeId, *r)) self->finish({true, true});
                                      }));
}

void InfiniteCanvasWidget::confirmApplyDefaultToAllEdges() {
    if (!data_) return;
    const int n = edgesWithCustomStyleCount(*data_);
    if (n == 0) {
        if (config_.onMessage) config_.onMessage(tr2("No customized edges to reset.", "没有已自定义的连线需要重置。"));
        return;
    }
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr2("Apply default to all edges", "应用默认线型到所有连线"));
    box->setText(localized(QStringLiteral("Reset %1 customized edge(s) to follow the canvas default. This is undoable (Ctrl+Z).").arg(n),
                           QString::fromUtf8("将 %1 条已自定义的连线重置为跟随白板默认线型。可通过 Ctrl+Z 撤销。").arg(n)));
    QPushButton* ok = box->addButton(tr2("OK", "确定"), QMessageBox::AcceptRole);
    box->addButton(tr2("Cancel", "取消"), QMessageBox::RejectRole);
    QPointer<InfiniteCanvasWidget> self(this);
    connect(ok, &QPushButton::clicked, this, [self] {
        if (self && self->data_ && applyDefaultEdgeStyleToAll(*self->data_) > 0) self->finish({true, true});
    });
    trackPopup(box);
    box->open();
}

// ---- the context menu

void InfiniteCanvasWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse opens the menu on its press; this is the keyboard's way in.
    if (event->reason() == QContextMenuEvent::Keyboard) showContextMenuFromKeyboard();
    event->accept();
}

void InfiniteCanvasWidget::showContextMenuFromKeyboard() {
    QPointF local(width() / 2.0, height() / 2.0);
    if (data_ && !selectedNodeIds_.isEmpty())
        if (const CanvasNode* n = data_->nodeById(selectedNodeIds_.first())) local = view_.toScreen(n->center());
    showContextMenu(mapToGlobal(local.toPoint()), local);
}

void InfiniteCanvasWidget::showContextMenu(QPoint globalPos, QPointF localPos) { openContextMenu(globalPos, localPos, false); }

void InfiniteCanvasWidget::showBoardMenu(QPoint globalPos) {
    openContextMenu(globalPos, QPointF(width() / 2.0, height() / 2.0), true);
}

void InfiniteCanvasWidget::openContextMenu(QPoint globalPos, QPointF localPos, bool boardOnly) {
    if (!data_ || config_.readOnly || dialogOpen_) return;
    commitTextEdit();
    const QPointF p = view_.toCanvas(localPos);
    CanvasContextMenuInputs in;
    std::optional<QString> nodeId, edgeId;
    const int hit = boardOnly ? -1 : hitTestCanvasNode(data_->nodes, p);
    if (hit >= 0) {
        const CanvasNode& node = data_->nodes[hit];
        nodeId = node.id;
        in.hitNode = node;
        if (auto parent = findParentGroupId(*data_, node.id)) {
            const CanvasNode* g = data_->nodeById(*parent);
            in.containingGroupLabel = g && g->label && !g->label->isEmpty() ? *g->label : *parent;
        }
        const QStringList targets = selectedNodeIds_.isEmpty() ? QStringList{node.id} : selectedNodeIds_;
        for (const QString& t : targets)
            if (findParentGroupId(*data_, t)) in.anySelectedInGroup = true;
        QPointer<InfiniteCanvasWidget> self(this);
        const QString id = node.id;
        in.eligibleGroups = [self, id] {
            QList<CanvasGroupChoice> out;
            if (self && self->data_)
                for (const GroupTarget& g : eligibleGroupTargets(*self->data_, id)) out.append({g.id, g.label});
            return out;
        };
        auto targetsNow = [self, id] {
            return self && !self->selectedNodeIds_.isEmpty() ? self->selectedNodeIds_ : QStringList{id};
        };
        in.onAddToGroup = [self, targetsNow](const QString& group) {
            if (self && self->data_ && addNodesToGroup(*self->data_, group, targetsNow())) self->finish({true, true});
        };
        in.onRemoveFromGroup = [self, targetsNow] {
            if (self && self->data_ && removeNodesFromGroup(*self->data_, targetsNow())) self->finish({true, true});
        };
        if (node.type == u"group")
            in.onToggleFrame = [self, id, frame = node.isFrame] {
                if (self) self->setFrame(id, !frame);
            };
    } else if (const CanvasEdge* e = boardOnly ? nullptr : gestures_.hitEdge(p)) {
        edgeId = e->id;
        in.hitEdgeId = e->id;
    }
    in.data = data_;
    in.aiAvailable = aiAvailable();
    in.offerDecorations = true;
    in.hasClipboard = clipboard_.hasNodes();
    in.inkColor = inkColor();
    in.paperColor = paperColor();
    in.position = globalPos;
    in.selectedNodeIds = selectedNodeIds_;
    in.snapToGrid = data_->viewport.snapToGrid;
    in.offerNoteRef = static_cast<bool>(config_.onPickNote);
    in.offerMediaNodes = static_cast<bool>(config_.storeAttachment);
    in.offerFiles = true;
    if (hit < 0 && !in.hitEdgeId)
        in.onStartPresentation = [self = QPointer<InfiniteCanvasWidget>(this)] {
            // After the menu has given the keyboard back to the board: the show takes it then.
            QTimer::singleShot(0, self, [self] {
                if (self && self->isVisible()) self->startPresentation();
            });
        };
    dialogOpen_ = true;
    rebuild();
    QPointer<InfiniteCanvasWidget> self(this);
    contextMenu_ = showCanvasContextMenu(this, in, [self, nodeId, edgeId, globalPos, p](std::optional<CanvasMenuAction> a) {
        if (!self) return;
        self->dialogOpen_ = false;
        self->rebuild();
        if (self->isVisible()) self->requestKeyboardFocus();
        if (a) self->applyMenuAction(*a, nodeId, edgeId, globalPos, p);
    });
}

void InfiniteCanvasWidget::addNodeFromMenu(CanvasMenuAction action, QPointF p) {
    if (!BoardNodeCreation::hasRoom(*data_)) return;
    BoardEditState state;
    state.lastResizeSize = lastNodeSize_;
    state.lastAppliedColor = lastNodeColor_;
    std::optional<QString> id;
    if (action == A::addTextNode) {
        id = BoardNodeCreation::createTextNode(*data_, state, p);
        if (id) editingNodeId_ = *id;
    } else if (action == A::addNoteRefNode && config_.onPickNote) {
        dialogOpen_ = true;
        const QPointer<InfiniteCanvasWidget> self(this);
        config_.onPickNote([self, p](std::optional<std::pair<QString, QString>> picked) {
            if (!self) return;
            self->dialogOpen_ = false;
            if (self->isVisible()) self->requestKeyboardFocus();
            // The board may have changed (or been replaced) while the dialog was open.
            if (!picked || !self->data_ || !BoardNodeCreation::hasRoom(*self->data_)) return;
            BoardEditState later;
            later.lastResizeSize = self->lastNodeSize_;
            later.lastAppliedColor = self->lastNodeColor_;
            self->selectNewNode(BoardNodeCreation::createNoteRefNode(*self->data_, later, p, picked->first, picked->second));
        });
        return;
    } else if (action == A::addImageNode || action == A::addFileNode) {
        if (config_.storeAttachment)
            attachments_.pick(action == A::addImageNode ? CanvasAddNodeKind::image : CanvasAddNodeKind::file, p);
        return;
    } else if (action == A::addWebEmbedNode) {
        dialogOpen_ = true;
        const QPointer<InfiniteCanvasWidget> self(this);
        const auto typed = CanvasUrlDialog::ask(paperColor(), inkColor(), this);
        if (!self) return;
        dialogOpen_ = false;
        if (typed)
            if (auto url = BoardNodeCreation::webAddressFromInput(*typed))
                id = BoardNodeCreation::createWebEmbedNode(*data_, state, p, *url);
    }
    selectNewNode(id);
}

namespace {

// The laid-out copy goes in only over the board it was made from: an edit made meanwhile wins
// (the layout is dropped and the user told), as does a board replaced or gone.
QCoro::Task<void> layOutBoard(QPointer<InfiniteCanvasWidget> board, LayoutRunner* runner, LayoutAlgorithm algorithm) {
    if (!board || !board->data()) co_return;
    const CanvasData* from = board->data();
    const json::Object before = from->toJson();
    std::optional<LayoutRunner::BoardLayout> laid;
    QString failure;
    try {
        auto running = runner->runBoard(*from, algorithm);
        laid = co_await std::move(running);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!board) co_return;
    board->takeAutoLayout(from, before, std::move(laid), failure);
}

}  // namespace

void InfiniteCanvasWidget::autoLayout(const QString& mode) {
    runAutoLayout(autoLayoutModeToAction(mode));
}

void InfiniteCanvasWidget::runAutoLayout(CanvasMenuAction action) {
    if (!data_ || config_.readOnly) return;
    LayoutAlgorithm algorithm = LayoutAlgorithm::autoSelect;
    if (action == A::autoLayoutTree) algorithm = LayoutAlgorithm::tree;
    if (action == A::autoLayoutTreeLr) algorithm = LayoutAlgorithm::treeHorizontal;
    if (action == A::autoLayoutLayered) algorithm = LayoutAlgorithm::layered;
    if (action == A::autoLayoutForce) algorithm = LayoutAlgorithm::forceDirected;
    if (!layoutRunner_) {
        layoutRunner_ = new LayoutRunner(this);
        const QPointer<InfiniteCanvasWidget> self(this);
        connect(layoutRunner_, &LayoutRunner::longRunStarted, this, [self] {
            if (self && self->config_.onMessage)
                self->config_.onMessage(localizedOrEnglish(QStringLiteral("Arranging the whiteboard\u2026"),
                                                           QString::fromUtf8("正在排列白板…")));
        });
    }
    // One run at a time: a second request while one runs is dropped.
    if (layoutRunner_->isRunning()) return;
    auto t = layOutBoard(QPointer<InfiniteCanvasWidget>(this), layoutRunner_, algorithm);
    Q_UNUSED(t);
}

bool InfiniteCanvasWidget::autoLayoutRunning() const { return layoutRunner_ && layoutRunner_->isRunning(); }

void InfiniteCanvasWidget::takeAutoLayout(const CanvasData* from, const json::Object& before,
                                          std::optional<LayoutRunner::BoardLayout> laid, const QString& failure) {
    const bool fitAfter = std::exchange(fitAfterLayout_, false);
    if (!failure.isEmpty()) {
        if (config_.onMessage) config_.onMessage(failure);
        return;
    }
    if (!laid || !laid->outcome.changed) return;
    if (data_ != from || !data_ || data_->toJson() != before) {
        if (config_.onMessage)
            config_.onMessage(localizedOrEnglish(QStringLiteral("The whiteboard changed while it was being arranged; try again"),
                                                 QString::fromUtf8("排列期间白板已更改，请重试")));
        return;
    }
    // Put in place as one change.
    data_->nodes = laid->board.nodes;
    data_->edges = laid->board.edges;
    finish({true, true});
    if (fitAfter) fitToView(40);
    if (config_.onMessage) config_.onMessage(BoardAutoLayout::appliedMessage(laid->outcome.applied));
    if (laid->outcome.manyNodesNotice && config_.onMessage) config_.onMessage(BoardAutoLayout::manyNodesNotice());
}

void InfiniteCanvasWidget::applyMenuAction(CanvasMenuAction action, const std::optional<QString>& nodeId,
                                           const std::optional<QString>& edgeId, QPoint globalPos, QPointF p) {
    if (!data_) return;
    if (auto index = presetIndexFromAction(action)) {
        if (nodeId) restyled(applyStylePreset(*data_, menuTargets(*nodeId), canvasStylePresets()[*index], lastNodeColor_));
        return;
    }
    if (auto align = boardAlignForAction(action)) {
        if (alignNodes(*data_, selectedNodeIds_, *align)) finish({true, true});
        return;
    }
    auto onEdge = [&](auto op) {
        if (edgeId && op(*data_, *edgeId)) finish({true, true});
    };
    switch (action) {
        case A::addTextNode: case A::addNoteRefNode: case A::addImageNode: case A::addFileNode: case A::addWebEmbedNode:
            addNodeFromMenu(action, p);
            return;
        case A::editNode:
            if (!nodeId) return;
            if (const CanvasNode* n = data_->nodeById(*nodeId); n && n->type == u"text") {
                selectedNodeIds_ = {*nodeId};
                editingNodeId_ = *nodeId;
                rebuild();
            } else if (n && n->type == u"group") {
                showGroupLabelEditor(globalPos, *nodeId);
            }
            return;
        case A::changeColor: if (nodeId) showNodeColorPicker(globalPos, *nodeId); return;
        case A::emojiBadge: if (nodeId) showEmojiBadgePicker(globalPos, *nodeId); return;
        case A::editEdgeLabel: if (edgeId) showEdgeLabelEditor(globalPos, *edgeId); return;
        case A::changeEdgeColor: if (edgeId) showEdgeColorPicker(globalPos, *edgeId); return;
        case A::openNote:
            if (nodeId) openReferencedNote(*nodeId);
            return;
        case A::collapseToggle: {
            const CanvasNode* n = nodeId ? data_->nodeById(*nodeId) : nullptr;
            if (!n) return;
            setNodesCollapsed(*data_, menuTargets(*nodeId), !n->collapsed);
            finish({true, true});
            return;
        }
        case A::deleteSelected:
            // The node acted on with the selection only when the selection holds it: deleting an
            // unselected node must not take an unrelated selection with it.
            if (nodeId) {
                if (!selectedNodeIds_.contains(*nodeId)) selectedEdgeIds_.clear();
                selectedNodeIds_ = menuTargets(*nodeId);
            } else if (edgeId && !selectedEdgeIds_.contains(*edgeId)) {
                selectedEdgeIds_ = {*edgeId};
                selectedNodeIds_.clear();
            }
            deleteSelected();
            return;
        case A::groupSelected: groupSelectedNodes(); return;
        case A::fitToView: fitToView(); return;
        case A::importJsonCanvas: importJsonCanvas(); return;
        case A::exportJsonCanvas: exportJsonCanvas(); return;
        case A::exportPng: exportPicture(); return;
        case A::aiGenerate: aiGenerateAt(p); return;
        case A::addDecoration: pickDecoration(); return;
        case A::copy: copySelected(); return;
        case A::paste: pasteFromClipboard(); return;
        case A::cut: cutSelected(); return;
        case A::duplicate: duplicateSelected(); return;
        case A::distributeH: case A::distributeV:
            if (distributeNodes(*data_, selectedNodeIds_, action == A::distributeH)) finish({true, true});
            return;
        case A::autoLayoutAuto: case A::autoLayoutTree: case A::autoLayoutTreeLr: case A::autoLayoutLayered:
        case A::autoLayoutForce:
            runAutoLayout(action);
            return;
        case A::snapToGrid: toggleSnapToGrid(); return;
        case A::arrowForward: onEdge([](CanvasData& d, const QString& e) { return setEdgeArrowMode(d, e, QStringLiteral("forward")); }); return;
        case A::arrowBackward: onEdge([](CanvasData& d, const QString& e) { return setEdgeArrowMode(d, e, QStringLiteral("backward")); }); return;
        case A::arrowBoth: onEdge([](CanvasData& d, const QString& e) { return setEdgeArrowMode(d, e, QStringLiteral("both")); }); return;
        case A::arrowNone: onEdge([](CanvasData& d, const QString& e) { return setEdgeArrowMode(d, e, QStringLiteral("none")); }); return;
        case A::shapeRect: case A::shapeRounded: case A::shapeCircle: case A::shapeDiamond: case A::shapeCapsule:
        case A::shapeHexagon:
            if (nodeId) restyled(applyNodeShape(*data_, menuTargets(*nodeId), action));
            return;
        case A::borderSolid: case A::borderDashed: case A::borderNone:
            if (nodeId) restyled(applyNodeBorder(*data_, menuTargets(*nodeId), action));
            return;
        case A::edgeStyleBezier: case A::edgeStyleStraight: case A::edgeStyleOrthogonal: case A::edgeStyleBracket: {
            static const char* const styles[] = {"bezier", "straight", "orthogonal", "bracket"};
            const QString style = QString::fromLatin1(styles[int(action) - int(A::edgeStyleBezier)]);
            onEdge([style](CanvasData& d, const QString& e) { return setEdgeStyle(d, e, style); });
            return;
        }
        case A::defaultEdgeStyleBezier: case A::defaultEdgeStyleStraight: case A::defaultEdgeStyleOrthogonal:
        case A::defaultEdgeStyleBracket: {
            static const char* const styles[] = {"bezier", "straight", "orthogonal", "bracket"};
            setDefaultEdgeStyle(*data_, QString::fromLatin1(styles[int(action) - int(A::defaultEdgeStyleBezier)]));
            finish({true, true});
            return;
        }
        case A::applyDefaultStyleToAllEdges: confirmApplyDefaultToAllEdges(); return;
        case A::edgeWidthThin: onEdge([](CanvasData& d, const QString& e) { return setEdgeStrokeWidth(d, e, 1); }); return;
        case A::edgeWidthMedium: onEdge([](CanvasData& d, const QString& e) { return setEdgeStrokeWidth(d, e, 1.5); }); return;
        case A::edgeWidthThick: onEdge([](CanvasData& d, const QString& e) { return setEdgeStrokeWidth(d, e, 3); }); return;
        case A::edgeDashedToggle: onEdge([](CanvasData& d, const QString& e) { return toggleEdgeDashed(d, e); }); return;
        case A::reverseEdgeDirection: onEdge([](CanvasData& d, const QString& e) { return reverseEdge(d, e); }); return;
        default:
            return;  // AI comes with its own command
    }
}

// ---- frames and the slide show

bool InfiniteCanvasWidget::setFrame(const QString& groupId, bool frame) {
    if (!data_ || config_.readOnly || !setGroupFrame(*data_, groupId, frame)) return false;
    finish({true, true});
    return true;
}

CanvasPresentationView* InfiniteCanvasWidget::startPresentation() {
    if (!data_ || presentation_) return presentation_;
    commitTextEdit();
    QList<CanvasNode> frames = presentationFrames(*data_);
    if (frames.isEmpty()) {
        if (config_.onMessage)
            config_.onMessage(localizedOrEnglish(QStringLiteral("No frames to present (mark a group as a frame first)"),
                                                 QString::fromUtf8("没有可演示的帧（请先把一个分组标记为帧）")));
        return nullptr;
    }
    if (!window() || !isVisible()) return nullptr;
    CanvasPresentationLook look{config_.paperColorHex, config_.fontFamily, config_.fontSize, config_.loadResourceBytes};
    const QPointer<InfiniteCanvasWidget> self(this);
    auto overlay = std::make_shared<QPointer<ModalOverlay>>();
    auto* view = new CanvasPresentationView(*data_, std::move(frames), std::move(look), [overlay] {
        // After the key or click that asked: closing deletes the page handling it.
        QTimer::singleShot(0, [overlay] {
            if (*overlay) (*overlay)->dismiss();
        });
    });
    auto* layer = new ModalOverlay(window(), view, {.barrier = QColor(0, 0, 0), .dismissOnBarrier = false, .escapeCloses = false});
    layer->setPlacement([](const QSize& area, const QWidget&) { return QRect(QPoint(0, 0), area); });
    layer->updatePlacement();
    *overlay = layer;
    presentation_ = view;
    connect(layer, &ModalOverlay::closed, this, [self] {
        if (self && self->isVisible()) self->requestKeyboardFocus();
    });
    return view;
}

QList<CanvasAddNodeKind> InfiniteCanvasWidget::addableNodeKinds() const {
    QList<CanvasAddNodeKind> kinds{CanvasAddNodeKind::text};
    if (config_.onPickNote) kinds << CanvasAddNodeKind::noteRef;
    if (config_.storeAttachment) kinds << CanvasAddNodeKind::image << CanvasAddNodeKind::file;
    kinds << CanvasAddNodeKind::webEmbed;
    return kinds;
}

void InfiniteCanvasWidget::addNodeAtCenter(CanvasAddNodeKind kind) {
    if (!data_ || config_.readOnly || !addableNodeKinds().contains(kind)) return;
    if (const auto action = addNodeKindToAction(kind)) addNodeFromMenu(*action, viewportCenterInCanvas());
}

}  // namespace skerrow
