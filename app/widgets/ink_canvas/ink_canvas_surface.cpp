#include "widgets/ink_canvas/ink_canvas_surface.h"

#include "config/s.h"
#include "core/decoration/export/decoration_export.h"
#include "core/ink_canvas/ink_canvas_actions.h"
#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_erasers.h"
#include "core/ink_canvas/ink_overlays.h"
#include "core/ink_canvas/ink_stroke_outliner.h"
#include "core/ink_canvas/ink_paper.h"
#include "utils/color_utils.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/ink_canvas/ink_decoration_chrome.h"
#include "widgets/ink_canvas/ink_minimap.h"
#include "widgets/ink_canvas/ink_sticker_pictures.h"
#include "widgets/ink_canvas/ink_text_box_field.h"
#include "widgets/ink_canvas/ink_text_toolbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

// A frame records missing tiles for about this long (at least one); a big drawing opening
// comes in over several frames, none of them long.
constexpr double kFrameRecordBudgetMs = 4;
// Work between frames goes on for about this long (at least one tile's recording or image).
constexpr qint64 kWarmStepMs = 4;

bool drawsStroke(InkTool t) {
    return t == InkTool::pen || t == InkTool::pencil || t == InkTool::marker || t == InkTool::highlighter ||
           t == InkTool::eraserVector || t == InkTool::eraserPixel;
}

bool isEraser(InkTool t) { return t == InkTool::eraserVector || t == InkTool::eraserPixel; }

constexpr double kWheelZoomStep = 1.1;

}  // namespace

InkCanvasSurface::InkCanvasSurface(std::shared_ptr<InkCanvasState> state, QWidget* parent)
    : InkInputSurface(parent), state_(std::move(state)) {
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    collector_ = std::make_unique<InkStrokeCollector>(collectorParams(), &controller_);
    InkMultiFingerGestureParams gp;
    gp.onCancelStroke = [this] {
        controller_.cancelActiveStroke();
        state_->onStrokeCancelled();
    };
    // Only while drawing: a reader's hand on the preview takes nothing back.
    gp.onTwoFingerTap = [this] {
        if (state_->editing()) state_->undo();
    };
    gp.onThreeFingerTap = [this] {
        if (state_->editing()) state_->redo();
    };
    gp.onPanZoomStart = [this](QPointF c, double d) {
        if (state_->editing()) touchPanZoom_.start(c, d);
    };
    gp.onPanZoomUpdate = [this](QPointF c, double d) {
        if (std::optional<InkViewTransform> v = touchPanZoom_.update(state_->view(), c, d)) state_->setView(*v);
    };
    gp.onPanZoomEnd = [this] { touchPanZoom_.end(); };
    gestures_ = std::make_unique<InkMultiFingerGestureDetector>(gp);
    setGestureDetector(gestures_.get());

    minimap_ = new InkMinimap(this);
    minimap_->hide();
    connect(minimap_, &InkMinimap::navigateRequested, this,
            [this](QPointF p) { state_->centerOnCanvasPoint(p, state_->canvasSize()); });

    decorationChrome_ = new InkDecorationChrome(state_, this);
    warm_ = new QTimer(this);
    warm_->setSingleShot(true);
    warm_->setInterval(0);
    connect(warm_, &QTimer::timeout, this, &InkCanvasSurface::warmTiles);
    installEventFilter(this);  // after the router's, so it runs first
    connect(state_.get(), &InkCanvasState::changed, this, &InkCanvasSurface::onStateChanged);
    connect(state_.get(), &InkCanvasState::viewChanged, this, &InkCanvasSurface::onViewChanged);
    connect(state_.get(), &InkCanvasState::liveStrokeChanged, this, &InkCanvasSurface::onLiveStrokeChanged);
    // A state shared with another view may already stand moved or zoomed.
    setViewTransform(state_->view());
    onStateChanged();
}

InkCanvasSurface::~InkCanvasSurface() {
    // The collector may hold a stroke half drawn: drop it without telling the state.
    setCollector(nullptr);
    controller_.cancelActiveStroke();
}

void InkCanvasSurface::setPaperColor(const QColor& paper) {
    if (paper_ == paper) return;
    paper_ = paper;
    refreshMinimap();
    decorationChrome_->refresh(paper_);
    update();
}

void InkCanvasSurface::setRawSampling(bool raw) {
    rawSampling_ = raw;
    collector_->setParams(collectorParams());
}

InkStrokeCollectorParams InkCanvasSurface::collectorParams() {
    const InkTool tool = state_->tool();
    const InkToolPrefs prefs = state_->prefsFor(tool);
    InkStrokeCollectorParams p;
    p.tool = tool;
    p.color = prefs.color;
    p.width = prefs.width;
    p.layerId = state_->effectiveActiveLayerId();
    p.allocateId = [s = state_.get()] { return s->allocateId(); };
    if (isEraser(tool)) {
        // The eraser takes every sample where the pointer was (no thinning, no smoothing: a fast
        // swipe smoothed stays behind the pointer) and the whole swept path, the lift's sample
        // included.
        p.minSampleIntervalUs = 0;
        p.smoothing = false;
        p.onStart = [s = state_.get()](const InkStroke& st) { s->onEraserStart(sweptEraserStroke(st)); };
        p.onUpdate = [s = state_.get()](const InkStroke& st) { s->onEraserUpdate(sweptEraserStroke(st)); };
        p.onComplete = [s = state_.get()](const InkStroke& st) {
            s->onEraserUpdate(sweptEraserStroke(st));
            s->onEraserComplete();
        };
    } else {
        p.onUpdate = [s = state_.get()](const InkStroke& st) { s->onStrokeUpdate(st); };
        p.onComplete = [s = state_.get()](const InkStroke& st) { s->onStrokeComplete(st); };
    }
    if (rawSampling_) {
        p.minSampleIntervalUs = 0;
        p.smoothing = false;
    }
    return p;
}

void InkCanvasSurface::refreshInput() {
    const InkCanvasState& s = *state_;
    const bool draws = s.editing() && !s.panning() && s.phase() == InkLoadPhase::ready && drawsStroke(s.tool()) &&
                       !s.isActiveLayerLocked() && !panLast_;
    if (draws && !collector_->isActive()) collector_->setParams(collectorParams());
    setCollector(draws ? collector_.get() : nullptr);
    setCursor(!s.editing()         ? Qt::ArrowCursor
              : s.panning()        ? Qt::OpenHandCursor
              : isEraser(s.tool()) ? Qt::PointingHandCursor
              : s.tool() == InkTool::select ? Qt::ArrowCursor
              : s.tool() == InkTool::text ? Qt::IBeamCursor
                                   : Qt::CrossCursor);
}

void InkCanvasSurface::refreshTextField() {
    const InkCanvasState& s = *state_;
    const bool open = s.textDraft() && s.editing() && s.tool() == InkTool::text && isVisible();
    if (!open) {
        if (textField_) {
            const QWidget* focus = QApplication::focusWidget();
            const bool hadFocus = focus && (focus == textField_ || textToolbar_->isAncestorOf(focus) ||
                                            (textToolbar_->fontPanel() && textToolbar_->fontPanel()->isAncestorOf(focus)));
            delete textToolbar_;
            textToolbar_ = nullptr;
            delete textField_;
            textField_ = nullptr;
            if (hadFocus) setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!textField_) {
        const QColor accent = paper_.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE);
        textField_ = new InkTextBoxField(state_, accent, this);
        textField_->show();
        textToolbar_ = new InkTextToolbar(state_, paper_, accent, this);
        // A click on the toolbar gives the keyboard to its nearest taker: the box, not the surface.
        textToolbar_->setFocusPolicy(Qt::ClickFocus);
        textToolbar_->setFocusProxy(textField_);
        textToolbar_->show();
        textField_->setFocus(Qt::OtherFocusReason);
    }
    textField_->sync();
    textToolbar_->sync();
}

void InkCanvasSurface::refreshStickyEditor() {
    const InkCanvasState& s = *state_;
    const std::optional<Decoration> note =
        s.editing() && s.editingStickyNoteId() && isVisible() ? s.findDecoration(*s.editingStickyNoteId()) : std::nullopt;
    if (!note) {
        if (stickyEditor_) {
            const bool hadFocus = stickyEditor_->hasFocus();
            QPlainTextEdit* gone = stickyEditor_;
            stickyEditor_ = nullptr;
            // Later: this may run inside the editor's own key handling.
            gone->removeEventFilter(this);
            gone->hide();
            gone->deleteLater();
            if (hadFocus) setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const json::Object extras = note->extras.value_or(json::Object());
    if (!stickyEditor_) {
        stickyEditor_ = new QPlainTextEdit(this);
        stickyEditor_->setObjectName(QStringLiteral("inkStickyEditor"));
        stickyEditor_->setAccessibleName(localizedOrEnglish(QStringLiteral("Sticky note"), QStringLiteral("便签")));
        stickyEditor_->setPlainText(s.stickyDraft());
        const QString bg = json::optString(extras, "bg_color").value_or(QStringLiteral("#FFEB3B"));
        const QString fg = json::optString(extras, "text_color").value_or(QStringLiteral("#212121"));
        stickyEditor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 2px solid %3; "
                                                    "border-radius: 4px; padding: 6px; }")
                                         .arg(bg, fg, paper_.lightnessF() > 0.5 ? QStringLiteral("#1E6FE8") : QStringLiteral("#8AB4F8")));
        connect(stickyEditor_, &QPlainTextEdit::textChanged, this, [this] {
            if (stickyEditor_) state_->setStickyDraft(stickyEditor_->toPlainText());
        });
        stickyEditor_->installEventFilter(this);
        stickyEditor_->show();
        stickyEditor_->setFocus(Qt::OtherFocusReason);
        stickyEditor_->moveCursor(QTextCursor::End);
    }
    // At scale 1 whatever the zoom, its corner on the note's.
    const QPointF corner = s.view().toViewport(QPointF(note->anchor.dx, note->anchor.dy));
    const QSizeF base = decorationBaseSizeForExport(*note);
    stickyEditor_->setGeometry(QRect(corner.toPoint(), base.toSize()));
}

void InkCanvasSurface::onStateChanged() {
    noteLiveStroke();  // all of it is repainted now
    refreshStickyEditor();
    decorationChrome_->refresh(paper_);
    refreshTextField();
    refreshInput();
    refreshMinimap();
    updateAccessibleName();
    update();
}

std::optional<QRectF> InkCanvasSurface::noteLiveStroke() {
    const std::optional<InkStroke>& live = state_->liveStroke();
    const std::vector<QPointF> outline = live ? strokeOutlinePoints(*live, false) : std::vector<QPointF>();
    // Laid out as the outliner describes: n side points each way, then the start cap; a dot
    // (or nothing) has an even count.
    const int n = outline.size() % 2 == 1 ? (int(outline.size()) - kStrokeOutlineCapPoints) / 2 : 0;
    // Grown by a unit, so that no rectangle is empty (an empty one unites as nothing).
    auto around = [](QPointF a, QPointF b) { return QRectF(a, b).normalized().adjusted(-1, -1, 1, 1); };
    auto boundsOf = [&](auto begin, auto end) {
        QRectF r;
        for (auto it = begin; it != end; ++it) r |= around(*it, *it);
        return r;
    };
    std::optional<QRectF> area;
    if (live && live->id == liveId_ && !outline.empty()) {
        if (liveSamples_ >= 2 && n >= liveSamples_) {
            // Only the side points from the last but one on move or are new; the old end is
            // where the last ones were.
            area = liveEnd_;
            for (int i = liveSamples_ - 2; i < n; ++i)
                *area |= around(outline[std::size_t(i)], outline[std::size_t(2 * n - 1 - i)]);
        } else if (liveSamples_ < 2) {
            area = liveEnd_ | boundsOf(outline.begin(), outline.end());  // just begun: small
        }
    }
    liveId_ = live ? live->id : 0;
    liveSamples_ = n;
    liveEnd_ = n >= 2 ? around(outline[std::size_t(n - 1)], outline[std::size_t(n)]) : boundsOf(outline.begin(), outline.end());
    return area;
}

void InkCanvasSurface::onLiveStrokeChanged() {
    if (!isVisible()) return;  // the inline view under a fullscreen one: shown again whole
    const std::optional<QRectF> area = noteLiveStroke();
    if (!area) {
        update();
        return;
    }
    const InkViewTransform& v = state_->view();
    // Two pixels more for the edge's antialiasing.
    update(QRectF(v.toViewport(area->topLeft()), v.toViewport(area->bottomRight())).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void InkCanvasSurface::onViewChanged() {
    setViewTransform(state_->view());
    if (stickyEditor_) refreshStickyEditor();
    decorationChrome_->refresh(paper_);
    if (textField_) textField_->sync();
    if (textToolbar_) textToolbar_->sync();
    refreshMinimap();
    updateAccessibleName();
    update();
}

void InkCanvasSurface::refreshMinimap() {
    const bool shown = state_->editing() && state_->phase() == InkLoadPhase::ready && width() > 200 && height() > 160;
    if (!shown) {
        minimap_->hide();
        return;
    }
    InkMinimapPainter mp;
    mp.canvasSize = state_->canvasSize();
    const InkViewTransform& v = state_->view();
    mp.viewTransform = QTransform(v.scale, 0, 0, v.scale, v.translation.x(), v.translation.y());
    mp.viewportSize = QSizeF(size());
    mp.strokes = state_->visibleStrokes();
    mp.paperColor = paper_;
    mp.accentColor = paper_.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE);
    minimap_->setPainter(mp);
    const QSize sz = minimap_->sizeHint();
    minimap_->setGeometry(width() - sz.width() - 10 + InkMinimap::shadowMargin,
                          height() - sz.height() - 10 + InkMinimap::shadowMargin, sz.width(), sz.height());
    minimap_->show();
}

QString InkCanvasSurface::failureText() const {
    const InkCanvasState& s = *state_;
    return localizedOrEnglish(QStringLiteral("Failed to load drawing: "), QStringLiteral("画板加载失败：")) +
           (!s.attrs().strokeBlobId && s.attrs().strokeCount > 0
                ? localizedOrEnglish(s.attrs().strokeCount == 1 ? QStringLiteral("%1 stroke counted, no stroke data")
                                                                 : QStringLiteral("%1 strokes counted, no stroke data"),
                                     QStringLiteral("记有 %1 笔，但没有笔迹数据"))
                      .arg(s.attrs().strokeCount)
                : s.loadError());
}

void InkCanvasSurface::updateAccessibleName() {
    const int n = state_->phase() == InkLoadPhase::ready ? int(state_->strokes().size()) : state_->attrs().strokeCount;
    const QString name = localizedOrEnglish(QStringLiteral("Drawing, "), QStringLiteral("绘图，")) + inkStrokeCount(n);
    if (accessibleName() != name) setAccessibleName(name);
    // How to start or go on, and how large the drawing shows (said only when it changes).
    const QString description =
        state_->phase() == InkLoadPhase::error ? failureText()
        : !state_->editing()
            ? localizedOrEnglish(QStringLiteral("Double-click to draw, zoom %1%"),
                                 QStringLiteral("双击开始书写，缩放 %1%"))
                  .arg(std::lround(state_->shownZoom() * 100))
            : localizedOrEnglish(QStringLiteral("Editing, zoom %1%"), QStringLiteral("编辑中，缩放 %1%"))
                  .arg(std::lround(state_->shownZoom() * 100));
    if (accessibleDescription() != description) setAccessibleDescription(description);
}

void InkCanvasSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), paper_.darker(state_->editing() ? 104 : 102));
    const InkCanvasState& s = *state_;
    if (s.phase() != InkLoadPhase::ready) {
        QString text;
        QColor color = paper_.lightnessF() > 0.5 ? QColor(0x55, 0x55, 0x55) : QColor(0xBB, 0xBB, 0xBB);
        switch (s.phase()) {
            case InkLoadPhase::loading:
                text = localizedOrEnglish(QStringLiteral("Loading drawing…"), QStringLiteral("正在加载画板…"));
                break;
            case InkLoadPhase::locked:
                text = localizedOrEnglish(QStringLiteral("Unlock the note to draw here"),
                                          QStringLiteral("请先解锁笔记以开始书写"));
                break;
            default:
                text = failureText();
                color = QColor(0xE5, 0x39, 0x35);
                break;
        }
        p.setPen(color);
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const InkViewTransform& v = s.view();
    p.save();
    p.translate(v.translation);
    p.scale(v.scale, v.scale);
    const QSizeF canvas = s.canvasSize();
    const InkCanvasAttrs& a = s.attrs();
    const QRectF shown = QRectF(v.toCanvas(QPointF(0, 0)), v.toCanvas(QPointF(width(), height())))
                             .intersected(QRectF(QPointF(0, 0), canvas));
    paintInkCanvasPaper(p, canvas, a.lineColorHex, a.lineStyle, paper_, a.paperStyle, a.lineHeight, shown);
    InkCanvasPainter painter = state_->painter(paper_);
    painter.viewport = shown;
    painter.recordBudgetMs = kFrameRecordBudgetMs;
    painter.liveStrokeCache = &liveStroke_;
    painter.paint(p, canvas);
    tilesPending_ = painter.skippedTiles > 0;
    paintDecorations(p);
    if (s.editing() && (s.hasSelection() || s.marqueeRect())) {
        InkSelectionOverlayPainter overlay;
        overlay.color = paper_.lightnessF() > 0.5 ? QColor(0x1E, 0x6F, 0xE8) : QColor(0x8A, 0xB4, 0xF8);
        overlay.marqueeRect = s.marqueeRect();
        overlay.paint(p, canvas);
        if (const std::optional<QRectF> box = s.selectionBounds()) {
            // A plain frame: the handles come with moving and scaling the selection.
            QPen pen(overlay.color, 1.5 / v.scale, Qt::DashLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box->adjusted(-4, -4, 4, 4));
        }
    }
    p.restore();
    if (!warm_->isActive()) warm_->start();
    if (a.strokeCount == 0 && s.strokes().isEmpty() && s.entities().isEmpty() && s.decorations().isEmpty() &&
        !s.editing()) {
        p.setPen(paper_.lightnessF() > 0.5 ? QColor(0x77, 0x77, 0x77) : QColor(0x99, 0x99, 0x99));
        const QString hint = localizedOrEnglish(QStringLiteral("Empty drawing"), QStringLiteral("空白画板")) +
                             QLatin1Char('\n') +
                             localizedOrEnglish(QStringLiteral("Double-tap to enter edit mode and start drawing"),
                                                QStringLiteral("双击进入编辑模式开始书写"));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, hint);
    }
}

void InkCanvasSurface::warmTiles() {
    const InkCanvasState& s = *state_;
    if (s.phase() != InkLoadPhase::ready || !isVisible()) return;
    const InkViewTransform& v = s.view();
    // The view and half a view on every side: where a pan or the next frames will look.
    const QRectF shown(v.toCanvas(QPointF(0, 0)), v.toCanvas(QPointF(width(), height())));
    const QRectF around = shown.adjusted(-shown.width() / 2, -shown.height() / 2, shown.width() / 2, shown.height() / 2);
    const qreal dpr = devicePixelRatioF();
    QTransform toDevice;
    toDevice.scale(dpr, dpr);
    toDevice.translate(v.translation.x(), v.translation.y());
    toDevice.scale(v.scale, v.scale);
    // One recording or image at a time, for about kWarmStepMs: a dense drawing's take one each.
    const InkCanvasPainter painter = state_->painter(paper_);
    QElapsedTimer step;
    step.start();
    bool more = false;
    // The next step is guessed to take as long as the longest so far: one long step a turn.
    qint64 longest = 0;
    do {
        const qint64 before = step.nsecsElapsed();
        more = painter.prepareTiles(around, toDevice, dpr, 1);
        longest = std::max(longest, step.nsecsElapsed() - before);
    } while (more && step.nsecsElapsed() + longest < kWarmStepMs * 1'000'000);
    if (more) warm_->start();
    // Tiles the last frame left out are now (partly) ready: the next frame shows them.
    if (tilesPending_) update();
}

void InkCanvasSurface::resizeEvent(QResizeEvent* event) {
    InkInputSurface::resizeEvent(event);
    if (textField_) textField_->sync();
    if (textToolbar_) textToolbar_->sync();
    state_->setDevicePixelRatio(devicePixelRatioF());
    // The first fit may give the block the drawing's height while this view is still being
    // shown; that resize is never delivered, so its box is told here until it holds.
    for (int i = 0; i < 3 && state_->viewportSize() != std::optional<QSizeF>(QSizeF(size())); ++i)
        state_->layoutViewport(QSizeF(size()));
    refreshMinimap();
    decorationChrome_->refresh(paper_);
}

void InkCanvasSurface::wheelEvent(QWheelEvent* event) {
    if (!state_->editing() || state_->phase() != InkLoadPhase::ready) {
        event->ignore();  // the page scrolls
        return;
    }
    // Each wheel event zooms by one step about the pointer, with or without a modifier; only
    // the vertical direction counts. Panning is the middle button's, Space's and the hand's.
    const int dy = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
    if (dy != 0) state_->zoomByFactor(event->position(), dy > 0 ? kWheelZoomStep : 1 / kWheelZoomStep);
    event->accept();
}

void InkCanvasSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit contextMenuRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    const bool pan = event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && state_->panning());
    if (!pan && event->button() == Qt::LeftButton && state_->editing() && state_->tool() == InkTool::select &&
        state_->phase() == InkLoadPhase::ready) {
        marqueeDrag_ = true;
        state_->beginMarquee(state_->view().toCanvas(event->position()));
        event->accept();
        return;
    }
    if (!pan && event->button() == Qt::LeftButton && state_->editing() && state_->tool() == InkTool::text &&
        state_->phase() == InkLoadPhase::ready) {
        textPress_ = event->position();
        event->accept();
        return;
    }
    if (pan) {
        panLast_ = event->position();
        setCollector(nullptr);
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    event->accept();
}

void InkCanvasSurface::mouseMoveEvent(QMouseEvent* event) {
    if (marqueeDrag_) {
        state_->updateMarquee(state_->view().toCanvas(event->position()));
        event->accept();
        return;
    }
    if (!panLast_) {
        event->ignore();
        return;
    }
    InkViewTransform v = state_->view();
    v.translation += event->position() - *panLast_;
    panLast_ = event->position();
    state_->setView(v);
    event->accept();
}

void InkCanvasSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (textPress_) {
        const QPointF from = *textPress_;
        textPress_.reset();
        // A tap, not a drag: commits an open box and opens the one there, or a new one.
        if ((event->position() - from).manhattanLength() < 8) {
            const QString hint = state_->handleTextTap(state_->view().toCanvas(event->position()));
            if (!hint.isEmpty()) emit messageRequested(hint);
        }
        event->accept();
        return;
    }
    if (marqueeDrag_) {
        marqueeDrag_ = false;
        state_->updateMarquee(state_->view().toCanvas(event->position()));
        state_->endMarquee();
    }
    if (panLast_) {
        panLast_.reset();
        refreshInput();
    }
    event->accept();
}

void InkCanvasSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !state_->editing()) {
        emit editRequested();
        event->accept();
        return;
    }
    event->accept();
}

bool InkCanvasSurface::opensMenu(const QKeyEvent* key) const {
    return key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier));
}

void InkCanvasSurface::keyPressEvent(QKeyEvent* event) {
    if (opensMenu(event)) {
        emit contextMenuRequested(mapToGlobal(rect().center()));
        event->accept();
        return;
    }
    const InkKeyResult r = state_->handleKey(
        InkKeyInput::from(event->key(), event->modifiers(), false, event->isAutoRepeat()),
        QPointF(width() / 2.0, height() / 2.0));
    if (!r.handled) {
        event->ignore();
        return;
    }
    event->accept();
    if (!r.snack.isEmpty()) emit messageRequested(r.snack);
    if (r.leaveEditing) emit leaveEditingRequested();
}

void InkCanvasSurface::keyReleaseEvent(QKeyEvent* event) {
    const InkKeyResult r = state_->handleKey(
        InkKeyInput::from(event->key(), event->modifiers(), true, event->isAutoRepeat()), QPointF());
    r.handled ? event->accept() : event->ignore();
}

bool InkCanvasSurface::eventFilter(QObject* watched, QEvent* event) {
    if (stickyEditor_ && watched == stickyEditor_) {
        // Ctrl+Return stores the note, Escape leaves it as it was; leaving it stores it too.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool store = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                               (key->modifiers() & Qt::ControlModifier);
            if (store || key->key() == Qt::Key_Escape) {
                key->accept();
                if (event->type() == QEvent::KeyPress) {
                    if (store)
                        state_->commitOpenStickyNote();
                    else
                        state_->cancelStickyNoteEdit();
                }
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            const auto* f = static_cast<QFocusEvent*>(event);
            // A menu or another window taking the keyboard for a while is no leaving.
            if (f->reason() != Qt::PopupFocusReason && f->reason() != Qt::ActiveWindowFocusReason)
                QTimer::singleShot(0, this, [this] { state_->commitOpenStickyNote(); });
        }
        return false;
    }
    if (watched != this) return InkInputSurface::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton && !panLast_ && decorationPress(m)) return true;
            if (m->button() == Qt::LeftButton && !panLast_) return false;
            mousePressEvent(m);
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton || !state_->editing() || state_->panning()) return false;
            const std::optional<QString> hit = state_->hitTestDecoration(state_->view().toCanvas(m->position()));
            if (!hit) return false;
            // A double click on a sticky note opens it for typing; on any other decoration it stays a tap.
            state_->enterStickyNoteEdit(*hit);
            decorationPress_.reset();
            return true;
        }
        case QEvent::MouseMove:
            if (decorationMove(static_cast<QMouseEvent*>(event))) return true;
            if (!panLast_) return false;
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton && decorationRelease(m)) return true;
            if (m->button() == Qt::LeftButton && !panLast_) return false;
            mouseReleaseEvent(m);
            return true;
        }
        default:
            return false;
    }
}

bool InkCanvasSurface::decorationPress(QMouseEvent* event) {
    InkCanvasState& s = *state_;
    if (!s.editing() || s.panning() || s.phase() != InkLoadPhase::ready) return false;
    const QPointF at = s.view().toCanvas(event->position());
    if (const std::optional<QString> hit = s.hitTestDecoration(at)) {
        setFocus(Qt::MouseFocusReason);
        s.selectDecoration(*hit);
        decorationPress_ = event->position();
        decorationPressId_ = *hit;
        decorationDragging_ = false;
        return true;
    }
    if (s.selectedDecorationIds().isEmpty() && !s.editingStickyNoteId()) return false;
    // The catcher: this press only drops the selection; no stroke starts under it.
    s.clearDecorationSelection();
    decorationCatcher_ = true;
    return true;
}

bool InkCanvasSurface::decorationMove(QMouseEvent* event) {
    if (decorationCatcher_) return true;
    if (!decorationPress_) return false;
    const QPointF step = event->position() - *decorationPress_;
    if (!decorationDragging_) {
        if (step.manhattanLength() < QApplication::startDragDistance() / 2.0) return true;
        decorationDragging_ = true;
        state_->beginDecorationDrag(decorationPressId_);
    }
    // Screen pixels into canvas units: at zoom 2 a 10-pixel drag moves 5 units.
    const double scale = state_->view().scale > 0 ? state_->view().scale : 1;
    state_->dragDecoration(step / scale);
    decorationPress_ = event->position();
    return true;
}

bool InkCanvasSurface::decorationRelease(QMouseEvent*) {
    if (decorationCatcher_) {
        decorationCatcher_ = false;
        return true;
    }
    if (!decorationPress_) return false;
    if (decorationDragging_) state_->endDecorationDrag();
    decorationPress_.reset();
    decorationDragging_ = false;
    return true;
}

void InkCanvasSurface::paintDecorations(QPainter& p) const {
    const InkCanvasState& s = *state_;
    if (s.decorations().isEmpty()) return;
    QList<Decoration> ordered = s.decorations();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Decoration& a, const Decoration& b) { return a.transform.zIndex() < b.transform.zIndex(); });
    const QString paperHex = colorToHexRgb(paper_);
    static const DecorationPictureSource pictures = inkStickerPictures();
    for (const Decoration& d : ordered) {
        const QRectF box = InkCanvasState::decorationBox(d);
        p.save();
        p.translate(box.topLeft());
        paintDecorationVisualForExport(p, d, box.size(), paperHex, pictures);
        p.restore();
    }
    if (!s.editing()) return;
    const QColor accent = paper_.lightnessF() > 0.5 ? QColor(0x1E, 0x6F, 0xE8) : QColor(0x8A, 0xB4, 0xF8);
    const double scale = s.view().scale > 0 ? s.view().scale : 1;
    for (const QString& id : s.selectedDecorationIds()) {
        const std::optional<Decoration> d = s.findDecoration(id);
        if (!d) continue;
        const QRectF box = InkCanvasState::decorationBox(*d);
        p.save();
        p.translate(box.center());
        p.rotate(d->transform.rotation() * 180 / std::numbers::pi);
        p.translate(-box.center());
        p.setPen(QPen(accent, 1.5 / scale, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // In screen pixels, as the handles' overlay places them.
        const double gap = decorationFrameGap(box.size() * scale) / scale;
        p.drawRect(box.adjusted(-gap, -gap, gap, gap));
        p.setPen(QPen(accent, 1.5 / scale));
        p.drawLine(QPointF(box.center().x(), box.top() - gap), QPointF(box.center().x(), box.top() - gap - 19 / scale));
        p.restore();
    }
}

bool InkCanvasSurface::event(QEvent* event) {
    // The window's and the editor's shortcuts must not take the keys the drawing takes.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const InkKeyInput input = InkKeyInput::from(key->key(), key->modifiers(), false, key->isAutoRepeat());
        if (opensMenu(key) || state_->handleKey(input, QPointF(), false).handled) {
            event->accept();
            return true;
        }
    }
    return InkInputSurface::event(event);
}

}  // namespace skerrow
