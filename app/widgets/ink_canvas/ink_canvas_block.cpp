#include "widgets/ink_canvas/ink_canvas_block.h"

#include "config/s.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {

constexpr int kToolRowHeight = 34;
constexpr int kHandleRoom = 16;

struct ToolEntry {
    InkTool tool;
    const char* en;
    const char* zh;
};

const ToolEntry kTools[] = {
    {InkTool::pen, "Pen", "钢笔"},
    {InkTool::pencil, "Pencil", "铅笔"},
    {InkTool::marker, "Marker", "马克笔"},
    {InkTool::highlighter, "Highlighter", "荧光笔"},
    {InkTool::eraserVector, "Eraser", "橡皮擦"},
    {InkTool::eraserPixel, "Partial eraser", "局部擦除"},
};

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

bool within(const QWidget* w, const QWidget* root) {
    for (; w; w = w->parentWidget())
        if (w == root) return true;
    return false;
}

}  // namespace

InkCanvasBlock::InkCanvasBlock(std::shared_ptr<InkCanvasState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setFocusPolicy(Qt::ClickFocus);
    surface_ = new InkCanvasSurface(state_, this);
    connect(surface_, &InkCanvasSurface::editRequested, this, [this] {
        state_->setEditing(true);
        surface_->setFocus(Qt::MouseFocusReason);
    });
    connect(surface_, &InkCanvasSurface::contextMenuRequested, this, [this](QPoint at) {
        if (hooks_.openMenu) hooks_.openMenu(at);
    });
    enterFullscreen_ = new FullscreenToggleButton({.enter = true, .onPressed = [this] { openFullscreen(); }}, surface_);
    handle_ = new EdgeResizeHandle({.onPointerDown =
                                        [this](QMouseEvent* e) {
                                            state_->beginResize(e->globalPosition().y());
                                            grabMouse();
                                        },
                                    .accent = Qt::black,
                                    .axis = EdgeResizeHandle::Axis::horizontal},
                                   this);
    handle_->setCursor(Qt::SizeVerCursor);
    handle_->setAccessibleName(tr2("Drawing height", "绘图高度"));
    connect(state_.get(), &InkCanvasState::changed, this, &InkCanvasBlock::onStateChanged);
    connect(qApp, &QApplication::focusChanged, this, &InkCanvasBlock::onFocusChanged);
    onStateChanged();
}

InkCanvasBlock::~InkCanvasBlock() {
    if (overlay_) {
        // The note closed or the vault locked under the fullscreen view: it goes with the block.
        disconnect(overlay_, nullptr, this, nullptr);
        state_->setFullscreen(false);
        overlay_->dismiss();
    }
    if (state_->resizing()) state_->endResize();
    if (hooks_.flush) hooks_.flush();
}

void InkCanvasBlock::setPaperColor(const QColor& paper) {
    paper_ = paper;
    state_->followPaper(paper);
    surface_->setPaperColor(paper);
    enterFullscreen_->setInputs({.enter = true,
                                 .onPressed = [this] { openFullscreen(); },
                                 .background = paper,
                                 .foreground = paper.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : Qt::white});
    handle_->setInputs({.onPointerDown =
                            [this](QMouseEvent* e) {
                                state_->beginResize(e->globalPosition().y());
                                grabMouse();
                            },
                        .accent = paper.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : Qt::white,
                        .axis = EdgeResizeHandle::Axis::horizontal});
}

QWidget* InkCanvasBlock::makeToolRow(QWidget* parent, bool fullscreen) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("inkToolRow"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(2);
    auto button = [&](const QString& text, std::function<void()> act, bool checkable = false) {
        auto* b = new QToolButton(row);
        b->setText(text);
        b->setAccessibleName(text);
        b->setCheckable(checkable);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, row, [act = std::move(act)] { act(); });
        lay->addWidget(b);
        return b;
    };
    for (const ToolEntry& t : kTools) {
        QToolButton* b = button(
            tr2(t.en, t.zh), [this, tool = t.tool] { state_->setTool(tool); }, true);
        b->setProperty("inkTool", int(t.tool));
    }
    lay->addSpacing(8);
    button(tr2("Undo", "撤销"), [this] { state_->undo(); })->setObjectName(QStringLiteral("inkUndo"));
    button(tr2("Redo", "重做"), [this] { state_->redo(); })->setObjectName(QStringLiteral("inkRedo"));
    button(tr2("Fit", "适应"), [this] { state_->resetView(); });
    button(
        tr2("Pan", "平移"), [this] { state_->setNavMode(!state_->navMode()); }, true)
        ->setObjectName(QStringLiteral("inkPan"));
    lay->addStretch(1);
    if (fullscreen) button(tr2("Exit fullscreen", "退出全屏"), [this] { closeFullscreen(); });
    auto refresh = [this, row] {
        for (QToolButton* b : row->findChildren<QToolButton*>()) {
            const QVariant tool = b->property("inkTool");
            if (tool.isValid()) b->setChecked(tool.toInt() == int(state_->tool()));
            if (b->objectName() == QLatin1String("inkUndo")) b->setEnabled(state_->canUndo());
            if (b->objectName() == QLatin1String("inkRedo")) b->setEnabled(state_->canRedo());
            if (b->objectName() == QLatin1String("inkPan")) b->setChecked(state_->navMode());
        }
    };
    connect(state_.get(), &InkCanvasState::changed, row, refresh);
    refresh();
    return row;
}

int InkCanvasBlock::blockHeight() const {
    const bool editingInline = state_->editing() && !overlay_;
    const double h = state_->embedHeight() + (editingInline ? kToolRowHeight : 0) + kHandleRoom;
    return int(std::ceil(heightSnap_ ? heightSnap_(h) : h));
}

void InkCanvasBlock::setHeightSnap(std::function<double(double)> snap) {
    heightSnap_ = std::move(snap);
    onStateChanged();
}

QSize InkCanvasBlock::sizeHint() const { return {600, blockHeight()}; }

void InkCanvasBlock::onStateChanged() {
    const bool editingInline = state_->editing() && !overlay_;
    if (editingInline && !toolRow_) {
        toolRow_ = makeToolRow(this, false);
        toolRow_->show();
    } else if (!editingInline && toolRow_) {
        toolRow_->deleteLater();
        toolRow_ = nullptr;
    }
    enterFullscreen_->setVisible(editingInline && state_->phase() == InkLoadPhase::ready);
    handle_->setVisible(!overlay_);
    const int h = blockHeight();
    setFixedHeight(h);
    layoutChildren();
    if (h != lastHeight_) {
        lastHeight_ = h;
        emit heightChanged();
    }
}

void InkCanvasBlock::layoutChildren() {
    int y = 0;
    if (toolRow_) {
        toolRow_->setGeometry(0, 0, width(), kToolRowHeight);
        y = kToolRowHeight;
    }
    const int canvasHeight = int(std::lround(state_->embedHeight()));
    surface_->setGeometry(0, y, width(), canvasHeight);
    const QSize hs = handle_->sizeHint();
    handle_->setGeometry((width() - hs.width()) / 2, y + canvasHeight, hs.width(), kHandleRoom);
}

void InkCanvasBlock::resizeEvent(QResizeEvent*) { layoutChildren(); }

void InkCanvasBlock::mouseMoveEvent(QMouseEvent* event) {
    if (state_->resizing()) {
        state_->moveResize(event->globalPosition().y());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void InkCanvasBlock::mouseReleaseEvent(QMouseEvent* event) {
    if (state_->resizing()) {
        releaseMouse();
        state_->endResize();  // one step for the whole drag
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void InkCanvasBlock::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && state_->editing() && !overlay_) {
        leaveEditing();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InkCanvasBlock::onFocusChanged(QWidget* old, QWidget* now) {
    // Focus moving from the drawing to something else on the page ends edit mode.
    // Fullscreen is set before its overlay exists, which takes the focus while it is being made.
    if (overlay_ || state_->isFullscreen() || !state_->editing() || !within(old, this) || within(now, this) || !now)
        return;
    if (qobject_cast<QToolButton*>(now) && within(now, this)) return;
    leaveEditing();
}

void InkCanvasBlock::leaveEditing() {
    state_->setEditing(false);
    // Leaving edit mode forgets the view's box; the inline view keeps its size, so it is told
    // again, or the preview would be fitted to the whole canvas's width.
    state_->layoutViewport(QSizeF(surface_->size()));
    state_->resetView();
}

void InkCanvasBlock::openFullscreen() {
    if (overlay_ || state_->phase() != InkLoadPhase::ready || !window()) return;
    state_->setFullscreen(true);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("inkFullscreen"));
    panel->setAccessibleName(tr2("Drawing, full screen", "绘图，全屏"));
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(makeToolRow(panel, true));
    auto* big = new InkCanvasSurface(state_, panel);
    big->setPaperColor(paper_);
    connect(big, &InkCanvasSurface::contextMenuRequested, this, [this](QPoint at) {
        if (hooks_.openMenu) hooks_.openMenu(at);
    });
    lay->addWidget(big, 1);
    auto* exit =
        new FullscreenToggleButton({.enter = false,
                                    .onPressed = [this] { closeFullscreen(); },
                                    .background = paper_,
                                    .foreground = paper_.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : Qt::white},
                                   big);
    exit->show();
    overlay_ = new ModalOverlay(window(), panel, {.barrier = paper_, .dismissOnBarrier = false, .escapeCloses = true});
    overlay_->setPlacement([](const QSize& area, const QWidget&) { return QRect(QPoint(0, 0), area); });
    overlay_->updatePlacement();
    // The inline view waits under the overlay: it neither paints nor prepares tiles at its zoom.
    surface_->hide();
    connect(overlay_, &ModalOverlay::closed, this, [this] {
        overlay_ = nullptr;
        surface_->show();
        state_->setFullscreen(false);
        // The inline view was not resized while hidden: its box is told again before the fit.
        state_->layoutViewport(QSizeF(surface_->size()));
        state_->resetView();
        if (hooks_.flush) hooks_.flush();
        onStateChanged();
        surface_->setFocus(Qt::OtherFocusReason);
    });
    onStateChanged();
    big->setFocus(Qt::OtherFocusReason);
}

bool InkCanvasBlock::fullscreenOpen() const { return overlay_ != nullptr; }

void InkCanvasBlock::closeFullscreen() {
    // Only this block's own overlay, never whatever lies on top.
    if (overlay_) overlay_->dismiss();
}

}  // namespace skerrow
