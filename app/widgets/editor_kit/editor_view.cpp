#include "widgets/editor_kit/editor_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::kit {

DocumentEditorView::DocumentEditorView(Editor& editor, QWidget* parent)
    : QAbstractScrollArea(parent),
      editor_(editor),
      layout_(std::make_unique<DocumentLayout>(editor.document(), StyleSheet::defaults())),
      caret_([this] { repaintCaret(); }),
      overlays_(this),
      scroller_([this] { return verticalScrollBar()->value(); }, [this](int y) { verticalScrollBar()->setValue(y); }) {
    keys_.actions = defaultKeyboardActions();
    EditorAccessible::installFactory();
    layout_->setTaskToggleHandler([this](const QString& id, bool completed) {
        editor_.execute(SetTaskCompletionRequest{id, completed});
    });
    docListener_ = document().addListener([this](const DocumentChangeLog& log) { onDocumentChanged(log); });
    selectionListener_ = composer().addListener([this](const SelectionChange& c) { onSelectionChanged(c); });
    interactionListener_ = composer().addInteractionListener([this](bool) {
        // The pointer may rest where it was before any move reached this view.
        const QPointF under = viewport()->mapFromGlobal(QCursor::pos());
        if (viewport()->rect().contains(under.toPoint()))
            updateHoverCursor(under);
        else if (lastHoverPoint_)
            updateHoverCursor(*lastHoverPoint_);
    });
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(ime_.hints());
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        placeHostedWidgets();
        overlays_.rebuild();
    });
    verticalScrollBar()->setSingleStep(24);
    setFrameShape(QFrame::NoFrame);
    layout_->setWidth(layoutWidth());
    updateScrollRange();
}

DocumentEditorView::~DocumentEditorView() {
    // Hidden while the layout lives: a viewport or hosted block deleted under the pointer sends
    // a leave event, and what watches the viewport may ask the layout about that point.
    viewport()->hide();
    document().removeListener(docListener_);
    composer().removeListener(selectionListener_);
    composer().removeInteractionListener(interactionListener_);
}

void DocumentEditorView::setDocumentStyleSheet(const StyleSheet& sheet) {
    layout_->setStyleSheet(sheet);
    updateScrollRange();
    viewport()->update();
}

void DocumentEditorView::setBuilders(BuilderList builders) {
    layout_->setBuilders(std::move(builders));
    updateScrollRange();
    viewport()->update();
}

void DocumentEditorView::refreshBlock(const QString& nodeId) {
    layout_->invalidateNode(nodeId);
    updateScrollRange();
    viewport()->update();
}

double DocumentEditorView::layoutWidth() const {
    if (frame_.sheet)
        return std::max(1.0, frame_.sheet->width() - frame_.sheetMargins.left() - frame_.sheetMargins.right());
    return viewport()->width();
}

double DocumentEditorView::contentWidth() const {
    return frame_.sheet ? frame_.sheet->width() : double(viewport()->width());
}

QPointF DocumentEditorView::documentOrigin() const {
    if (!frame_.sheet) return {};
    return {frame_.sheetMargins.left(), sheetGapAbove + frame_.sheetMargins.top()};
}

double DocumentEditorView::horizontalShift() const {
    const double scaled = contentWidth() * frame_.scale;
    const double room = viewport()->width();
    // Centred while the page fits; else it scrolls sideways.
    if (scaled <= room + 0.5) return (room - scaled) / 2.0;
    return -double(horizontalScrollBar()->value());
}

double DocumentEditorView::contentHeight() const {
    const double text = layout_->totalHeight();
    if (!frame_.sheet) return text;
    const double sheet = std::max(frame_.sheet->height(), text + frame_.sheetMargins.top() + frame_.sheetMargins.bottom());
    return sheetGapAbove + sheet + sheetGapBelow - documentOrigin().y();
}

double DocumentEditorView::visibleDocumentHeight() const { return viewport()->height() / frame_.scale; }

void DocumentEditorView::setPageFrame(const PageFrame& frame) {
    PageFrame next = frame;
    next.scale = std::isfinite(next.scale) && next.scale > 0.01 ? next.scale : 1.0;
    if (next == frame_) return;
    frame_ = next;
    layout_->setWidth(layoutWidth());
    updateScrollRange();
    placeHostedWidgets();
    overlays_.rebuild();
    viewport()->update();
    updateMicroFocus();
}

QPointF DocumentEditorView::viewportToDocument(const QPointF& p) const {
    const QPointF o = documentOrigin();
    return {(p.x() - horizontalShift()) / frame_.scale - o.x(), p.y() / frame_.scale + verticalScrollBar()->value() - o.y()};
}

QPointF DocumentEditorView::documentToViewport(const QPointF& p) const {
    const QPointF o = documentOrigin();
    return {(p.x() + o.x()) * frame_.scale + horizontalShift(),
            (p.y() + o.y() - verticalScrollBar()->value()) * frame_.scale};
}

QRectF DocumentEditorView::documentRectToViewport(const QRectF& r) const {
    return {documentToViewport(r.topLeft()), r.size() * frame_.scale};
}

QRectF DocumentEditorView::pageRectInViewport() const {
    if (!frame_.sheet) return documentRectToViewport(QRectF(0, verticalScrollBar()->value(), contentWidth(), visibleDocumentHeight()));
    const QMarginsF& m = frame_.sheetMargins;
    const double h = std::max(frame_.sheet->height(), layout_->totalHeight() + m.top() + m.bottom());
    return documentRectToViewport(QRectF(-m.left(), -m.top(), frame_.sheet->width(), h));
}

QRectF DocumentEditorView::caretRectInViewport() {
    const auto& sel = composer().selection();
    if (!sel) return {};
    QRectF r = layout_->caretRect(sel->extent);
    if (const auto composing = composition_.caretRect(sel->extent.nodeId)) r = *composing;
    return documentRectToViewport(r);
}

void DocumentEditorView::scrollToPosition(const DocumentPosition& position, ScrollMode mode) {
    const QRectF r = layout_->caretRect(position);
    if (r.isNull()) return;
    updateScrollRange();
    // Visible is judged where the view is heading, so that a running animation is not undone.
    const double top = scrollTarget();
    const double h = visibleDocumentHeight();
    const double margin = std::min(40.0, h / 4);
    const bool up = r.top() < top + margin;
    if (!up && r.bottom() <= top + h - margin) return;
    scrollWith(
        [this, position, margin, h, up] {
            const QRectF now = layout_->caretRect(position);
            if (now.isNull()) return std::nan("");  // the block went away: stop where we are
            return up ? now.top() - margin : now.bottom() - h + margin;
        },
        mode);
}

void DocumentEditorView::scrollToNode(const QString& nodeId, ScrollMode mode) {
    if (layout_->blockRect(nodeId).isNull()) return;
    updateScrollRange();
    scrollWith(
        [this, nodeId] {
            const QRectF r = layout_->blockRect(nodeId);
            return r.isNull() ? std::nan("") : r.top();
        },
        mode);
}

void DocumentEditorView::scrollToY(double y, ScrollMode mode, qint64 durationMs) {
    updateScrollRange();
    scrollWith([y] { return y; }, mode, durationMs);
}

void DocumentEditorView::scrollToTarget(std::function<double()> target, ScrollMode mode, qint64 durationMs) {
    updateScrollRange();
    scrollWith(std::move(target), mode, durationMs);
}

void DocumentEditorView::scrollBy(double dy, ScrollMode mode) { scrollToY(scrollTarget() + dy, mode); }

double DocumentEditorView::scrollTarget() const {
    return scroller_.target().value_or(double(verticalScrollBar()->value()));
}

void DocumentEditorView::setSmoothScrolling(bool on) {
    smoothScrolling_ = on;
    if (!on && scroller_.isActive()) {
        const double y = scrollTarget();
        scroller_.stop();
        verticalScrollBar()->setValue(int(std::lround(y)));
    }
}

void DocumentEditorView::scrollWith(std::function<double()> target, ScrollMode mode, qint64 durationMs) {
    // The range's ends bound every target, asked afresh as the range grows with layout.
    auto bounded = [this, target = std::move(target)] {
        const double y = target();
        return std::isnan(y) ? y : std::clamp(y, 0.0, double(verticalScrollBar()->maximum()));
    };
    if (mode == ScrollMode::jump || !smoothScrolling_) {
        scroller_.stop();
        if (const double y = bounded(); !std::isnan(y)) verticalScrollBar()->setValue(int(std::lround(y)));
        return;
    }
    scroller_.animateTo(std::move(bounded), int(visibleDocumentHeight()), durationMs);
}

void DocumentEditorView::setSelection(const std::optional<DocumentSelection>& selection, SelectionChangeType type) {
    editor_.execute(ChangeSelectionRequest{selection, type, SelectionChangeReason::userInteraction}, HistoryMode::skip);
    editor_.history().breakTyping();
    if (selection) scrollToPosition(selection->extent);
}

void DocumentEditorView::moveCaretTo(const DocumentPosition& position, bool extend) {
    const auto& sel = composer().selection();
    if (extend && sel)
        setSelection(DocumentSelection{sel->base, position}, SelectionChangeType::expandSelection);
    else
        setSelection(DocumentSelection::collapsed(position), SelectionChangeType::placeCaret);
    updateCaretStylesFromDocument();
}

void DocumentEditorView::updateCaretStylesFromDocument() {
    if (caretStylesRule) {
        caretStylesRule();
        return;
    }
    const auto& sel = composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) {
        composer().clearCaretStyles();
        return;
    }
    const NodePtr n = document().nodeById(sel->extent.nodeId);
    const int offset = sel->extent.offset();
    AttributionSet styles;
    if (n && n->text() && offset > 0) {
        for (const auto& a : n->text()->attributionsAt(offset - 1))
            if (a.extendsWhenTyping()) styles.add(a);
    }
    composer().setCaretStyles(styles);
}

AttributedText DocumentEditorView::withCaretStyles(const QString& text) {
    AttributedText t(text);
    for (const auto& a : composer().caretStyles()) t.addAttribution(a, 0, t.length() - 1);
    return t;
}

void DocumentEditorView::typeText(const QString& text) {
    const auto& sel = composer().selection();
    if (!sel || text.isEmpty()) return;
    if (sel->isCollapsed())
        editor_.execute(InsertTextRequest{sel->extent, text}, HistoryMode::typing);
    else
        editor_.execute(ReplaceSelectionRequest{*sel, withCaretStyles(text)});
    if (const auto& now = composer().selection()) scrollToPosition(now->extent);
}

void DocumentEditorView::copySelection() {
    const auto& sel = composer().selection();
    if (!sel || sel->isCollapsed()) return;
    if (copyHandler && copyHandler()) return;
    const ClipboardContent c = selectionToClipboard(document(), *sel);
    QGuiApplication::clipboard()->setMimeData(ClipboardWriter::write(c).release());
}

void DocumentEditorView::cutSelection() {
    const auto& sel = composer().selection();
    if (!sel || sel->isCollapsed()) return;
    if (cutHandler && cutHandler()) return;
    copySelection();
    editor_.execute(DeleteContentRequest{*sel});
}

void DocumentEditorView::paste() {
    const auto& sel = composer().selection();
    if (!sel) return;
    const ClipboardContent content = ClipboardReader::read(QGuiApplication::clipboard()->mimeData());
    if (content.isEmpty()) return;
    if (pasteHandler && pasteHandler(content)) return;
    if (!content.fragment.empty()) {
        pasteFragment(content.fragment);
        return;
    }
    QString text = content.plainText;
    if (text.isEmpty()) text = ClipboardReader::htmlToPlainText(content.html);
    if (text.isEmpty()) return;
    pasteText(text);
}

void DocumentEditorView::pasteText(const QString& text) {
    // Lines become blocks of the caret block's kind; see plainTextFragment and InsertFragmentRequest.
    replaceSelectionWith([&](const NodePtr& at) { return plainTextFragment(text, at); });
}

void DocumentEditorView::pasteFragment(const std::vector<NodePtr>& nodes) {
    replaceSelectionWith([&](const NodePtr&) { return nodes; });
}

void DocumentEditorView::replaceSelectionWith(const std::function<std::vector<NodePtr>(const NodePtr&)>& make) {
    const auto sel = composer().selection() ? document().clamp(*composer().selection()) : std::nullopt;
    if (!sel) return;
    editor_.runAsOneChange([&] {
        if (!sel->isCollapsed()) editor_.execute(DeleteContentRequest{*sel});
        const auto caret = composer().selection();
        if (!caret) return;
        std::vector<NodePtr> nodes = make(document().nodeById(caret->extent.nodeId));
        if (!nodes.empty()) editor_.execute(InsertFragmentRequest{caret->extent, std::move(nodes), false});
    });
    if (const auto& now = composer().selection()) scrollToPosition(now->extent);
}

void DocumentEditorView::setImeConfiguration(const ImeConfiguration& configuration) {
    if (configuration == ime_) return;
    ime_ = configuration;
    setInputMethodHints(ime_.hints());  // tells a focused editor's input method of the hints
    if (hasFocus())
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->update(Qt::ImHints | Qt::ImEnterKeyType | Qt::ImPlatformData);
}

void DocumentEditorView::afterLayout(std::function<void()> callback) {
    afterLayout_.push_back(std::move(callback));
    // Any paint runs the callbacks: one pixel asks for it without repainting the page
    // (a whole-page repaint on every keystroke cost more than the edit itself).
    viewport()->update(QRect(0, 0, 1, 1));
}

// ---- model notifications ----

void DocumentEditorView::onDocumentChanged(const DocumentChangeLog& log) {
    const int before = layout_->blockCount();
    bool movedBlocks = false;
    if (log.changesStructure() || log.changes.size() > 64) {
        layout_->sync(log);
        viewport()->update();
    } else {
        // Only the replaced blocks repaint, unless one of them changed height.
        QRectF dirty;
        std::vector<std::pair<QString, double>> heights;
        for (const auto& c : log.changes) {
            const int i = layout_->indexOf(c.nodeId);
            if (i < 0 || !layout_->isBuilt(i)) continue;  // never painted: nothing on screen to clear
            const QRectF r = layout_->blockRect(i);
            heights.emplace_back(c.nodeId, r.height());
            dirty |= QRectF(0, r.top(), layoutWidth(), r.height());
        }
        layout_->sync(log);
        bool moved = false;
        for (const auto& [id, h] : heights) {
            const QRectF r = layout_->blockRect(id);
            moved = moved || r.height() != h;
            dirty |= QRectF(0, r.top(), layoutWidth(), r.height());
        }
        if (moved) dirty.setBottom(verticalScrollBar()->value() + visibleDocumentHeight());
        movedBlocks = moved;
        QRectF v = documentRectToViewport(dirty);
        v.setLeft(0);
        v.setRight(viewport()->width());
        viewport()->update(v.toAlignedRect().adjusted(0, -1, 0, 1));
    }
    updateScrollRange();
    // Hosted widgets follow their blocks, also when a block above them changed its height.
    if (before != layout_->blockCount() || log.changesStructure() || movedBlocks) placeHostedWidgets();
    composition_.documentChanged(log);
    if (accessibleText_) {
        // A screen reader that read the text hears what changed in it.
        const QString before = accessibleText_->text();
        accessibleText_.reset();
        if (QAccessible::isActive()) announceTextChange(this, accessibleTextChange(before, accessibleText().text()));
    }
    // The input method's surrounding text follows edits the selection did not see.
    if (const auto& sel = composer().selection(); sel && log.touches(sel->extent.nodeId)) updateMicroFocus();
    caret_.restart();
}

void DocumentEditorView::onSelectionChanged(const SelectionChange& change) {
    composition_.selectionChanged(change);
    // A range selection or one that was a range repaints; a caret move repaints two carets.
    if (!change.selection || !change.selection->isCollapsed() || !lastCaretRect_.isValid())
        viewport()->update();
    repaintCaret();
    updateCaretSuppression();
    caret_.restart();
    updateMicroFocus();
    if (QAccessible::isActive() && change.selection) {
        const AccessibleText& text = accessibleText();
        const int caret = text.offsetOf(change.selection->extent);
        if (caret >= 0) {
            QAccessibleTextCursorEvent moved(this, caret);
            QAccessible::updateAccessibility(&moved);
            const int base = text.offsetOf(change.selection->base);
            if (base >= 0) {
                QAccessibleTextSelectionEvent selected(this, std::min(base, caret), std::max(base, caret));
                selected.setCursorPosition(caret);
                QAccessible::updateAccessibility(&selected);
            }
        }
    }
}

const AccessibleText& DocumentEditorView::accessibleText() {
    if (!accessibleText_) accessibleText_ = std::make_unique<AccessibleText>(document());
    return *accessibleText_;
}

void DocumentEditorView::updateCaretSuppression() {
    const auto& sel = composer().selection();
    caret_.setSuppressed(!hasFocus() || !sel || !sel->isCollapsed());
}

void DocumentEditorView::repaintCaret() {
    if (lastCaretRect_.isValid()) viewport()->update(lastCaretRect_.toAlignedRect().adjusted(-2, -2, 2, 2));
    const QRectF now = caretRectInViewport();
    if (now.isValid()) viewport()->update(now.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void DocumentEditorView::updateScrollRange() {
    const double h = visibleDocumentHeight();
    const double total = contentHeight() + h / 3.0;
    verticalScrollBar()->setPageStep(int(h));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total - h))));
    const int room = viewport()->width();
    horizontalScrollBar()->setPageStep(room);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth() * frame_.scale - room - 0.5))));
}

void DocumentEditorView::placeHostedWidgets() {
    std::vector<QPointer<QWidget>> now;
    for (const auto& [w, rect] : layout_->hostedWidgets()) {
        if (w->parentWidget() != viewport()) w->setParent(viewport());
        w->setGeometry(documentRectToViewport(rect).toAlignedRect());
        if (!w->isVisible()) w->show();
        now.emplace_back(w);
    }
    // A widget whose block is gone or rebuilt without it must not linger on screen.
    for (const auto& old : placed_)
        if (old && std::find(now.begin(), now.end(), old) == now.end()) old->hide();
    placed_ = std::move(now);
}

// ---- painting ----

void DocumentEditorView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Clipped to what needs painting, so that a long block draws only the lines that meet it.
    painter.setClipRegion(event->region());
    const int scroll = verticalScrollBar()->value();
    const int built = layout_->builtCount();
    // Each dirty rectangle on its own, so an edited block and a far-off pixel do not repaint
    // everything between them; the rectangles never overlap, so nothing is drawn twice.
    const double s = frame_.scale;
    const QPointF origin = documentOrigin();
    const double shift = horizontalShift();
    for (const QRect& r : event->region()) {
        painter.setClipRect(r);
        painter.fillRect(r, palette().color(QPalette::Base));
        if (frame_.sheet) {
            // The sheet: the paper with a hairline border and two soft shadows under it.
            const QRectF sheet = pageRectInViewport();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (const auto& [blur, dy, alpha] : {std::tuple{6.0, 2.0, 10}, std::tuple{12.0, 0.0, 15}}) {
                for (int i = 1; i <= 3; ++i) {
                    painter.setBrush(QColor(0, 0, 0, alpha / i));
                    const double grow = blur * i / 6.0;
                    painter.drawRoundedRect(sheet.translated(0, dy).adjusted(-grow, -grow, grow, grow), 4 + grow, 4 + grow);
                }
            }
            // The sheet is the paper: the view's window colour (its base may be transparent, the
            // paper painted behind it).
            painter.setBrush(palette().color(QPalette::Window));
            painter.setPen(QPen(frame_.sheetBorder, 1));
            painter.drawRoundedRect(sheet, 4, 4);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        painter.translate(shift, 0);
        painter.scale(s, s);
        painter.translate(origin.x(), origin.y() - scroll);
        const QRectF docRect(viewportToDocument(r.topLeft()), QSizeF(r.size()) / s);
        layout_->paint(painter, docRect, composer().selection());
        painter.resetTransform();
    }
    painter.setClipRegion(event->region());

    const auto& sel = composer().selection();
    lastCaretRect_ = {};
    if (sel && sel->isCollapsed()) {
        const QRectF caret = caretRectInViewport();
        lastCaretRect_ = caret;
        const double opacity = caret_.opacity();
        if (opacity > 0.0 && caret.intersects(event->rect())) {
            QColor c = caret_.color;
            if (const NodePtr n = document().nodeById(sel->extent.nodeId))
                c = layout_->styleSheet().resolve(document(), *n).caretColor;
            c.setAlphaF(float(opacity));
            painter.fillRect(QRectF(caret.left(), caret.top(), CaretLayer::width, caret.height()), c);
        }
    }
    if (const auto& dropCaret = dragDrop_.dropCaret()) {
        const QRectF r = layout_->caretRect(*dropCaret);
        if (!r.isNull()) {
            const QRectF v = documentRectToViewport(r);
            painter.fillRect(QRectF(v.left(), v.top(), CaretLayer::width, v.height()), caret_.color);
        }
    }
    if (built != layout_->builtCount()) {
        // Blocks built while painting may host widgets: place them once painting is over. The
        // blocks in sight are built again first: one dropped since (new builders, a new header
        // style) would otherwise count as gone, and its widget would stay hidden.
        QTimer::singleShot(0, this, [this] {
            layout_->ensureLaidOut(viewportToDocument(QPointF(0, 0)).y(),
                                   viewportToDocument(QPointF(0, viewport()->height())).y());
            placeHostedWidgets();
            updateScrollRange();
        });
    }
    if (!afterLayout_.empty()) {
        auto callbacks = std::move(afterLayout_);
        afterLayout_.clear();
        QTimer::singleShot(0, this, [callbacks = std::move(callbacks)] {
            for (const auto& cb : callbacks) cb();
        });
    }
}

void DocumentEditorView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layout_->setWidth(layoutWidth());
    updateScrollRange();
    // A new width drops every block's component: the blocks in sight are built again now, so
    // that their hosted widgets stay shown (a hidden one would lose the keyboard focus).
    const double top = viewportToDocument(QPointF(0, 0)).y();
    layout_->ensureLaidOut(top, viewportToDocument(QPointF(0, viewport()->height())).y());
    placeHostedWidgets();
    overlays_.rebuild();
}

void DocumentEditorView::scrollContentsBy(int, int) {
    viewport()->update();
    placeHostedWidgets();
    overlays_.rebuild();
    updateMicroFocus();
}

// ---- mouse ----

void DocumentEditorView::mousePressEvent(QMouseEvent* event) {
    // A click keeps the composing text, as typed text, before the caret goes anywhere.
    composition_.commit();
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPointF docPoint = viewportToDocument(event->position());
    const auto hit = layout_->positionAt(docPoint);
    if (!hit) return;
    const bool triple = lastDoubleClick_.isValid() &&
                        lastDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                        (event->position() - lastDoubleClickPos_).manhattanLength() < 6;
    lastDoubleClick_.invalidate();
    if (triple) {
        selectBlockAt(*hit);
        dragUnit_ = DragUnit::block;
        dragAnchor_ = composer().selection();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier && composer().selection()) {
        moveCaretTo(*hit, true);
        dragUnit_ = DragUnit::character;
        dragAnchor_ = DocumentSelection::collapsed(composer().selection()->base);
        return;
    }
    const int i = layout_->indexOf(hit->nodeId);
    if (BlockComponent* c = layout_->component(i)) {
        const QRectF block = layout_->blockRect(i);
        if (c->handlePress(docPoint - block.topLeft())) return;
    }
    // Interaction mode (or Ctrl on a click whose key press went elsewhere) opens links.
    if (composer().isInInteractionMode() || (event->modifiers() & Qt::ControlModifier)) {
        const auto link = layout_->attributionAt(docPoint, [](const Attribution& a) {
            return a.kind() == AttributionKind::link || a.kind() == AttributionKind::wikiLink;
        });
        if (link) {
            emit linkActivated(*link);
            return;
        }
    }
    if (event->modifiers() == Qt::NoModifier) {
        // A press on the selected text may start dragging it; the caret waits for the release.
        const auto sel = composer().selection() ? document().clamp(*composer().selection()) : std::nullopt;
        if (sel && !sel->isCollapsed()) {
            for (const QRectF& r : layout_->selectionRects(*sel)) {
                if (!r.contains(docPoint)) continue;
                pressOnSelection_ = event->position();
                dragUnit_ = DragUnit::none;
                return;
            }
        }
    }
    clearPreferredX();
    moveCaretTo(*hit, false);
    dragUnit_ = DragUnit::character;
    dragAnchor_ = composer().selection();
}

void DocumentEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        updateHoverCursor(event->position());
        return;
    }
    if (pressOnSelection_ && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - *pressOnSelection_).manhattanLength() >= QApplication::startDragDistance()) {
            pressOnSelection_.reset();
            dragDrop_.startDrag();
        }
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || dragUnit_ == DragUnit::none || !dragAnchor_) return;
    lastDragPoint_ = event->position();
    const bool outside = lastDragPoint_.y() < 0 || lastDragPoint_.y() > viewport()->height();
    if (outside && !autoScroll_.isActive())
        autoScroll_.startPeriodic(30, [this] { autoScrollStep(); });
    else if (!outside)
        autoScroll_.stop();
    extendDragTo(lastDragPoint_);
}

void DocumentEditorView::updateHoverCursor(const QPointF& viewportPoint) {
    lastHoverPoint_ = viewportPoint;
    const QPointF docPoint = viewportToDocument(viewportPoint);
    const auto link = layout_->attributionAt(docPoint, [](const Attribution& a) {
        return a.kind() == AttributionKind::link || a.kind() == AttributionKind::wikiLink;
    });
    std::optional<Qt::CursorShape> shape;
    if (cursorDelegate) {
        if (const auto at = layout_->positionAt(docPoint)) shape = cursorDelegate(*at, link);
    }
    // A link is clickable only in interaction mode (Ctrl held): only then does it show a hand.
    const bool clickable = link && composer().isInInteractionMode();
    viewport()->setCursor(shape.value_or(clickable ? Qt::PointingHandCursor : Qt::IBeamCursor));
}

void DocumentEditorView::autoScrollStep() {
    if (dragUnit_ == DragUnit::none) {
        autoScroll_.stop();
        return;
    }
    // Faster the further the mouse is from the edge.
    const double y = lastDragPoint_.y();
    const double distance = y < 0 ? y : y - viewport()->height();
    if (distance == 0) return;
    const int step = int(std::clamp(distance / 2, -120.0, 120.0));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (step == 0 ? (distance < 0 ? -1 : 1) : step));
    extendDragTo(lastDragPoint_);
}

void DocumentEditorView::extendDragTo(const QPointF& viewportPoint) {
    if (!dragAnchor_) return;
    // The document may have changed under the drag: an anchor in a deleted block ends it.
    dragAnchor_ = document().clamp(*dragAnchor_);
    if (!dragAnchor_) {
        dragUnit_ = DragUnit::none;
        return;
    }
    QPointF p = viewportPoint;
    p.setY(std::clamp(p.y(), 0.0, double(viewport()->height())));
    const auto hit = layout_->positionAt(viewportToDocument(p));
    if (!hit) return;
    const SelectionRange anchor = document().ordered(*dragAnchor_);
    const bool backwards = document().compare(*hit, anchor.start) < 0;
    DocumentPosition extent = *hit;
    if (dragUnit_ == DragUnit::word || dragUnit_ == DragUnit::block) {
        // Whole words or blocks: the extent snaps outwards.
        const DocumentSelection saved = *dragAnchor_;
        if (dragUnit_ == DragUnit::word) selectWordAt(*hit); else selectBlockAt(*hit);
        const SelectionRange unit = document().ordered(*composer().selection());
        extent = backwards ? unit.start : unit.end;
        dragAnchor_ = saved;
    }
    const DocumentPosition base = backwards ? anchor.end : anchor.start;
    editor_.execute(ChangeSelectionRequest{DocumentSelection{base, extent}, SelectionChangeType::expandSelection},
                    HistoryMode::skip);
}

void DocumentEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    if (pressOnSelection_) {
        // Pressed on the selection and let go without dragging: an ordinary click.
        const QPointF at = *pressOnSelection_;
        pressOnSelection_.reset();
        if (const auto hit = layout_->positionAt(viewportToDocument(at))) {
            clearPreferredX();
            moveCaretTo(*hit, false);
        }
    }
    dragUnit_ = DragUnit::none;
    autoScroll_.stop();
    event->accept();
}

void DocumentEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    composition_.commit();
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const QPointF docPoint = viewportToDocument(event->position());
    const auto hit = layout_->positionAt(docPoint);
    if (!hit) return;
    const int i = layout_->indexOf(hit->nodeId);
    if (BlockComponent* c = layout_->component(i); c && c->handleDoublePress(docPoint - layout_->blockRect(i).topLeft())) return;
    selectWordAt(*hit);
    dragUnit_ = DragUnit::word;
    dragAnchor_ = composer().selection();
    lastDoubleClick_.start();
    lastDoubleClickPos_ = event->position();
}

void DocumentEditorView::selectWordAt(const DocumentPosition& p) {
    const NodePtr n = document().nodeById(p.nodeId);
    if (!n) return;
    const AttributedText* t = n->text();
    if (!t || t->isEmpty()) {
        selectBlockAt(p);
        return;
    }
    const int offset = std::clamp(p.offset(), 0, t->length());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, t->text());
    finder.setPosition(offset);
    int start = offset, end = offset;
    if (!finder.isAtBoundary() || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        end = int(finder.toNextBoundary());
        finder.setPosition(offset);
        start = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
    } else {
        start = int(finder.toPreviousBoundary());
    }
    start = std::clamp(start, 0, t->length());
    end = std::clamp(end < 0 ? t->length() : end, start, t->length());
    editor_.execute(ChangeSelectionRequest{DocumentSelection{DocumentPosition::text(n->id(), start),
                                                             DocumentPosition::text(n->id(), end)},
                                           SelectionChangeType::expandSelection},
                    HistoryMode::skip);
}

void DocumentEditorView::selectBlockAt(const DocumentPosition& p) {
    const NodePtr n = document().nodeById(p.nodeId);
    if (!n) return;
    editor_.execute(ChangeSelectionRequest{DocumentSelection{document().beginningOf(n), document().endOf(n)},
                                           SelectionChangeType::expandSelection},
                    HistoryMode::skip);
}

// ---- keyboard and input method ----

void DocumentEditorView::wheelEvent(QWheelEvent* event) {
    // Shift + wheel scrolls a page wider than the view sideways.
    QScrollBar* h = horizontalScrollBar();
    if ((event->modifiers() & Qt::ShiftModifier) && h->maximum() > 0) {
        const int dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y();
        h->setValue(h->value() - dy);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool DocumentEditorView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Tab belongs to the editor first (indent), not to focus changes.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            if (ke->isAccepted()) return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

namespace {

// Which side's modifier a key event came from, by the X11 key code where there is one.
int sidedKey(const QKeyEvent& e) {
    const quint32 code = e.nativeScanCode();
    if (e.key() == Qt::Key_Control) return code == 105 ? DocumentEditorView::keyRightControl : DocumentEditorView::keyLeftControl;
    if (e.key() == Qt::Key_Meta || e.key() == Qt::Key_Super_L || e.key() == Qt::Key_Super_R) {
        if (e.key() == Qt::Key_Super_R || code == 134) return DocumentEditorView::keyRightMeta;
        return DocumentEditorView::keyLeftMeta;
    }
    return e.key();
}

}  // namespace

void DocumentEditorView::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) keysHeld_.remove(sidedKey(*event));
    KeyResult result = KeyResult::continueChain;
    try {
        result = keys_.handle(*this, *event);
    } catch (const AppError& e) {
        log::error(QStringLiteral("EditorKit"), QStringLiteral("key action refused: ") + e.message());
    }
    if (result == KeyResult::halt) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void DocumentEditorView::keyPressEvent(QKeyEvent* event) {
    keysHeld_.insert(sidedKey(*event));
    if (keyHandler && hasFocus() && keyHandler(*event)) {
        event->accept();
        return;
    }
    KeyResult result = KeyResult::continueChain;
    try {
        result = keys_.handle(*this, *event);
    } catch (const AppError& e) {
        // A refused edit leaves the document as it was; the key counts as handled.
        log::error(QStringLiteral("EditorKit"), QStringLiteral("key action refused: ") + e.message());
        result = KeyResult::halt;
    }
    event->setAccepted(result == KeyResult::halt);
}

void DocumentEditorView::inputMethodEvent(QInputMethodEvent* event) { composition_.handleEvent(*event); }

QVariant DocumentEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    auto* self = const_cast<DocumentEditorView*>(this);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImReadOnly: return false;
    case Qt::ImHints: return int(ime_.hints());
    case Qt::ImEnterKeyType: return int(ime_.enterKeyType());
    case Qt::ImPlatformData: return ime_.platformData();
    case Qt::ImCursorRectangle: {
        const QRectF r = self->caretRectInViewport();
        return QRectF(viewport()->mapTo(this, r.topLeft().toPoint()), r.size());
    }
    case Qt::ImInputItemClipRectangle: return QRectF(viewport()->geometry());
    case Qt::ImFont: return font();
    default: break;
    }
    const auto sel = self->composer().selection() ? self->document().clamp(*self->composer().selection()) : std::nullopt;
    if (!sel) return QAbstractScrollArea::inputMethodQuery(query);
    const NodePtr n = self->document().nodeById(sel->extent.nodeId);
    const AttributedText* t = n ? n->text() : nullptr;
    // The text around the caret in its block, the composing text left out; positions
    // are relative to the window handed out.
    const QString text = t ? t->text() : QString();
    const int caret = sel->extent.isText() ? sel->extent.offset() : 0;
    const int anchor = sel->withinOneNode() && sel->base.isText() ? sel->base.offset() : caret;
    auto snap = [&](int i) {  // never split a surrogate pair
        i = std::clamp(i, 0, int(text.size()));
        if (i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) --i;
        return i;
    };
    const int from = snap(std::min(caret, anchor) - surroundingTextReach);
    const int to = snap(std::max(caret, anchor) + surroundingTextReach);
    switch (query) {
    case Qt::ImSurroundingText: return text.mid(from, to - from);
    case Qt::ImCursorPosition: return caret - from;
    case Qt::ImAnchorPosition: return anchor - from;
    case Qt::ImAbsolutePosition: return caret;
    case Qt::ImTextBeforeCursor: return text.mid(from, caret - from);
    case Qt::ImTextAfterCursor: return text.mid(caret, to - caret);
    case Qt::ImCurrentSelection:
        if (t && sel->withinOneNode() && sel->base.isText() && sel->extent.isText())
            return t->textInRange(std::min(anchor, caret), std::max(anchor, caret));
        return QString();
    case Qt::ImMaximumTextLength: return QVariant();  // no limit
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void DocumentEditorView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!composer().selection()) {
        if (auto begin = layout_->documentBeginning()) setSelection(DocumentSelection::collapsed(*begin));
    }
    updateCaretSuppression();
}

void DocumentEditorView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Focus moved on inside the window mid-composition: keep what the user sees, as text.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) composition_.commit();
    // Releases are not seen once focus has gone.
    if (composer().isInInteractionMode()) editor_.execute(ChangeInteractionModeRequest{false}, HistoryMode::skip);
    keysHeld_.clear();
    autoScroll_.stop();
    dragDrop_.stop();
    updateCaretSuppression();
}

// ---- drag and drop ----

void DocumentEditorView::dragEnterEvent(QDragEnterEvent* event) { dragDrop_.dragEnter(*event); }
void DocumentEditorView::dragMoveEvent(QDragMoveEvent* event) { dragDrop_.dragMove(*event); }
void DocumentEditorView::dragLeaveEvent(QDragLeaveEvent* event) { dragDrop_.dragLeave(*event); }
void DocumentEditorView::dropEvent(QDropEvent* event) { dragDrop_.drop(*event); }

}  // namespace skerrow::kit
