#include "widgets/ink_canvas/ink_select_overlay.h"

#include "config/s.h"
#include "core/ink_canvas/ink_canvas_actions.h"
#include "core/ink_canvas/ink_overlays.h"
#include "utils/color_utils.h"
#include "widgets/blocks/block_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <cmath>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString copiedText(int n) { return inkCopiedMessage(n); }

}  // namespace

InkSelectOverlay::InkSelectOverlay(std::shared_ptr<InkCanvasState> state, QWidget* surface)
    : QWidget(surface), state_(std::move(state)), surface_(surface) {
    setObjectName(QStringLiteral("inkSelectOverlay"));
    setFocusPolicy(Qt::NoFocus);
    surface_->installEventFilter(this);
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("inkSelectionBar"));
    bar_->setAccessibleName(t("Selection actions", "选区操作"));
    bar_->setFixedSize(int(kInkActionBarWidth), int(kInkActionBarHeight));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    struct Action {
        const char* id;
        const char* en;
        const char* zh;
        rich::BlockIcon icon;
    };
    static const Action actions[] = {{"copy", "Copy", "复制", rich::BlockIcon::copy},
                                     {"cut", "Cut", "剪切", rich::BlockIcon::cut},
                                     {"delete", "Delete", "删除", rich::BlockIcon::deleteOutline},
                                     {"paste", "Paste", "粘贴", rich::BlockIcon::paste}};
    for (const Action& a : actions) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(QStringLiteral("inkSelection_") + QString::fromLatin1(a.id));
        b->setProperty("inkIcon", int(a.icon));
        b->setAccessibleName(t(a.en, a.zh));
        b->setToolTip(b->accessibleName());
        b->setAutoRaise(true);
        b->setFixedSize(36, 36);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        const QString id = QString::fromLatin1(a.id);
        // The bar acts on the press and keeps it: a press here never starts a marquee.
        connect(b, &QToolButton::pressed, this, [this, id] {
            if (id == QLatin1String("copy")) {
                if (const int n = state_->copySelection(); n > 0 && message_) message_(copiedText(n));
            } else if (id == QLatin1String("cut")) {
                if (const int n = state_->copySelection(); n > 0) {
                    if (message_) message_(copiedText(n));
                    state_->deleteSelection();
                }
            } else if (id == QLatin1String("delete")) {
                state_->deleteSelection();
            } else {
                const InkCanvasState::PasteResult r = state_->paste();
                if (!r.refusal.isEmpty() && message_) message_(r.refusal);
            }
        });
        row->addWidget(b);
    }
    connect(state_.get(), &InkCanvasState::changed, this, &InkSelectOverlay::refresh);
    connect(state_.get(), &InkCanvasState::viewChanged, this, &InkSelectOverlay::refresh);
    setPaperColor(paper_);
    refresh();
}

void InkSelectOverlay::setPaperColor(const QColor& paper) {
    paper_ = paper;
    const QColor ink = QVgetHighContrastInkColor(paper);
    bar_->setStyleSheet(QStringLiteral("#inkSelectionBar { background: %1; border: 1px solid rgba(%2,%3,%4,0.2); border-radius: 8px; }"
                                       " QToolButton { color: %5; }")
                            .arg(paper.name())
                            .arg(ink.red())
                            .arg(ink.green())
                            .arg(ink.blue())
                            .arg(QColor(ink.red(), ink.green(), ink.blue()).name()));
    // The bar's icons in the paper's ink, drawn (not font glyphs, which a system may lack).
    for (auto* b : bar_->findChildren<QToolButton*>()) {
        QPixmap pm(36, 36);
        pm.fill(Qt::transparent);
        QPainter ip(&pm);
        ip.setRenderHint(QPainter::Antialiasing);
        rich::paintBlockIcon(ip, rich::BlockIcon(b->property("inkIcon").toInt()), QRectF(9, 9, 18, 18), ink);
        ip.end();
        b->setIcon(QIcon(pm));
        b->setIconSize(QSize(36, 36));
    }
    update();
}

InkSelectionIds InkSelectOverlay::ids() const { return {state_->selectedStrokeIds(), state_->selectedEntityIds()}; }

std::optional<QRectF> InkSelectOverlay::unionBounds() const {
    return inkSelectedUnionBounds(ids(), state_->strokes(), state_->entities());
}

InkSelectionRules InkSelectOverlay::rules() const { return InkSelectionRules(state_->effectiveLayers()); }

void InkSelectOverlay::resetGesture() {
    gesture_ = Gesture::idle;
    lasso_.clear();
    moveDelta_ = {};
    handle_ = SelectionHandle::none;
    transform_ = {};
}

void InkSelectOverlay::refresh() {
    const bool want = state_->editing() && state_->phase() == InkLoadPhase::ready && !state_->panning() &&
                      state_->tool() == InkTool::select && !state_->eyedropper().active();
    if (geometry() != surface_->rect()) setGeometry(surface_->rect());
    if (!want && gesture_ != Gesture::idle) resetGesture();
    if (want != isVisible()) setVisible(want);
    if (!want) return;
    raise();
    placeBar();
    update();
}

void InkSelectOverlay::placeBar() {
    const std::optional<QRectF> u = unionBounds();
    const bool show = u && !ids().empty() && gesture_ != Gesture::handle;
    bar_->setVisible(show);
    if (!show) return;
    // The bar keeps its size on screen: placed in the view, clear of the handles at any zoom.
    const InkViewTransform& v = state_->view();
    const QRectF moved = u->translated(moveDelta_);
    const QRectF inView(v.toViewport(moved.topLeft()), v.toViewport(moved.bottomRight()));
    const QRectF r = inkActionBarViewRect(inView, QSizeF(size()));
    bar_->move(int(std::lround(r.left())), int(std::lround(r.top())));
    bar_->raise();
}

bool InkSelectOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == surface_ && event->type() == QEvent::Resize) refresh();
    return QWidget::eventFilter(watched, event);
}

void InkSelectOverlay::press(QPointF viewPoint) {
    const QPointF p = state_->view().toCanvas(viewPoint);
    const std::optional<QRectF> u = unionBounds();
    SelectionHandle handle = SelectionHandle::none;
    // The bar is a child that takes its own presses; none reaches here.
    // The handles keep their size on screen: their reach is in pixels.
    const double unit = state_->view().scale > 0 ? 1 / state_->view().scale : 1;
    switch (inkSelectPressGesture(p, true, ids(), u, std::nullopt, state_->lassoSelect(), &handle, unit)) {
        case InkSelectPress::ignored:
        case InkSelectPress::actionBar: return;
        case InkSelectPress::handle:
            gesture_ = Gesture::handle;
            handle_ = handle;
            startRect_ = *u;
            pivot_ = pivotForHandle(handle, *u);
            rotateStartAngle_ = std::atan2(p.y() - pivot_.y(), p.x() - pivot_.x());
            captured_ = ids();
            transform_ = InkTransform{.pivot = pivot_};
            break;
        case InkSelectPress::move:
            gesture_ = Gesture::move;
            anchor_ = p;
            moveDelta_ = {};
            break;
        case InkSelectPress::newLasso:
            gesture_ = Gesture::lasso;
            lasso_ = {p};
            state_->clearSelection();
            break;
        case InkSelectPress::newMarquee:
            gesture_ = Gesture::marquee;
            anchor_ = current_ = p;
            state_->clearSelection();
            break;
    }
    placeBar();
    update();
}

void InkSelectOverlay::drag(QPointF p, bool shift) {
    switch (gesture_) {
        case Gesture::idle: return;
        case Gesture::marquee: {
            current_ = p;
            const InkSelectionIds picked = rules().marquee(anchor_, current_, state_->strokes(), state_->entities());
            state_->setSelection(picked.strokes, picked.entities);
            break;
        }
        case Gesture::lasso: {
            const QPointF d = p - lasso_.back();
            if (QPointF::dotProduct(d, d) < 4) return;
            lasso_.append(p);
            const InkSelectionIds picked = rules().lasso(lasso_, state_->strokes(), state_->entities());
            state_->setSelection(picked.strokes, picked.entities);
            break;
        }
        case Gesture::move: moveDelta_ = p - anchor_; break;
        case Gesture::handle:
            if (handle_ == SelectionHandle::rotate) {
                const double angle = std::atan2(p.y() - pivot_.y(), p.x() - pivot_.x()) - rotateStartAngle_;
                transform_ = InkTransform{.pivot = pivot_, .rotation = snapRotation(shift, angle)};
            } else {
                const auto [sx, sy] = scaleForHandle(handle_, pivot_, p, shift, startRect_);
                transform_ = InkTransform{.pivot = pivot_, .scaleX = sx, .scaleY = sy};
            }
            break;
    }
    placeBar();
    update();
}

void InkSelectOverlay::move(QPointF viewPoint, bool shift) { drag(state_->view().toCanvas(viewPoint), shift); }

void InkSelectOverlay::release(QPointF viewPoint, bool shift) {
    const QPointF p = state_->view().toCanvas(viewPoint);
    drag(p, shift);
    const Gesture done = gesture_;
    const QPointF delta = moveDelta_;
    const InkTransform transform = transform_;
    const InkSelectionIds captured = captured_;
    resetGesture();
    if (done == Gesture::move) {
        if (const std::optional<InkSelectionCommit> c = inkCommitMove(delta, ids(), state_->strokes(), state_->entities()))
            state_->applySelectionCommit(*c);
    } else if (done == Gesture::handle && !transform.isIdentity()) {
        if (const std::optional<InkSelectionCommit> c =
                inkCommitTransform(transform, captured, state_->strokes(), state_->entities()))
            state_->applySelectionCommit(*c);
    }
    placeBar();
    update();
}

void InkSelectOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!surface_->hasFocus()) surface_->setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) press(event->position());
}

void InkSelectOverlay::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (event->buttons() & Qt::LeftButton) move(event->position(), event->modifiers() & Qt::ShiftModifier);
}

void InkSelectOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) release(event->position(), event->modifiers() & Qt::ShiftModifier);
}

void InkSelectOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const InkViewTransform& v = state_->view();
    p.translate(v.translation);
    p.scale(v.scale, v.scale);
    InkSelectionOverlayPainter painter;
    painter.color = QVgetHighContrastInkColor(paper_);
    if (gesture_ == Gesture::lasso) painter.lassoPoints = lasso_;
    if (gesture_ == Gesture::marquee) painter.marqueeRect = QRectF(anchor_, current_).normalized();
    const std::optional<QRectF> u = unionBounds();
    if (gesture_ == Gesture::handle) {
        painter.selectionRect = startRect_;
        painter.pivot = pivot_;
        painter.scaleX = transform_.scaleX;
        painter.scaleY = transform_.scaleY;
        painter.rotation = transform_.rotation;
    } else if (u) {
        painter.selectionRect = u->translated(moveDelta_);
    }
    painter.showHandles = u && !ids().empty();
    painter.handleUnit = v.scale > 0 ? 1 / v.scale : 1;
    painter.paint(p, QSizeF(state_->attrs().width, state_->attrs().height));
}

}  // namespace skerrow
