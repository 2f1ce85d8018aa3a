#include "widgets/canvas/infinite_canvas_widget.h"

#include "config/s.h"
#include "core/canvas/board_node_creation.h"
#include "core/canvas/canvas_colors.h"
#include "core/canvas/canvas_keys.h"
#include "core/canvas/canvas_node_renderer.h"
#include "core/layout/edge_path.h"
#include "utils/color_utils.h"
#include "utils/json.h"
#include "widgets/canvas/canvas_board_accessible.h"
#include "widgets/canvas/canvas_text_node_editor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

namespace skerrow {

namespace {
qint64 monotonicMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
}  // namespace

InfiniteCanvasWidget::InfiniteCanvasWidget(CanvasData* data, InfiniteCanvasConfig config, QWidget* parent)
    : QWidget(parent), data_(data), config_(std::move(config)), nowMs_(monotonicMs) {
    // Before the first accessible event: it makes and keeps the widget's interface.
    installCanvasBoardAccessibility();
    if (!config_.renderers) config_.renderers = &registerBuiltInCanvasRenderers();
    view_ = canvasViewFrom(config_.initialViewport ? *config_.initialViewport
                                                   : (data_ ? data_->viewport : CanvasViewport{}));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Whiteboard"), QString::fromUtf8("白板")));
    grabGesture(Qt::PinchGesture);
    attachments_.resetCache();
}

InfiniteCanvasWidget::~InfiniteCanvasWidget() {
    // An open sticky-note field goes first, while this is still whole: its lost focus would
    // otherwise call back into a widget being taken apart.
    decorations_.dropStickyEditor();
    releaseData();
}

void InfiniteCanvasWidget::setAttachmentHooks(std::function<QCoro::Task<std::optional<QString>>(QString)> store,
                                              std::function<QCoro::Task<std::optional<QByteArray>>(QString)> load,
                                              std::function<void(const QString&, const QString&)> open) {
    const bool loaderChanged = static_cast<bool>(load) != static_cast<bool>(config_.loadResourceBytes);
    config_.storeAttachment = std::move(store);
    config_.loadResourceBytes = std::move(load);
    config_.onOpenAttachment = std::move(open);
    // Cards painted before the host's loader came showed placeholders: they load now.
    if (loaderChanged) attachments_.resetCache();
    update();
}

void InfiniteCanvasWidget::releaseData() {
    releaseCanvasCardAccessibles(this);
    data_ = nullptr;
}

namespace {
// What the note list, date tree and tag tree put on a dragged note.
const QString kDraggedNoteMime = QStringLiteral("application/x-skerrow-note-id");

std::optional<QString> draggedNoteId(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(kDraggedNoteMime)) return std::nullopt;
    const QByteArray raw = mime->data(kDraggedNoteMime);
    // A note id is short; anything long or empty is not one of ours.
    if (raw.isEmpty() || raw.size() > 256) return std::nullopt;
    const QString id = QString::fromUtf8(raw).trimmed();
    if (id.isEmpty()) return std::nullopt;
    return id;
}
}  // namespace

bool InfiniteCanvasWidget::createNoteRefFromDrop(const QPointF& local, const QString& noteId) {
    if (!data_ || config_.readOnly || !config_.noteTitleOf) return false;
    const std::optional<QString> title = config_.noteTitleOf(noteId);
    if (!title) return false;
    commitTextEdit();
    BoardEditState state;
    state.lastResizeSize = lastNodeSize_;
    state.lastAppliedColor = lastNodeColor_;
    return selectNewNode(BoardNodeCreation::createNoteRefFromDrop(*data_, state, view_.toCanvas(local), noteId, *title));
}

void InfiniteCanvasWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!config_.readOnly && config_.noteTitleOf && draggedNoteId(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void InfiniteCanvasWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (!config_.readOnly && config_.noteTitleOf && draggedNoteId(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void InfiniteCanvasWidget::dropEvent(QDropEvent* event) {
    const std::optional<QString> id = draggedNoteId(event->mimeData());
    if (!id || !createNoteRefFromDrop(event->position(), *id)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    requestKeyboardFocus();
}

std::optional<QString> InfiniteCanvasWidget::cardAt(const QPointF& local) const {
    if (!data_) return std::nullopt;
    const int i = hitTestCanvasNode(data_->nodes, view_.toCanvas(local));
    if (i < 0) return std::nullopt;
    return data_->nodes[i].id;
}

void InfiniteCanvasWidget::editCard(const QString& id) {
    const CanvasNode* n = data_ ? data_->nodeById(id) : nullptr;
    if (!n || config_.readOnly || n->type != u"text") return;
    commitTextEdit();
    selectedNodeIds_ = {id};
    selectedEdgeIds_.clear();
    editingNodeId_ = id;
    rebuild();
}

void InfiniteCanvasWidget::openReferencedNote(const QString& id) {
    const CanvasNode* n = data_ ? data_->nodeById(id) : nullptr;
    if (n && n->type == u"note_ref" && n->targetNoteId && !n->targetNoteId->isEmpty() && config_.onLinkTap)
        config_.onLinkTap(*n->targetNoteId);
}

bool InfiniteCanvasWidget::event(QEvent* event) { return gestures_.gestureEvent(event) || QWidget::event(event); }

void InfiniteCanvasWidget::mousePressEvent(QMouseEvent* event) { gestures_.press(event); }

void InfiniteCanvasWidget::mouseMoveEvent(QMouseEvent* event) { gestures_.move(event); }

void InfiniteCanvasWidget::mouseReleaseEvent(QMouseEvent* event) { gestures_.release(event); }

void InfiniteCanvasWidget::wheelEvent(QWheelEvent* event) { gestures_.wheel(event); }

void InfiniteCanvasWidget::setData(CanvasData* data) {
    data_ = data;
    notifyCanvasCardsChanged(this);
    rebuild();
}

void InfiniteCanvasWidget::rebuild() {
    setCursor(currentCursor());
    update();
    syncTextEditor();
    overlays_.sync();
    decorations_.syncDecorationToolbar();
    emit revisionChanged(++revision_);
}

void InfiniteCanvasWidget::syncTextEditor() {
    if (syncingEditor_) return;
    syncingEditor_ = true;
    const CanvasNode* n = editingNodeId_ && data_ && !config_.readOnly ? data_->nodeById(*editingNodeId_) : nullptr;
    if (n && n->type != QLatin1String("text")) n = nullptr;
    if (textEditor_ && (!n || textEditor_->nodeId() != n->id)) {
        const bool hadFocus = textEditor_->hasFocus();
        textEditor_->hide();
        textEditor_->deleteLater();
        textEditor_ = nullptr;
        if (hadFocus) setFocus(Qt::OtherFocusReason);
    }
    if (!n && textDirty_) {
        // One change for the whole of the typing, reported once it ends.
        textDirty_ = false;
        notifyChanged();
    }
    if (n) {
        const QColor paper = paperColor();
        if (!textEditor_) {
            CanvasContext context;
            context.fontFamily = config_.fontFamily;
            context.fontSize = config_.fontSize * view_.zoom;
            context.paperColor = paper;
            const QPointer<InfiniteCanvasWidget> self(this);
            context.onTextChanged = [self](const QString& id, const QString& text) {
                if (!self || !self->data_) return;
                if (CanvasNode* node = self->data_->nodeById(id)) {
                    node->text = text;
                    self->textDirty_ = true;
                    self->update();
                }
            };
            // The text in the ink the card is drawn with: on the card's own fill, not the paper.
            const QColor fill = parseCanvasHex(n->color).value_or(paperCardBackground(paper));
            textEditor_ = new CanvasTextNodeEditor(n->id, n->text.value_or(QString()), context, textColorFor(fill), this);
            textEditor_->setAccessibleName(localizedOrEnglish(QStringLiteral("Card text"), QString::fromUtf8("卡片文字")));
            textEditor_->show();
            textEditor_->setEditing(true);
        } else {
            textEditor_->updateFromNode(n->text.value_or(QString()));
        }
        const double inset = 10 * view_.zoom;
        textEditor_->setGeometry(view_.toScreen(n->bounds()).adjusted(inset, inset, -inset, -inset).toAlignedRect());
    }
    syncingEditor_ = false;
}

void InfiniteCanvasWidget::commitTextEdit() {
    if (!editingNodeId_) return;
    editingNodeId_.reset();
    rebuild();
}

bool InfiniteCanvasWidget::selectNewNode(const std::optional<QString>& id) {
    if (!id) return false;
    selectedNodeIds_ = {*id};
    selectedEdgeIds_.clear();
    rebuild();
    notifyChanged();
    return true;
}

bool InfiniteCanvasWidget::createTextNodeAtCenter() {
    if (!data_ || config_.readOnly) return false;
    commitTextEdit();
    BoardEditState state;
    state.lastResizeSize = lastNodeSize_;
    state.lastAppliedColor = lastNodeColor_;
    const auto id = BoardNodeCreation::createTextNode(*data_, state, viewportCenterInCanvas());
    if (id) editingNodeId_ = *id;
    return selectNewNode(id);
}

bool InfiniteCanvasWidget::createGroupNodeAtCenter() {
    if (!data_ || config_.readOnly) return false;
    commitTextEdit();
    BoardEditState state;
    return selectNewNode(BoardNodeCreation::createGroupNode(*data_, state, viewportCenterInCanvas()));
}

void InfiniteCanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (textEditor_) syncTextEditor();
    overlays_.syncMinimap();
    // The block follows the note's view height: a board that shrank would clip a panel left
    // where it was, and one that grew would leave it off its corner.
    overlays_.queuePlacement();
}

void InfiniteCanvasWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    overlays_.queuePlacement();
}

bool InfiniteCanvasWidget::eventFilter(QObject* watched, QEvent* event) {
    // An ancestor moved or resized (the note scrolled, the window changed): the visible part of
    // the board moved, and the panels with it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched != this) overlays_.ancestorMoved();
    return QWidget::eventFilter(watched, event);
}

void InfiniteCanvasWidget::notifyChanged() {
    notifyCanvasCardsChanged(this);
    if (config_.onChanged && data_) config_.onChanged(*data_);
}

void InfiniteCanvasWidget::notifyViewportChanged() {
    if (!config_.onViewportChanged) return;
    CanvasViewport vp = data_ ? data_->viewport : CanvasViewport{};
    vp.x = view_.pan.x();
    vp.y = view_.pan.y();
    vp.zoom = view_.zoom;
    config_.onViewportChanged(vp);
}

QColor InfiniteCanvasWidget::paperColor() const {
    return config_.paperColorHex.trimmed().isEmpty() ? QColor(Qt::white)
                                                     : QVcolorWithFallback(config_.paperColorHex, Qt::white);
}

void InfiniteCanvasWidget::fitToView(double padding, double maxZoom, std::optional<QSizeF> viewSize) {
    if (!data_) return;
    // A size given from outside is a figure without the live chrome; the widget's own keeps clear of the rail.
    const double inset = viewSize ? 0.0 : double(overlays_.leftChromeWidth());
    const auto fit = fitCanvasView(data_->nodes, viewSize.value_or(QSizeF(size())), padding, maxZoom, inset);
    if (!fit) return;
    view_ = *fit;
    rebuild();
    notifyViewportChanged();
}

void InfiniteCanvasWidget::requestKeyboardFocus() {
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
}

void InfiniteCanvasWidget::clearSelection() {
    selectedNodeIds_.clear();
    selectedEdgeIds_.clear();
    selectedDecorationIds_.clear();
    editingNodeId_.reset();
    toolbarExpanded_ = false;
    rebuild();
}

void InfiniteCanvasWidget::deleteSelected() {
    if (data_ && selectedNodeIds_.isEmpty() && selectedEdgeIds_.isEmpty() && !selectedDecorationIds_.isEmpty()) {
        const QStringList ids = selectedDecorationIds_;
        for (const QString& id : ids) deleteBoardDecoration(*data_, id);
        selectedDecorationIds_.clear();
        finish({true, true});
        return;
    }
    if (!data_ || (selectedNodeIds_.isEmpty() && selectedEdgeIds_.isEmpty())) return;
    const QSet<QString> nodes(selectedNodeIds_.begin(), selectedNodeIds_.end());
    const QSet<QString> edges(selectedEdgeIds_.begin(), selectedEdgeIds_.end());
    data_->nodes.removeIf([&](const CanvasNode& n) { return nodes.contains(n.id); });
    data_->edges.removeIf([&](const CanvasEdge& e) {
        return edges.contains(e.id) || nodes.contains(e.fromNode) || nodes.contains(e.toNode);
    });
    // Groups forget deleted members so no dangling id is stored.
    for (CanvasNode& n : data_->nodes)
        if (n.children) n.children->removeIf([&](const QString& id) { return nodes.contains(id); });
    selectedNodeIds_.clear();
    selectedEdgeIds_.clear();
    toolbarExpanded_ = false;
    if (editingNodeId_ && nodes.contains(*editingNodeId_)) editingNodeId_.reset();
    rebuild();
    notifyChanged();
}

void InfiniteCanvasWidget::toggleSnapToGrid() {
    if (!data_) return;
    data_->viewport.snapToGrid = !data_->viewport.snapToGrid;
    rebuild();
    notifyChanged();
}

QPointF InfiniteCanvasWidget::viewportCenterInCanvas() const {
    return view_.toCanvas(QPointF(width() / 2.0, height() / 2.0));
}

// ---- keys

bool InfiniteCanvasWidget::handleKey(QKeyEvent* event, bool release) {
    CanvasKeyInput in;
    in.key = event->key();
    in.phase = release ? CanvasKeyPhase::up : event->isAutoRepeat() ? CanvasKeyPhase::repeat : CanvasKeyPhase::down;
    in.ctrl = event->modifiers() & Qt::ControlModifier;
    in.shift = event->modifiers() & Qt::ShiftModifier;
    CanvasKeyState s;
    s.readOnly = config_.readOnly;
    s.isPreview = config_.isPreview;
    s.editingNodeText = editingNodeId_.has_value();
    // A selected decoration goes with Delete as nodes do.
    s.hasSelectedNodes = !selectedNodeIds_.isEmpty() || !selectedDecorationIds_.isEmpty();
    s.hasSelectedEdges = !selectedEdgeIds_.isEmpty();
    s.hasUndo = static_cast<bool>(config_.onUndo);
    s.hasRedo = static_cast<bool>(config_.onRedo);
    s.clipboardHasNodes = clipboard_.hasNodes();
    const CanvasKeyResult r = decideCanvasKey(in, s);
    switch (r.action) {
        case CanvasKeyAction::spacePanOn:
        case CanvasKeyAction::spacePanOff: {
            const bool on = r.action == CanvasKeyAction::spacePanOn;
            if (gestures_.setSpacePanning(on)) rebuild();
            return false;
        }
        case CanvasKeyAction::deleteSelected:
            deleteSelected();
            return true;
        case CanvasKeyAction::undo:
            config_.onUndo();
            return true;
        case CanvasKeyAction::redo:
            config_.onRedo();
            return true;
        case CanvasKeyAction::endNodeEdit:
            editingNodeId_.reset();
            rebuild();
            return true;
        case CanvasKeyAction::clearSelection:
            clearSelection();
            return true;
        case CanvasKeyAction::exit:
            if (config_.onExit) config_.onExit();
            return true;
        case CanvasKeyAction::copy:
            copySelected();
            return true;
        case CanvasKeyAction::paste:
            pasteFromClipboard();
            return true;
        case CanvasKeyAction::cut:
            cutSelected();
            return true;
        case CanvasKeyAction::duplicate:
            duplicateSelected();
            return true;
        default:
            return r.handled;
    }
}

void InfiniteCanvasWidget::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) &&
        !config_.readOnly && !dialogOpen_) {
        showContextMenuFromKeyboard();
        event->accept();
        return;
    }
    // Enter on one selected file card opens it, as a double click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        !editingNodeId_ && selectedNodeIds_.size() == 1 && selectedDecorationIds_.isEmpty() && !dialogOpen_ &&
        openAttachmentCard(selectedNodeIds_.first())) {
        event->accept();
        return;
    }
    if (decorations_.decorationKey(event) || handleKey(event, false))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void InfiniteCanvasWidget::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;  // repeats arrive as a release and a press
    if (handleKey(event, true))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

void InfiniteCanvasWidget::focusOutEvent(QFocusEvent* event) {
    // A space bar released while another window had the keys never reaches the board.
    if (gestures_.setSpacePanning(false)) rebuild();
    QWidget::focusOutEvent(event);
}

// ---- paint

size_t InfiniteCanvasWidget::edgeLayerKey(const QColor& paper) const {
    // Everything the edge layer shows besides the pan: the edges, their end nodes' boxes and
    // shapes, the marks on edges and the colours. Waypoints and labels count through their text.
    size_t h = qHashMulti(0, paper.rgba(), data_->viewport.defaultEdgeStyle.value_or(QString()),
                          gestures_.hoveredEdgeId().value_or(QString()), gestures_.hoveredNodeId().value_or(QString()),
                          config_.fontFamily.value_or(QString()));
    for (const QString& id : selectedEdgeIds_) h = qHashMulti(h, id);
    for (const CanvasNode& n : data_->nodes)
        h = qHashMulti(h, n.id, n.x, n.y, n.width, n.height, n.shape.value_or(QString()), n.type, n.collapsed);
    for (const CanvasEdge& e : data_->edges) {
        h = qHashMulti(h, e.id, e.fromNode, e.toNode, e.fromSide.value_or(QString()), e.toSide.value_or(QString()),
                       e.label.value_or(QString()), e.color.value_or(QString()), e.arrowMode.value_or(QString()),
                       e.style.value_or(QString()), e.strokeWidth.value_or(-1), e.dashed.value_or(false));
        if (e.waypoints)
            for (const QPointF& p : *e.waypoints) h = qHashMulti(h, p.x(), p.y());
    }
    return h;
}

void InfiniteCanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor paper = paperColor();
    const QColor ink = QVgetHighContrastInkColor(paper);
    const QSizeF viewSize = size();
    painter.fillRect(rect(), paper);
    if (!data_) {
        overlays_.syncMinimap();
        return;
    }
    if (data_->viewport.snapToGrid && !config_.readOnly)
        CanvasGridPainter(view_.pan, view_.zoom, kCanvasGridSpacing, 1, withAlpha(ink, 0.15)).paint(painter, viewSize);

    // The edge layer is painted into a picture larger than the view and reused while the view
    // only pans within its margin: a pan frame copies it instead of tracing every curve again.
    const size_t edgeKey = edgeLayerKey(paper);
    const QPointF shift = view_.pan - edgeLayer_.pan;
    const bool reuse = !gestures_.edgeDragPreview() && !edgeLayer_.pixmap.isNull() && edgeLayer_.key == edgeKey &&
                       edgeLayer_.zoom == view_.zoom && edgeLayer_.view == size() &&
                       std::abs(shift.x()) <= edgeLayer_.margin.width() && std::abs(shift.y()) <= edgeLayer_.margin.height();
    if (!reuse) {
        CanvasEdgePainter::Inputs in;
        const QSizeF margin(viewSize.width() / 2, viewSize.height() / 2);
        const QSizeF layerSize(viewSize.width() + 2 * margin.width(), viewSize.height() + 2 * margin.height());
        const qreal dpr = devicePixelRatioF();
        QHash<QString, const CanvasNode*> byId;
        for (const CanvasNode& n : data_->nodes)
            if (!byId.contains(n.id)) byId.insert(n.id, &n);
        in.edges = std::make_shared<const QList<CanvasEdge>>(data_->edges);
        in.nodeLookup = [&byId](const QString& id) { return byId.value(id); };
        in.zoom = view_.zoom;
        in.edgeColor = QVgetSubtleInkColor(paper);
        in.backgroundColor = paper;
        in.selectedEdgeIds = std::make_shared<const QSet<QString>>(selectedEdgeIds_.begin(), selectedEdgeIds_.end());
        in.hoveredEdgeId = gestures_.hoveredEdgeId();
        in.hoveredNodeId = gestures_.hoveredNodeId();
        in.defaultEdgeStyle = data_->viewport.defaultEdgeStyle;
        in.fontFamily = config_.fontFamily;
        if (gestures_.edgeDragPreview()) {
            // A drag changes every frame: painted straight onto the view, never kept.
            in.pan = view_.pan;
            in.dragPreview = std::make_shared<const EdgeDragPreview>(*gestures_.edgeDragPreview());
            CanvasEdgePainter(std::move(in)).paint(painter, viewSize);
            edgeLayer_.pixmap = QPixmap();
        } else {
            in.pan = view_.pan + QPointF(margin.width(), margin.height());
            QPixmap layer((layerSize * dpr).toSize());
            layer.setDevicePixelRatio(dpr);
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            CanvasEdgePainter(std::move(in)).paint(lp, layerSize);
            lp.end();
            edgeLayer_ = {std::move(layer), view_.pan, view_.zoom, size(), margin, edgeKey};
        }
    }
    if (!edgeLayer_.pixmap.isNull())
        painter.drawPixmap(QPointF(view_.pan - edgeLayer_.pan) - QPointF(edgeLayer_.margin.width(), edgeLayer_.margin.height()),
                           edgeLayer_.pixmap);

    CanvasContext context;
    context.selectedIds = QSet<QString>(selectedNodeIds_.begin(), selectedNodeIds_.end());
    context.editingNodeId = editingNodeId_;
    context.hoveredNodeId = gestures_.hoveredNodeId();
    context.dropTargetId = gestures_.dropTargetGroup();
    context.fontFamily = config_.fontFamily;
    context.fontSize = cardFontSize();
    context.paperColor = paper;
    attachments_.resources().attach(context);
    const QRectF visible = visibleCanvasRect(view_, viewSize);
    QSet<QString> painted;
    for (int index : canvasPaintOrder(data_->nodes)) {
        const CanvasNode& n = data_->nodes[index];
        if (!nodeOverlaps(visible, n)) continue;
        painted.insert(n.id);
        // A card in view has its file read even when drawn too small to show its size.
        if (n.type == u"image" && n.resourceId && attachments_.resources().state(*n.resourceId) == CanvasResourceCache::State::absent)
            attachments_.resources().request(*n.resourceId);
        paintCard(painter, n, view_.toScreen(n.bounds()), context);
    }
    // Pictures of cards out of view (or gone) are not kept.
    for (auto it = cardPictures_.begin(); it != cardPictures_.end();)
        it = painted.contains(it.key()) ? std::next(it) : cardPictures_.erase(it);
    decorations_.paintDecorations(painter);
    paintMarks(painter);

    if (const auto marquee = gestures_.marquee()) {
        const QRectF r = QRectF(view_.toScreen(marquee->first), view_.toScreen(marquee->second)).normalized();
        painter.setPen(QPen(withAlpha(ink, 0.3), 1));
        painter.setBrush(withAlpha(ink, 0.06));
        painter.drawRect(r);
    }
    // The progress card of an AI run sits where the guide would.
    if (data_->nodes.isEmpty() && !config_.readOnly && ai_.runsPending() == 0) paintGuide(painter);
    overlays_.syncMinimap();
}

double InfiniteCanvasWidget::cardFontSize() const { return config_.fontSize * (config_.textFollowsZoom ? view_.zoom : 1.0); }

void InfiniteCanvasWidget::paintCard(QPainter& painter, const CanvasNode& n, const QRectF& screen,
                                     const CanvasContext& context) {
    const CanvasNodeRenderer& renderer = config_.renderers->get(n.type);
    // Pictures and files come in later from the vault: those cards are painted each time.
    constexpr double kMaxPictureArea = 1200.0 * 900.0;
    constexpr int kMargin = 24;  // room for the shadow and the selection ring
    const bool cacheable = n.type != QLatin1String("image") && n.type != QLatin1String("file") &&
                           n.type != QLatin1String("web_embed") && n.type != QLatin1String("webEmbed") &&
                           screen.width() * screen.height() <= kMaxPictureArea && screen.width() >= 1 && screen.height() >= 1;
    if (!cacheable) {
        painter.save();
        renderer.paint(painter, n, screen, context);
        painter.restore();
        return;
    }
    // The card as shown: a text cut at the cap keys its picture by what shows, not by the stored
    // text kept for writing back (a 50 MB card made every paint copy it several times and kept
    // one copy with each picture).
    CanvasNode shown = n;
    shown.cutText.reset();
    json::Object shape = shown.toJson();
    if (n.textIsCut()) shape["stored_length"] = qint64(n.cutText->storedLength);
    shape.erase("x");
    shape.erase("y");
    const QString key = json::write(json::Value(shape)) + QLatin1Char('|') + QString::number(view_.zoom, 'g', 12) +
                        QLatin1Char('|') + QString::number(context.isSelected(n.id)) + QString::number(context.isEditing(n.id)) +
                        QString::number(context.isHovered(n.id)) + QString::number(context.isDropTarget(n.id)) +
                        QLatin1Char('|') + context.paperColor.name(QColor::HexArgb) + QLatin1Char('|') +
                        context.fontFamily.value_or(QString()) + QLatin1Char('|') + QString::number(context.fontSize);
    const QPointF origin(std::floor(screen.left()), std::floor(screen.top()));
    const QPointF offset = screen.topLeft() - origin;
    CardPicture& picture = cardPictures_[n.id];
    const double dpr = devicePixelRatioF();
    if (picture.key != key || picture.pixmap.devicePixelRatio() != dpr) {
        const QSize size(int(std::ceil(screen.width() + 1)) + 2 * kMargin, int(std::ceil(screen.height() + 1)) + 2 * kMargin);
        QPixmap pm(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        renderer.paint(p, n, QRectF(QPointF(kMargin, kMargin) + offset, screen.size()), context);
        p.end();
        picture.key = key;
        picture.pixmap = std::move(pm);
    }
    painter.drawPixmap(origin - QPointF(kMargin, kMargin), picture.pixmap);
}

void InfiniteCanvasWidget::paintMarks(QPainter& painter) {
    if (config_.readOnly) return;
    const QColor paper = paperColor();
    const QColor accent = canvasAccentFor(paper);
    for (const QString& id : selectedNodeIds_) {
        const CanvasNode* n = data_->nodeById(id);
        if (!n) continue;
        for (ResizeCorner c :
             {ResizeCorner::topLeft, ResizeCorner::topRight, ResizeCorner::bottomLeft, ResizeCorner::bottomRight}) {
            const QPointF s = view_.toScreen(resizeCornerPoint(n->bounds(), c));
            const bool hot = gestures_.hoveredResizeCorner() == c;
            painter.setPen(QPen(hot ? accent : withAlpha(accent, 0.45), 1.5));
            painter.setBrush(hot ? accent : paper);
            painter.drawRoundedRect(QRectF(s - QPointF(5, 5), QSizeF(10, 10)), 3, 3);
        }
    }
    QStringList withPoints;
    if (gestures_.hoveredNodeId()) withPoints << *gestures_.hoveredNodeId();
    for (const QString& id : selectedNodeIds_)
        if (!withPoints.contains(id)) withPoints << id;
    for (const QString& id : withPoints) {
        const CanvasNode* n = data_->nodeById(id);
        if (!n) continue;
        for (const auto& [side, point] : allConnectionPoints(n->bounds(), n->shape)) {
            Q_UNUSED(side);
            const QPointF s = view_.toScreen(point);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(accent, 0.35));
            painter.drawEllipse(s, 6.5, 6.5);
            painter.setPen(QPen(withAlpha(paper, 0.95), 1.2));
            painter.setBrush(accent);
            painter.drawEllipse(s, 4.5, 4.5);
        }
    }
}

void InfiniteCanvasWidget::paintGuide(QPainter& painter) {
    const QColor paper = paperColor();
    const QColor ink = QVgetHighContrastInkColor(paper);
    const QString first =
        localizedOrEnglish(QStringLiteral("Double-click to add a card"), QString::fromUtf8("双击空白处创建卡片"));
    const QString second = localizedOrEnglish(QStringLiteral("Right-click for more"), QString::fromUtf8("右键查看更多选项"));
    QFont f1 = font();
    f1.setPixelSize(15);
    QFont f2 = font();
    f2.setPixelSize(13);
    const QFontMetricsF m1(f1), m2(f2);
    const double w = std::max(m1.horizontalAdvance(first), m2.horizontalAdvance(second)) + 64;
    const double h = m1.height() + 4 + m2.height() + 48;
    const QRectF box(QPointF((width() - w) / 2, (height() - h) / 2), QSizeF(w, h));
    painter.setPen(QPen(withAlpha(ink, 0.12), 1));
    painter.setBrush(withAlpha(paper, 0.85));
    painter.drawRoundedRect(box, 12, 12);
    painter.setFont(f1);
    painter.setPen(withAlpha(ink, 0.5));
    painter.drawText(QRectF(box.left(), box.top() + 24, w, m1.height()), Qt::AlignCenter, first);
    painter.setFont(f2);
    painter.setPen(withAlpha(ink, 0.35));
    painter.drawText(QRectF(box.left(), box.top() + 24 + m1.height() + 4, w, m2.height()), Qt::AlignCenter, second);
}

// ---- decorations (their gestures, toolbar and sticky-note field: InfiniteCanvasDecorations)

void InfiniteCanvasWidget::pickDecoration() { decorations_.pickDecoration(); }
QString InfiniteCanvasWidget::addCanvasDecoration(Decoration decoration) { return decorations_.addCanvasDecoration(std::move(decoration)); }
void InfiniteCanvasWidget::updateDecoration(const Decoration& decoration) { decorations_.updateDecoration(decoration); }
void InfiniteCanvasWidget::deleteDecoration(const QString& id) { decorations_.deleteDecoration(id); }
void InfiniteCanvasWidget::changeDecorationLayer(const QString& id, DecorationZOrderOp op) { decorations_.changeDecorationLayer(id, op); }
void InfiniteCanvasWidget::setDecorationColor(const QString& id, DecorationColorPurpose purpose, const QString& color) {
    decorations_.setDecorationColor(id, purpose, color);
}
void InfiniteCanvasWidget::setSelectedDecorations(const QStringList& ids) { decorations_.setSelectedDecorations(ids); }
QRectF InfiniteCanvasWidget::decorationScreenRect(const Decoration& decoration) const { return decorations_.decorationScreenRect(decoration); }
bool InfiniteCanvasWidget::showsDecorationHandles() const { return decorations_.showsDecorationHandles(); }
QList<QWidget*> InfiniteCanvasWidget::decorationHandles(const QString& id) const { return decorations_.decorationHandles(id); }
void InfiniteCanvasWidget::editStickyNote(const QString& id) { decorations_.editStickyNote(id); }
void InfiniteCanvasWidget::commitStickyNoteEdit() { decorations_.commitStickyNoteEdit(); }
void InfiniteCanvasWidget::cancelStickyNoteEdit() { decorations_.cancelStickyNoteEdit(); }

}  // namespace skerrow
