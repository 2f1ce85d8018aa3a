#include "widgets/canvas/canvas_presentation_view.h"

#include "config/s.h"
#include "core/canvas/canvas_presentation.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace skerrow {

namespace {

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QIcon glyph(CanvasIcon icon, const QColor& ink, int size = 20) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintCanvasIcon(p, icon, QRectF(0, 0, size, size), ink);
    return QIcon(pm);
}

QIcon closeGlyph(const QColor& ink, int size = 20) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    const double a = size * 0.28, b = size * 0.72;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(b, a), QPointF(a, b));
    return QIcon(pm);
}

// One slide: a read-only board of the frame inside margins of 40 (80 below, room for the pill),
// fitted to its content once it first shows.
class SlideView : public QWidget {
public:
    SlideView(CanvasData data, const CanvasPresentationLook& look, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
        setAttribute(Qt::WA_NoSystemBackground);
        InfiniteCanvasConfig c;
        c.readOnly = true;
        c.isPreview = false;
        c.paperColorHex = look.paperColorHex;
        c.fontFamily = look.fontFamily;
        c.fontSize = look.fontSize;
        c.loadResourceBytes = look.loadResourceBytes;
        c.onChanged = [](CanvasData&) {};
        // A slide is fitted up to four times: its words grow with its cards.
        c.textFollowsZoom = true;
        board_ = new InfiniteCanvasWidget(&data_, std::move(c), this);
        board_->setObjectName(QStringLiteral("presentationSlideBoard"));
        board_->setAccessibleName(localizedOrEnglish(QStringLiteral("Slide"), QString::fromUtf8("幻灯片")));
        // The keys belong to the show.
        board_->setFocusPolicy(Qt::NoFocus);
    }
    ~SlideView() override { board_->releaseData(); }
    InfiniteCanvasWidget* board() const { return board_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        board_->setGeometry(rect().adjusted(40, 40, -40, -80));
        if (fitted_) board_->fitToView(60, 4);
    }
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (fitted_) return;
        const QPointer<SlideView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->isVisible()) return;
            self->fitted_ = true;
            self->board_->fitToView(60, 4);
        });
    }

private:
    CanvasData data_;
    InfiniteCanvasWidget* board_ = nullptr;
    bool fitted_ = false;
};

}  // namespace

CanvasPresentationView::CanvasPresentationView(CanvasData data, QList<CanvasNode> frames, CanvasPresentationLook look,
                                               std::function<void()> onExit, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), frames_(std::move(frames)), look_(std::move(look)), onExit_(std::move(onExit)) {
    setObjectName(QStringLiteral("canvasPresentation"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Presentation"), QString::fromUtf8("演示")));
    setFocusPolicy(Qt::StrongFocus);
    page_ = QVcolorFromHex(look_.paperColorHex);
    ink_ = QVgetHighContrastInkColor(page_);

    const QString buttons = QStringLiteral("QToolButton{background:transparent;border:1px solid transparent;border-radius:18px;}"
                                           "QToolButton:hover{background:%1;} QToolButton:focus{border-color:%2;}")
                                .arg(withAlpha(ink_, 0.10).name(QColor::HexArgb), withAlpha(ink_, 0.45).name(QColor::HexArgb));
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("presentationBar"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 6, 16, 6);
    row->setSpacing(8);
    close_ = new QToolButton(bar_);
    close_->setObjectName(QStringLiteral("presentationExit"));
    const QString exitText = localizedOrEnglish(QStringLiteral("Exit Presentation"), QString::fromUtf8("退出演示"));
    close_->setToolTip(exitText);
    close_->setAccessibleName(exitText);
    close_->setIcon(closeGlyph(ink_));
    close_->setIconSize(QSize(20, 20));
    close_->setFixedSize(36, 36);
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setStyleSheet(buttons);
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onExit_) onExit_();
    });
    title_ = new QLabel(bar_);
    title_->setObjectName(QStringLiteral("presentationTitle"));
    QFont tf = title_->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title_->setFont(tf);
    title_->setStyleSheet(QStringLiteral("color:%1;").arg(ink_.name()));
    row->addWidget(close_);
    row->addWidget(title_, 1);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("presentationSlides"));
    for (int i = 0; i < frames_.size(); ++i) {
        // Empty places until a slide is first shown.
        auto* place = new QWidget(stack_);
        place->setAttribute(Qt::WA_NoSystemBackground);
        stack_->addWidget(place);
        slides_.append(nullptr);
    }

    pill_ = new QWidget(this);
    pill_->setObjectName(QStringLiteral("presentationPill"));
    pill_->setAttribute(Qt::WA_StyledBackground);
    pill_->setStyleSheet(QStringLiteral("#presentationPill{background:%1;border-radius:20px;} %2")
                             .arg(withAlpha(page_, 0.85).name(QColor::HexArgb), buttons));
    auto* pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(4, 2, 4, 2);
    pillRow->setSpacing(6);
    auto pillButton = [this](const QString& name, CanvasIcon icon, const QString& en, const QString& zh) {
        auto* b = new QToolButton(pill_);
        b->setObjectName(name);
        b->setIcon(glyph(icon, ink_));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(36, 36);
        b->setToolTip(localizedOrEnglish(en, zh));
        b->setAccessibleName(localizedOrEnglish(en, zh));
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    prev_ = pillButton(QStringLiteral("presentationPrevious"), CanvasIcon::chevronLeft, QStringLiteral("Previous slide"),
                       QString::fromUtf8("上一张"));
    next_ = pillButton(QStringLiteral("presentationNext"), CanvasIcon::chevronRight, QStringLiteral("Next slide"),
                       QString::fromUtf8("下一张"));
    counter_ = new QLabel(pill_);
    counter_->setObjectName(QStringLiteral("presentationCounter"));
    QFont cf = counter_->font();
    cf.setPixelSize(14);
    counter_->setFont(cf);
    counter_->setStyleSheet(QStringLiteral("color:%1;").arg(ink_.name()));
    pillRow->addWidget(prev_);
    pillRow->addWidget(counter_);
    pillRow->addWidget(next_);
    connect(prev_, &QToolButton::clicked, this, [this] { previous(); });
    connect(next_, &QToolButton::clicked, this, [this] { next(); });
    for (QWidget* w : {static_cast<QWidget*>(close_), static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_)})
        w->installEventFilter(this);

    if (!frames_.isEmpty()) slideAt(0);
    refresh();
}

CanvasPresentationView::~CanvasPresentationView() {
    if (slide_) slide_->stop();
}

QString CanvasPresentationView::counterText() const {
    return QStringLiteral("%1 / %2").arg(currentIndex_ + 1).arg(frames_.size());
}

QString CanvasPresentationView::title() const {
    return localizedOrEnglish(QStringLiteral("Start Presentation"), QString::fromUtf8("开始演示")) +
           QString::fromUtf8("  ·  ") + counterText();
}

void CanvasPresentationView::refresh() {
    title_->setText(title());
    counter_->setText(counterText());
    prev_->setEnabled(currentIndex_ >= 1);
    next_->setEnabled(currentIndex_ < int(frames_.size()) - 1);
    pill_->adjustSize();
    placePill();
}

InfiniteCanvasWidget* CanvasPresentationView::slideBoard(int index) const {
    if (index < 0 || index >= slides_.size() || !slides_[index]) return nullptr;
    return static_cast<SlideView*>(slides_[index].data())->board();
}

bool CanvasPresentationView::sliding() const { return slide_ && slide_->state() == QAbstractAnimation::Running; }

QWidget* CanvasPresentationView::slideAt(int index) {
    if (!slides_[index]) {
        auto* slide = new SlideView(slideDataForFrame(data_, frames_[index]), look_, stack_);
        QWidget* place = stack_->widget(index);
        const bool current = stack_->currentWidget() == place;
        stack_->insertWidget(index, slide);
        stack_->removeWidget(place);
        place->deleteLater();
        if (current) stack_->setCurrentIndex(index);
        slides_[index] = slide;
        // Wheels and swipes on the slide page the show; the read-only board would swallow them.
        slide->installEventFilter(this);
        slide->board()->installEventFilter(this);
    }
    return slides_[index];
}

void CanvasPresentationView::goTo(int index) {
    if (index < 0 || index >= frames_.size() || index == currentIndex_) return;
    // A key held down: the running slide lands at once and the next one starts.
    if (slide_) {
        slide_->setCurrentTime(slide_->totalDuration());
        slide_->stop();
    }
    const int from = currentIndex_;
    QWidget* out = stack_->widget(from);
    QWidget* in = slideAt(index);
    currentIndex_ = index;
    refresh();
    const int w = stack_->width();
    const int dir = index > from ? 1 : -1;
    in->setGeometry(QRect(QPoint(dir * w, 0), stack_->size()));
    in->show();
    in->raise();
    auto* group = new QParallelAnimationGroup(this);
    for (auto [widget, start, end] : {std::tuple{out, QPoint(0, 0), QPoint(-dir * w, 0)}, std::tuple{in, QPoint(dir * w, 0), QPoint(0, 0)}}) {
        auto* a = new QPropertyAnimation(widget, "pos", group);
        a->setDuration(kSlideMs);
        a->setEasingCurve(QEasingCurve::OutCubic);
        a->setStartValue(start);
        a->setEndValue(end);
        group->addAnimation(a);
    }
    const QPointer<QWidget> outP(out), inP(in);
    connect(group, &QParallelAnimationGroup::finished, this, [this, outP, inP, index] {
        stack_->setCurrentIndex(index);
        if (outP) outP->move(0, 0);
        if (inP) inP->move(0, 0);
    });
    slide_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void CanvasPresentationView::next() {
    if (currentIndex_ < int(frames_.size()) - 1) goTo(currentIndex_ + 1);
}

void CanvasPresentationView::previous() {
    if (currentIndex_ > 0) goTo(currentIndex_ - 1);
}

bool CanvasPresentationView::handleKey(int key) { return step(int(presentationStepForKey(key))); }

bool CanvasPresentationView::step(int stepValue) {
    switch (PresentationStep(stepValue)) {
        case PresentationStep::exit:
            if (onExit_) onExit_();
            return true;
        case PresentationStep::next: next(); return true;
        case PresentationStep::previous: previous(); return true;
        case PresentationStep::none: return false;
    }
    return false;
}

void CanvasPresentationView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event->key())) QWidget::keyPressEvent(event);
}

bool CanvasPresentationView::slideInput(QEvent* event) {
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(event);
            QPoint d = w->angleDelta();
            if (d.isNull()) d = w->pixelDelta();
            // One page per notch: turns during a slide are let go, not saved up.
            if (sliding()) wheelSum_ = 0;
            else step(int(presentationStepForWheel(wheelSum_, d.x(), d.y())));
            event->accept();
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) swipeFrom_ = m->globalPosition();
            return true;
        }
        case QEvent::MouseMove: return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton && swipeFrom_) {
                const QPointF d = m->globalPosition() - *swipeFrom_;
                swipeFrom_.reset();
                step(int(presentationStepForSwipe(d.x(), d.y(), stack_->width())));
            }
            return true;
        }
        default: return false;
    }
}

bool CanvasPresentationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != close_ && watched != prev_ && watched != next_) return slideInput(event) || QWidget::eventFilter(watched, event);
    // Space on a focused button moves the show as it does anywhere else on the page.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (presentationStepForKey(key) != PresentationStep::none) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return false;
            }
            handleKey(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasPresentationView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), page_); }

void CanvasPresentationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int barH = 48;
    bar_->setGeometry(0, 0, width(), barH);
    stack_->setGeometry(0, barH, width(), std::max(0, height() - barH));
    placePill();
}

void CanvasPresentationView::placePill() {
    const QSize s = pill_->sizeHint();
    pill_->setGeometry((width() - s.width()) / 2, height() - 16 - s.height(), s.width(), s.height());
    pill_->raise();
}

void CanvasPresentationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    // After the first frame, as the page opens.
    const QPointer<CanvasPresentationView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace skerrow
