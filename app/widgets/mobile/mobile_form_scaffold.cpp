#include "widgets/mobile/mobile_form_scaffold.h"

#include "widgets/common/theme_roles.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr int kTitleHeight = 56;

// The band above the bottom bar: the surface colour from clear to 92 %.
class FadeBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor surface = UiColors::of(*this).surface;
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, faded(surface, 0.0));
        g.setColorAt(1, faded(surface, 0.92));
        QPainter(this).fillRect(rect(), g);
    }
};

}  // namespace

MobileFormScaffold::MobileFormScaffold(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("mobileFormScaffold"));
    setAutoFillBackground(true);
    titleBar_ = new QWidget(this);
    auto* t = new QHBoxLayout(titleBar_);
    t->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(config_.title, titleBar_);
    title->setObjectName(QStringLiteral("scaffoldTitle"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    t->addWidget(title, 1);
    for (QWidget* a : config_.actions) t->addWidget(a);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget(scroll_);
    auto* c = new QVBoxLayout(content_);
    c->addStretch(1);
    if (config_.body) c->addWidget(config_.body);
    c->addStretch(1);
    scroll_->setWidget(content_);

    fade_ = new FadeBand(this);
    fade_->setAttribute(Qt::WA_TransparentForMouseEvents);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("bottomBar"));
    bar_->setAutoFillBackground(true);
    auto* shadow = new QGraphicsDropShadowEffect(bar_);
    shadow->setColor(QColor(0, 0, 0, 64));  // the shadow colour at alpha 0.25
    shadow->setBlurRadius(16);
    shadow->setOffset(0, -2);
    bar_->setGraphicsEffect(shadow);
    auto* b = new QHBoxLayout(bar_);
    b->setContentsMargins(16, 8, 16, 8);
    b->setSpacing(8);
    for (QWidget* s : config_.secondaryActions) b->addWidget(s);
    if (config_.primaryAction) b->addWidget(config_.primaryAction, 1);

    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScrollMetrics(); });
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &MobileFormScaffold::onFocusChanged);
    if (QInputMethod* im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
            setKeyboardInset(im->isVisible() ? int(im->keyboardRectangle().height()) : 0);
        });
    }
    relayout();
    QTimer::singleShot(0, this, [this] { onScrollMetrics(); });
}

// The children go after this destructor, and their focus changes must not reach it.
MobileFormScaffold::~MobileFormScaffold() { disconnect(focusConnection_); }

void MobileFormScaffold::setKeyboardInset(int inset) {
    inset_ = std::max(0, inset);
    relayout();
}

bool MobileFormScaffold::fadeVisible() const { return !fade_->isHidden(); }

bool MobileFormScaffold::requestBack() {
    if (!config_.allowBack) return false;
    emit backRequested();
    return true;
}

void MobileFormScaffold::relayout() {
    const int w = width();
    const int h = height();
    titleBar_->setGeometry(0, 0, w, kTitleHeight);
    scroll_->setGeometry(0, kTitleHeight, w, std::max(0, h - kTitleHeight));
    // The form keeps clear of the bar and the keyboard at its end.
    content_->layout()->setContentsMargins(16, 16, 16, inset_ + kBarHeight + 16);
    bar_->setGeometry(0, h - inset_ - kBarHeight, w, kBarHeight);
    fade_->setGeometry(0, h - inset_ - kBarHeight - 16, w, 16);
    fade_->setVisible(canScroll_ && inset_ > 0);
    bar_->raise();
    fade_->raise();
}

void MobileFormScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MobileFormScaffold::onScrollMetrics() {
    const bool can = scroll_->verticalScrollBar()->maximum() > 0;
    if (can == canScroll_) return;
    canScroll_ = can;
    relayout();
}

void MobileFormScaffold::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)) {
        requestBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MobileFormScaffold::onFocusChanged(QWidget*, QWidget* now) {
    if (!now || now == lastHandled_ || !content_->isAncestorOf(now)) return;
    if (inset_ <= 0) return;
    lastHandled_ = now;
    QPointer<QWidget> target(now);
    QTimer::singleShot(0, this, [this, target] {
        if (!target || QApplication::focusWidget() != target) return;
        // The field's centre at 40 % of the visible height.
        const int visible = std::max(1, scroll_->viewport()->height() - inset_ - kBarHeight);
        const int centre = target->mapTo(content_, QPoint(0, target->height() / 2)).y();
        QScrollBar* bar = scroll_->verticalScrollBar();
        const int value = std::clamp(centre - int(visible * 0.4), bar->minimum(), bar->maximum());
        if (animation_) animation_->stop();
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(value);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        animation_ = animation;
    });
}

}  // namespace skerrow
