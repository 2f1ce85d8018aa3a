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
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::kit {

namespace {

AttributedText styledText(const QString& text, const AttributionSet& styles) {
    AttributedText t(text);
    for (const auto& a : styles) t.addAttribution(a, 0, t.length() - 1);
    return t;
}

}  // namespace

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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    setFrameShape(QFrame::NoFrame);
    layout_->setWidth(viewport()->width());
    updateScrollRange();
}

DocumentEditorView::~DocumentEditorView() {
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

QPointF DocumentEditorView::viewportToDocument(const QPointF& p) const {
    return p + QPointF(0, verticalScrollBar()->value());
}

QPointF DocumentEditorView::documentToViewport(const QPointF& p) const {
    return p - QPointF(0, verticalScrollBar()->value());
}

QRectF DocumentEditorView::caretRectInViewport() {
    const auto& sel = composer().selection();
    if (!sel) return {};
    QRectF r = layout_->caretRect(sel->extent);
    if (composing_ && composing_->at.nodeId == sel->extent.nodeId) {
        const int i = layout_->indexOf(composing_->at.nodeId);
        if (const auto* c = layout_->component(i); c && c->textLayout()) {
            const auto* tl = c->textLayout();
            const int d = tl->toDisplay(composing_->at.offset()) - int(composing_->text.size()) + composing_->cursor;
            const QRectF block = layout_->blockRect(i);
            const QRectF local = tl->caretRectAtDisplay(d);
            const QPointF origin = c->caretRect(TextPosition{0}).topLeft() - tl->caretRect(0).topLeft();
            r = local.translated(block.topLeft() + origin);
        }
    }
    return QRectF(documentToViewport(r.topLeft()), r.size());
}

void DocumentEditorView::scrollToPosition(const DocumentPosition& position, ScrollMode mode) {
    const QRectF r = layout_->caretRect(position);
    if (r.isNull()) return;
    updateScrollRange();
    // Visible is judged where the view is heading, so that a running animation is not undone.
    const double top = scrollTarget();
    const int h = viewport()->height();
    const int margin = std::min(40, h / 4);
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

void DocumentEditorView::scrollToY(double y, ScrollMode mode) {
    updateScrollRange();
    scrollWith([y] { return y; }, mode);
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

void DocumentEditorView::scrollWith(std::function<double()> target, ScrollMode mode) {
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
    scroller_.animateTo(std::move(bounded), viewport()->height());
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

void DocumentEditorView::typeText(const QString& text) {
    const auto& sel = composer().selection();
    if (!sel || text.isEmpty()) return;
    if (sel->isCollapsed())
        editor_.execute(InsertTextRequest{sel->extent, text}, HistoryMode::typing);
    else
        editor_.execute(ReplaceSelectionRequest{*sel, styledText(text, composer().caretStyles())});
    if (const auto& now = composer().selection()) scrollToPosition(now->extent);
}

void DocumentEditorView::copySelection() {
    const auto& sel = composer().selection();
    if (!sel || sel->isCollapsed()) return;
    const ClipboardContent c = selectionToClipboard(document(), *sel);
    QGuiApplication::clipboard()->setMimeData(ClipboardWriter::write(c).release());
}

void DocumentEditorView::cutSelection() {
    const auto& sel = composer().selection();
    if (!sel || sel->isCollapsed()) return;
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

void DocumentEditorView::breakCompositionSoftly() {
    if (!composing_) return;
    endComposing();
    // The input method drops its composing text too (reset does not commit it).
    if (QInputMethod* im = QGuiApplication::inputMethod(); im && hasFocus()) im->reset();
    updateComposingDisplay();
}

void DocumentEditorView::endComposing() {
    if (!composing_) return;
    composing_.reset();
    layout_->clearInsertions();
}

void DocumentEditorView::revalidateComposing() {
    if (!composing_) return;
    // A program edit may have taken the composing text's block or shortened it.
    const auto at = document().clamp(composing_->at);
    if (!at || !at->isText()) {
        breakCompositionSoftly();
        return;
    }
    if (*at != composing_->at) {
        composing_->at = *at;
        showComposing(*at, composing_->text, composing_->cursor, {});
    }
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
    viewport()->update();
}

// ---- model notifications ----

QRectF DocumentEditorView::dirtyRectOf(const QString& nodeId) {
    const QRectF r = layout_->blockRect(nodeId);
    return QRectF(0, r.top(), viewport()->width(), r.height());
}

void DocumentEditorView::onDocumentChanged(const DocumentChangeLog& log) {
    const int before = layout_->blockCount();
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
            dirty |= QRectF(0, r.top(), viewport()->width(), r.height());
        }
        layout_->sync(log);
        bool moved = false;
        for (const auto& [id, h] : heights) {
            const QRectF r = layout_->blockRect(id);
            moved = moved || r.height() != h;
            dirty |= QRectF(0, r.top(), viewport()->width(), r.height());
        }
        if (moved) dirty.setBottom(verticalScrollBar()->value() + viewport()->height());
        const QRectF v(documentToViewport(dirty.topLeft()), dirty.size());
        viewport()->update(v.toAlignedRect().adjusted(0, -1, 0, 1));
    }
    updateScrollRange();
    if (before != layout_->blockCount() || log.changesStructure()) placeHostedWidgets();
    if (composing_ && log.touches(composing_->at.nodeId)) revalidateComposing();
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
    if (change.reason == SelectionChangeReason::userInteraction && composing_) {
        const bool stays = change.selection && change.selection->isCollapsed() &&
                           change.selection->extent == composing_->at;
        if (!stays) breakCompositionSoftly();
    }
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
    const int h = viewport()->height();
    const double total = layout_->totalHeight() + h / 3.0;
    verticalScrollBar()->setPageStep(h);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - h));
}

void DocumentEditorView::placeHostedWidgets() {
    std::vector<QPointer<QWidget>> now;
    for (const auto& [w, rect] : layout_->hostedWidgets()) {
        if (w->parentWidget() != viewport()) w->setParent(viewport());
        const QRectF v(documentToViewport(rect.topLeft()), rect.size());
        w->setGeometry(v.toAlignedRect());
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
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const int scroll = verticalScrollBar()->value();
    const int built = layout_->builtCount();
    painter.translate(0, -scroll);
    const QRectF exposed = QRectF(event->rect()).translated(0, scroll);
    layout_->paint(painter, exposed, composer().selection());
    painter.resetTransform();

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
    if (dropCaret_) {
        const QRectF r = layout_->caretRect(*dropCaret_);
        if (!r.isNull()) {
            const QRectF v(documentToViewport(r.topLeft()), r.size());
            painter.fillRect(QRectF(v.left(), v.top(), CaretLayer::width, v.height()), caret_.color);
        }
    }
    if (built != layout_->builtCount()) {
        // Blocks built while painting may host widgets: place them once painting is over.
        QTimer::singleShot(0, this, [this] {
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
    layout_->setWidth(viewport()->width());
    updateScrollRange();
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
            startTextDrag();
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
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const auto hit = layout_->positionAt(viewportToDocument(event->position()));
    if (!hit) return;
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

void DocumentEditorView::inputMethodEvent(QInputMethodEvent* event) {
    const auto sel = composer().selection() ? document().clamp(*composer().selection()) : std::nullopt;
    if (!sel) {
        event->ignore();
        return;
    }
    try {
        commitInputMethodText(*sel, event->commitString(), event->replacementStart(), event->replacementLength());
        const QString preedit = event->preeditString();
        if (!preedit.isEmpty()) {
            if (auto now = composer().selection(); now && !now->isCollapsed()) {
                // Composing over a range replaces it.
                editor_.execute(DeleteContentRequest{*now});
            }
            int cursor = int(preedit.size());
            for (const auto& a : event->attributes())
                if (a.type == QInputMethodEvent::Cursor) cursor = std::clamp(a.start, 0, int(preedit.size()));
            if (const auto at = textCaretForComposing()) {
                showComposing(*at, preedit, cursor, event->attributes());
            }
        } else if (composing_) {
            endComposing();
        }
    } catch (const AppError& e) {
        log::error(QStringLiteral("EditorKit"), QStringLiteral("input method edit refused: ") + e.message());
    }
    updateComposingDisplay();
    event->accept();
}

void DocumentEditorView::commitInputMethodText(const DocumentSelection& sel, const QString& commit, int replacementStart,
                                              int replacementLength) {
    const bool caretInText = sel.isCollapsed() && sel.extent.isText();
    if (commit.isEmpty() && (replacementLength <= 0 || !caretInText)) return;
    endComposing();
    std::vector<EditRequest> requests;
    HistoryMode mode = HistoryMode::typing;
    if (!caretInText) {
        if (commit.isEmpty()) return;
        if (sel.isCollapsed())
            requests.push_back(InsertTextRequest{sel.extent, commit, std::nullopt});
        else {
            requests.push_back(ReplaceSelectionRequest{sel, styledText(commit, composer().caretStyles())});
            mode = HistoryMode::record;
        }
    } else {
        // Replacement and commit are relative to the caret (the composing text is not in
        // the model): [caret + start, + length) gives way to the commit string.
        const QString& text = document().nodeById(sel.extent.nodeId)->text()->text();
        auto snap = [&](int i, int direction) {  // never split a surrogate pair
            i = std::clamp(i, 0, int(text.size()));
            if (i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) i += direction;
            return i;
        };
        const int caret = sel.extent.offset();
        const int from = snap(caret + replacementStart, -1);
        const int to = std::max(from, snap(caret + replacementStart + std::max(0, replacementLength), 1));
        if (to > from)
            requests.push_back(DeleteContentRequest{DocumentSelection{DocumentPosition::text(sel.extent.nodeId, from),
                                                                      DocumentPosition::text(sel.extent.nodeId, to)}});
        if (!commit.isEmpty())
            requests.push_back(InsertTextRequest{DocumentPosition::text(sel.extent.nodeId, from), commit, std::nullopt});
        else
            requests.push_back(ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::text(sel.extent.nodeId, from)),
                                                      SelectionChangeType::deleteContent,
                                                      SelectionChangeReason::contentChange});
    }
    editor_.execute(requests, mode);
    if (const auto& now = composer().selection()) scrollToPosition(now->extent);
}

std::optional<DocumentPosition> DocumentEditorView::textCaretForComposing() {
    const auto sel = composer().selection() ? document().clamp(*composer().selection()) : std::nullopt;
    if (!sel) return std::nullopt;
    if (sel->extent.isText()) return sel->extent;
    // Composing on a block's edge: the text will start a paragraph there, as typing does.
    const NodePtr block = document().nodeById(sel->extent.nodeId);
    if (!block) return std::nullopt;
    auto paragraph = ParagraphNode::create(newNodeId(), AttributedText());
    const int index = document().indexOf(block->id());
    const bool after = std::get<BlockPosition>(sel->extent.position).edge == BlockEdge::downstream;
    const DocumentPosition at = DocumentPosition::text(paragraph->id(), 0);
    editor_.execute({InsertNodeRequest{after ? index + 1 : index, paragraph},
                     ChangeSelectionRequest{DocumentSelection::collapsed(at), SelectionChangeType::insertContent,
                                            SelectionChangeReason::contentChange}});
    return at;
}

void DocumentEditorView::showComposing(const DocumentPosition& at, const QString& text, int cursor,
                                       const QList<QInputMethodEvent::Attribute>& attributes) {
    DisplayInsertion insertion{at.offset(), text, true, {}};
    for (const auto& a : attributes) {
        if (a.type != QInputMethodEvent::TextFormat) continue;
        const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
        if (f.isValid() && a.length > 0) insertion.formats.push_back({a.start, a.length, f});
    }
    if (attributes.isEmpty() && composing_ && composing_->at.nodeId == at.nodeId) {
        // Moved by a program edit: keep the input method's formats as they were.
        if (const auto old = layout_->insertionsFor(at.nodeId); !old.empty()) insertion.formats = old.front().formats;
    }
    composing_ = ComposingRegion{at, text, cursor};
    layout_->setInsertions(at.nodeId, {std::move(insertion)});
}

void DocumentEditorView::updateComposingDisplay() {
    updateScrollRange();
    viewport()->update();
    caret_.restart();
    updateMicroFocus();
}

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
    if (composing_ && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        // Focus moved on inside the window mid-composition: keep what the user sees, as text.
        const QString text = composing_->text;
        endComposing();
        if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
        try {
            typeText(text);
        } catch (const AppError& e) {
            log::error(QStringLiteral("EditorKit"), QStringLiteral("composing text not kept: ") + e.message());
        }
        updateComposingDisplay();
    }
    // Releases are not seen once focus has gone.
    if (composer().isInInteractionMode()) editor_.execute(ChangeInteractionModeRequest{false}, HistoryMode::skip);
    keysHeld_.clear();
    autoScroll_.stop();
    updateCaretSuppression();
}

// ---- drag and drop ----

void DocumentEditorView::startTextDrag() {
    const auto sel = composer().selection() ? document().clamp(*composer().selection()) : std::nullopt;
    if (!sel || sel->isCollapsed()) return;
    const ClipboardContent content = selectionToClipboard(document(), *sel);
    auto* drag = new QDrag(this);
    drag->setMimeData(ClipboardWriter::write(content).release());
    {
        // A small picture of the text under the pointer.
        const QFontMetrics fm(font());
        const QString line = fm.elidedText(content.plainText.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, 320);
        QPixmap pixmap(QSize(std::max(fm.horizontalAdvance(line), 8) + 8, fm.height() + 4) * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setFont(font());
        p.setPen(palette().color(QPalette::Text));
        p.setOpacity(0.8);
        p.drawText(QPointF(4, 2 + fm.ascent()), line);
        p.end();
        drag->setPixmap(pixmap);
    }
    outgoingDrag_ = OutgoingDrag{*sel, drag->mimeData(), content.fragment, false};
    const QPointer<DocumentEditorView> alive(this);
    const Qt::DropAction result = runDrag ? runDrag(*drag) : drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (!alive) return;  // the editor went away while the drag ran
    const OutgoingDrag done = *outgoingDrag_;
    outgoingDrag_.reset();
    drag->deleteLater();
    if (result == Qt::MoveAction && !done.droppedHere) {
        // Another program took the text as a move: it leaves this document.
        try {
            if (const auto s = document().clamp(done.selection); s && !s->isCollapsed())
                editor_.execute(DeleteContentRequest{*s});
        } catch (const AppError& e) {
            log::error(QStringLiteral("EditorKit"), QStringLiteral("moved text not removed: ") + e.message());
        }
    }
}

bool DocumentEditorView::acceptsDrop(const QMimeData* mime) const {
    if (!mime) return false;
    if (mime->hasText() || mime->hasHtml() || mime->hasFormat(kFragmentMimeType)) return true;
    // Images and files only when a program handles them.
    return bool(dropHandler) && (mime->hasUrls() || mime->hasImage());
}

Qt::DropAction DocumentEditorView::dropActionFor(const QDropEvent& event) const {
    if (outgoingDrag_ && event.mimeData() == outgoingDrag_->mime) {
#ifdef Q_OS_MACOS
        const Qt::KeyboardModifier copy = Qt::AltModifier;
#else
        const Qt::KeyboardModifier copy = Qt::ControlModifier;
#endif
        return (event.modifiers() & copy) ? Qt::CopyAction : Qt::MoveAction;
    }
    // From elsewhere the content is copied in (the source keeps its own) when the source allows.
    return (event.possibleActions() & Qt::CopyAction) ? Qt::CopyAction : event.proposedAction();
}

std::optional<DocumentPosition> DocumentEditorView::dropPositionAt(const QPointF& viewportPoint, Qt::DropAction action) {
    const auto at = layout_->positionAt(viewportToDocument(viewportPoint));
    if (!at || !outgoingDrag_ || action != Qt::MoveAction) return at;
    // Moving the text onto itself changes nothing.
    const auto sel = document().clamp(outgoingDrag_->selection);
    if (!sel) return at;
    const SelectionRange r = document().ordered(*sel);
    if (document().compare(*at, r.start) >= 0 && document().compare(*at, r.end) <= 0) return std::nullopt;
    return at;
}

void DocumentEditorView::setDropCaret(const std::optional<DocumentPosition>& at) {
    if (at == dropCaret_) return;
    auto damage = [this](const std::optional<DocumentPosition>& p) {
        if (!p) return;
        const QRectF r = layout_->caretRect(*p);
        if (!r.isNull()) viewport()->update(QRectF(documentToViewport(r.topLeft()), r.size()).toAlignedRect().adjusted(-3, -2, 3, 2));
    };
    damage(dropCaret_);
    dropCaret_ = at;
    damage(dropCaret_);
}

void DocumentEditorView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(dropActionFor(*event));
    event->accept();
    setDropCaret(dropPositionAt(event->position(), event->dropAction()));
}

void DocumentEditorView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = dropActionFor(*event);
    const auto at = dropPositionAt(event->position(), action);
    setDropCaret(at);
    // Near the top or bottom edge the view scrolls, on the clock, while the pointer rests there.
    lastDragPoint_ = event->position();
    const double edge = std::min(32.0, viewport()->height() / 6.0);
    const bool nearEdge = lastDragPoint_.y() < edge || lastDragPoint_.y() > viewport()->height() - edge;
    if (nearEdge && !autoScroll_.isActive())
        autoScroll_.startPeriodic(30, [this] { dragAutoScrollStep(); });
    else if (!nearEdge)
        autoScroll_.stop();
    if (!at) {
        event->ignore();  // onto the dragged text itself: no drop here
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void DocumentEditorView::dragAutoScrollStep() {
    const double edge = std::min(32.0, viewport()->height() / 6.0);
    const double y = lastDragPoint_.y();
    int step = 0;
    if (y < edge) step = -int(std::ceil((edge - y) / 2));
    else if (y > viewport()->height() - edge) step = int(std::ceil((y - (viewport()->height() - edge)) / 2));
    if (step == 0) {
        autoScroll_.stop();
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
    setDropCaret(layout_->positionAt(viewportToDocument(lastDragPoint_)));
}

void DocumentEditorView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropCaret(std::nullopt);
    autoScroll_.stop();
    event->accept();
}

void DocumentEditorView::dropEvent(QDropEvent* event) {
    setDropCaret(std::nullopt);
    autoScroll_.stop();
    const Qt::DropAction action = dropActionFor(*event);
    const auto at = dropPositionAt(event->position(), action);
    if (!at || !acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const bool own = outgoingDrag_ && event->mimeData() == outgoingDrag_->mime;
    try {
        if (own) {
            const std::vector<NodePtr> nodes = outgoingDrag_->fragment;
            const auto from = document().clamp(outgoingDrag_->selection);
            if (!from || nodes.empty()) {
                event->ignore();
                return;
            }
            editor_.runAsOneChange([&] {
                DocumentPosition target = *at;
                if (action == Qt::MoveAction) {
                    const SelectionRange r = document().ordered(*from);
                    // Text after the range in its last block moves up into the first block.
                    // Positions after the range in its last block shift with the deletion.
                    if (document().compare(target, r.end) > 0 && target.nodeId == r.end.nodeId && target.isText() &&
                        r.end.isText()) {
                        const int shifted = target.offset() - r.end.offset();
                        target = r.start.isText() ? DocumentPosition::text(r.start.nodeId, r.start.offset() + shifted)
                                                  : DocumentPosition::text(r.end.nodeId, shifted);
                    }
                    editor_.execute(DeleteContentRequest{*from});
                    if (!document().clamp(target)) {
                        const auto& caret = composer().selection();
                        if (!caret) throw ArgumentError(QStringLiteral("nowhere to drop"));
                        target = caret->extent;
                    }
                }
                editor_.execute(InsertFragmentRequest{target, nodes, true});
            });
            outgoingDrag_->droppedHere = true;
        } else {
            const ClipboardContent content = ClipboardReader::read(event->mimeData());
            if (dropHandler && dropHandler(content, *at)) {
                event->setDropAction(Qt::CopyAction);
                event->accept();
                return;
            }
            std::vector<NodePtr> nodes = content.fragment;
            if (nodes.empty()) {
                QString text = content.plainText;
                if (text.isEmpty()) text = ClipboardReader::htmlToPlainText(content.html);
                if (!text.isEmpty()) nodes = plainTextFragment(text, document().nodeById(at->nodeId));
            }
            if (nodes.empty()) {
                event->ignore();
                return;
            }
            editor_.execute(InsertFragmentRequest{*at, std::move(nodes), true});
        }
    } catch (const AppError& e) {
        log::error(QStringLiteral("EditorKit"), QStringLiteral("drop refused: ") + e.message());
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    setFocus(Qt::OtherFocusReason);
    if (const auto& now = composer().selection()) scrollToPosition(now->extent);
}

}  // namespace skerrow::kit
