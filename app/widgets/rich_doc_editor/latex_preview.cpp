#include "widgets/rich_doc_editor/latex_preview.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"

#include "config/s.h"
#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace skerrow::rich {

namespace {

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

// Clamps with the lower bound winning when the range is empty.
double clampLow(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

class FormulaView : public QWidget {
public:
    FormulaView(LatexPreview& preview, QColor ink, QWidget* parent) : QWidget(parent), preview_(preview), ink_(ink) {
        setObjectName(QStringLiteral("latex_preview_formula"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
        const QSizeF s = preview_.renderer().size(preview_.source(), preview_.display(), pixelSize());
        return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
    }
    double pixelSize() const { return preview_.pixelSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        preview_.renderer().paint(p, QPointF(0, 0), preview_.source(), preview_.display(), pixelSize(), ink_);
    }

private:
    LatexPreview& preview_;
    QColor ink_;
};

}  // namespace

// ---- the card ------------------------------------------------------------------------------

LatexCard::LatexCard(LatexPreview& preview, QWidget* parent, QColor paper, QColor ink)
    : QFrame(parent), preview_(preview), ink_(ink) {
    setObjectName(QStringLiteral("latex_preview_card"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("LaTeX preview"), QStringLiteral("LaTeX 预览")));
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("#latex_preview_card { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "#latex_preview_header { background: %3; border-top-left-radius: 12px; border-top-right-radius: 12px; }"
                                 "QToolButton { border: none; color: %4; background: transparent; }")
                      .arg(paper.name(), withAlpha(ink, 0.08).name(QColor::HexArgb), withAlpha(ink, 0.03).name(QColor::HexArgb),
                           withAlpha(ink, 0.5).name(QColor::HexArgb)));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("latex_preview_header"));
    header->setFixedHeight(32);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    pin_ = new QToolButton(header);
    pin_->setObjectName(QStringLiteral("latex_preview_pin"));
    pin_->setFocusPolicy(Qt::NoFocus);
    pin_->setIconSize(QSize(18, 18));
    connect(pin_, &QToolButton::clicked, this, [this] { preview_.togglePin(); });
    auto* title = new QLabel(localizedOrEnglish(QStringLiteral("LaTeX Preview"), QStringLiteral("LaTeX 预览")), header);
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPixelSize(11);
    tf.setWeight(QFont::Medium);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(withAlpha(ink, 0.3).name(QColor::HexArgb)));
    close_ = new QToolButton(header);
    close_->setObjectName(QStringLiteral("latex_preview_close"));
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setText(QStringLiteral("✕"));
    const QString closeTip = localizedOrEnglish(QStringLiteral("Close preview (Esc)"), QStringLiteral("关闭预览 (Esc)"));
    close_->setToolTip(closeTip);
    close_->setAccessibleName(closeTip);
    connect(close_, &QToolButton::clicked, this, [this] { preview_.close(); });
    row->addWidget(pin_);
    row->addWidget(title, 1);
    row->addWidget(close_);
    box->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(withAlpha(ink, 0.05).name(QColor::HexArgb)));
    box->addWidget(divider);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("latex_preview_body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    auto* hb = new QHBoxLayout(holder);
    hb->setContentsMargins(16, 14, 16, 14);
    body_ = new FormulaView(preview_, ink, holder);
    hb->addWidget(body_, 0, Qt::AlignLeft | Qt::AlignTop);
    hb->addStretch(1);
    scroll->setWidget(holder);
    scroll->setWidgetResizable(true);
    box->addWidget(scroll, 1);
    grabGesture(Qt::PinchGesture);
    refresh();
}

void LatexCard::refresh() {
    const bool pinned = preview_.isPinned();
    pin_->setText(pinned ? QStringLiteral("◆") : QStringLiteral("◇"));
    const QString tip = pinned ? localizedOrEnglish(QStringLiteral("Unpin preview"), QStringLiteral("取消固定"))
                               : localizedOrEnglish(QStringLiteral("Pin preview"), QStringLiteral("固定预览"));
    pin_->setToolTip(tip);
    pin_->setAccessibleName(tip);
    pin_->setStyleSheet(pinned ? QStringLiteral("color: %1;").arg(palette().color(QPalette::Highlight).name()) : QString());
    body_->updateGeometry();
    body_->setFixedSize(body_->sizeHint());
    body_->update();
}

void LatexCard::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }
    preview_.wheelZoom(event->angleDelta().y() <= 0);
    event->accept();
}

bool LatexCard::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            preview_.pinch(1.0 + g->value());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            preview_.pinch(pinch->scaleFactor());
            return true;
        }
    }
    return QFrame::event(event);
}

void LatexCard::mousePressEvent(QMouseEvent* event) {
    dragFrom_ = event->globalPosition();
    preview_.cardPressed();
    event->accept();
}

void LatexCard::mouseReleaseEvent(QMouseEvent* event) {
    preview_.cardReleased();
    QFrame::mouseReleaseEvent(event);
}

void LatexCard::enterEvent(QEnterEvent* event) {
    preview_.cardEntered();
    QFrame::enterEvent(event);
}

void LatexCard::leaveEvent(QEvent* event) {
    preview_.cardLeft();
    QFrame::leaveEvent(event);
}

void LatexCard::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !preview_.isPinned()) return;
    const QPointF now = event->globalPosition();
    preview_.dragBy(now - dragFrom_);
    dragFrom_ = now;
}

void LatexCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (!preview_.isPinned() || preview_.host().escapeClosesPinned)) {
        preview_.close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- the preview ---------------------------------------------------------------------------

LatexPreview::LatexPreview(RichDocEditor& editor)
    : LatexPreview(static_cast<QWidget&>(editor), {}, LatexCardHost::richEditor()) {
    editor_ = &editor;
    connect(&editor, &RichDocEditor::selectionChanged, this, &LatexPreview::onSelectionChanged);
}

LatexPreview::LatexPreview(QWidget& field, std::function<QColor()> paper, LatexCardHost host)
    : QObject(&field), field_(&field), paperOf_(std::move(paper)), host_(host), renderer_(std::make_shared<TypesetMathRenderer>()) {
    new TypesetRelayout(this, [this](const QSet<QString>& keys) {
        if (card_ && keys.contains(TypesetMathRenderer::keyFor(source_, display_))) rebuild();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !field_ || (now != field_ && !field_->isAncestorOf(now) && (!card_ || !card_->isAncestorOf(now))))
            onFocusLeft();
    });
    qApp->installEventFilter(this);
}

void LatexPreview::afterFrame(std::function<void()> step) {
    if (editor_) {
        editor_->afterFrame(std::move(step));
        return;
    }
    QTimer::singleShot(0, this, std::move(step));
}

QColor LatexPreview::paper() const {
    if (editor_) return editorPaperColor(*editor_);
    const QColor c = paperOf_ ? paperOf_() : QColor();
    return c.isValid() ? c : (field_ ? field_->palette().color(QPalette::Base) : QColor(Qt::white));
}

LatexPreview::~LatexPreview() {
    qApp->removeEventFilter(this);
    if (card_) delete card_.data();
}

QSize LatexPreview::windowSize() const {
    const QWidget* w = field_ ? field_->window() : nullptr;
    return w ? w->size() : (field_ ? field_->size() : QSize());
}

QRectF LatexPreview::cardGeometry() const {
    const QSize win = windowSize();
    const double W = win.width(), H = win.height();
    const double w = std::clamp(0.42 * W, 280.0, 520.0);
    const double h = std::clamp(0.35 * H, 120.0, 220.0);
    QSizeF content = renderer_->size(source_, display_, pixelSize());
    const double cw = std::clamp(content.width() + 34, 200.0, w);
    const double ch = std::min(h, content.height() + 32 + 1 + 28 + 2 + (content.width() + 34 > w ? 14 : 0));
    QPointF at;
    if (pinned_) {
        // However far it is dragged, the pinned card keeps inside the window.
        const double inset = host_.pinnedInset;
        const double tall = host_.pinnedHeight > 0 ? host_.pinnedHeight : ch;
        at = {clampLow(offset_.x(), inset, W - cw - inset), clampLow(offset_.y(), inset, H - tall - inset)};
    } else {
        at = {clampLow(rect_.left(), 12, W - w - 12), clampLow(rect_.bottom() + 48, 12, H - h - 12)};
    }
    return {at, QSizeF(cw, ch)};
}

void LatexPreview::place() {
    if (!card_) return;
    const QRectF g = cardGeometry();
    card_->setGeometry(g.toRect());
    card_->raise();
}

void LatexPreview::rebuild() {
    if (!card_) return;
    card_->refresh();
    place();
}

bool LatexPreview::maybeShow(const QRectF& caretRect) {
    std::optional<LatexAtSelection> found;
    if (editor_ && editor_->editorReady())
        if (const std::optional<kit::DocumentSelection> sel = editor_->composer().selection())
            found = findLatexAtSelection(editor_->document(), *sel);
    if (!found) {
        if (!pinned_) dismissLater();
        return false;
    }
    schedule(caretRect, found->source, found->display);
    return true;
}

void LatexPreview::schedule(const QRectF& rect, const QString& source, bool display) {
    pendingRect_ = rect;
    pendingSource_ = source;
    pendingBlock_ = display;
    if (scheduled_) return;
    scheduled_ = true;
    QPointer<LatexPreview> self = this;
    afterFrame([self] {
        if (!self) return;
        self->scheduled_ = false;
        if (!self->field_ || !self->field_->isVisible() || !self->pendingRect_ || !self->pendingSource_) return;
        const QRectF r = *self->pendingRect_;
        const QString s = *self->pendingSource_;
        self->pendingRect_.reset();
        self->pendingSource_.reset();
        self->show(r, s, self->pendingBlock_);
    });
}

void LatexPreview::show(const QRectF& rect, const QString& source, bool display) {
    const double keep = scale_;
    dismissNow();
    scale_ = keep;
    rect_ = rect;
    source_ = source;
    display_ = display;
    if (!field_) return;
    QWidget* window = field_->window();
    const QColor paperColor = paper();
    card_ = new LatexCard(*this, window, paperColor, EditorToast::inkFor(paperColor));
    place();
    card_->show();
    card_->raise();
    emit traced({{"event", "latexCard"}, {"state", "shown"}, {"source", source}, {"display", display}, {"pinned", pinned_}});
}

void LatexPreview::dismissLater() {
    if (!card_) return;
    QPointer<LatexCard> old = card_;
    card_.clear();
    scale_ = 1.0;
    old->hide();
    afterFrame([old] {
        if (old) old->deleteLater();
    });
    emit traced({{"event", "latexCard"}, {"state", "closed"}});
}

void LatexPreview::dismissNow() {
    if (!card_) return;
    delete card_.data();
    card_.clear();
    scale_ = 1.0;
}

void LatexPreview::pointerDown(std::function<std::optional<LatexPointerHit>()> find) {
    hide_.stop();
    openedByPointer_ = false;
    auto attempt = [this, find] {
        const std::optional<LatexPointerHit> hit = find ? find() : std::nullopt;
        if (!hit) {
            dismiss();
            return;
        }
        show(hit->rect, hit->source, hit->display);
        openedByPointer_ = true;
        // A hide asked for while the press was still being answered no longer holds.
        hide_.stop();
    };
    QPointer<LatexPreview> self = this;
    afterFrame([self, attempt] {
        if (self) attempt();
    });
    retry_.start(40, [this, attempt] {
        if (!isShown()) attempt();
    });
}

void LatexPreview::pointerExit() {
    if (openedByPointer_) return;
    hide_.start(120, [this] {
        if (!hovering_ && !pressing_ && !pinToggle_) dismiss();
    });
}

void LatexPreview::dismiss() {
    if (pinned_) return;
    hide_.stop();
    openedByPointer_ = false;
    dismissLater();
    pressing_ = false;
    hovering_ = false;
}

void LatexPreview::cardEntered() {
    hide_.stop();
    hovering_ = true;
}

void LatexPreview::cardLeft() {
    if (!pinToggle_) hovering_ = false;
}

void LatexPreview::cardPressed() { pressing_ = true; }

void LatexPreview::cardReleased() {
    QPointer<LatexPreview> self = this;
    afterFrame([self] {
        if (self) self->pressing_ = false;
    });
}

void LatexPreview::togglePin() {
    if (!card_) return;
    // The guard holds until 100 ms after the next frame: the card's own redraw must not read as
    // the pointer leaving it.
    pinToggle_ = true;
    hide_.stop();
    hovering_ = true;
    QPointer<LatexPreview> self = this;
    afterFrame([self] {
        if (!self) return;
        self->pinGuard_.start(100, [self] {
            if (self) self->pinToggle_ = false;
        });
    });
    if (pinned_ && host_.unpinCloses) {
        close();
        return;
    }
    const bool next = !pinned_;
    if (next && offset_.x() < 0 && offset_.y() < 0) offset_ = cardGeometry().topLeft();
    pinned_ = next;
    emit traced({{"event", "latexCard"}, {"state", pinned_ ? "pinned" : "unpinned"}});
    // The card is kept and redrawn: the pin button that called this is one of its children,
    // still inside its click when this returns.
    rebuild();
}

void LatexPreview::close() {
    pinned_ = false;
    offset_ = {-1, -1};
    dismiss();
}

void LatexPreview::wheelZoom(bool down) {
    const double next = host_.wheelStep > 0 ? scale_ + (down ? -host_.wheelStep : host_.wheelStep) : scale_ * (down ? 0.9 : 1.1);
    scale_ = std::clamp(next, host_.minScale, host_.maxScale);
    rebuild();
}

void LatexPreview::pinch(double factor) {
    if (std::abs(factor - 1.0) < 0.005) return;
    scale_ = std::clamp(scale_ * factor, host_.minScale, host_.maxScale);
    rebuild();
}

void LatexPreview::dragBy(const QPointF& delta) {
    if (!pinned_) return;
    offset_ += delta;
    offset_ = cardGeometry().topLeft();  // dragging back turns at the window's edge
    place();
}

void LatexPreview::onSelectionChanged() {
    if (!editor_ || !editor_->editorReady()) return;
    if (!editor_->composer().selection().has_value()) {
        if (card_ && !pinned_) dismissNow();
        return;
    }
    kit::DocumentEditorView& view = editor_->view();
    const QRectF caret = view.caretRectInViewport();
    QWidget* window = editor_->window();
    const QPoint topLeft = view.viewport()->mapTo(window, caret.topLeft().toPoint());
    maybeShow(QRectF(topLeft, caret.size()));
}

void LatexPreview::onFocusLeft() {
    if (card_ && !pinned_) {
        dismissNow();
        emit traced({{"event", "latexCard"}, {"state", "closed"}, {"why", "focus"}});
    }
}

bool LatexPreview::eventFilter(QObject* watched, QEvent* event) {
    // The type first: other events also come while the card is being destroyed.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress) return false;
    if (!card_) return false;
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (pinned_ && !(escape && host_.escapeClosesPinned)) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == card_->window() && !card_->isAncestorOf(w) && w != card_) {
            // A click outside closes the card and still reaches what it hit.
            close();
        }
    } else if (escape) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == card_->window()) close();
    }
    return false;
}

}  // namespace skerrow::rich
