#include "widgets/common/mini_header_bar.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/chrome_icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace skerrow {

namespace {

// A line icon of a given size in a colour.
class IconView : public QWidget {
public:
    IconView(chrome::Icon icon, int size, QWidget* parent) : QWidget(parent), icon_(icon), size_(size) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        chrome::paintIcon(p, icon_, QRectF(0, 0, size_, size_), color_);
    }

private:
    chrome::Icon icon_;
    int size_;
    QColor color_;
};

// The small clickable marker with a tooltip: a 12-pixel icon with 4 of padding, the
// whole padded square an opaque tap target.
class StatusIcon : public QWidget {
public:
    StatusIcon(chrome::Icon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }
    void set(const QString& tooltip, const QColor& color, std::function<void()> onTap) {
        setToolTip(tooltip);
        color_ = color;
        onTap_ = std::move(onTap);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        chrome::paintIcon(p, icon_, QRectF(4, 4, 12, 12), color_);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    chrome::Icon icon_;
    QColor color_;
    std::function<void()> onTap_;
};

// The title on one line, cut with an ellipsis to the width it is given.
class TitleView : public QWidget {
public:
    explicit TitleView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents, false); }
    void set(const QString& text, const QColor& color, int maxWidth) {
        text_ = text;
        color_ = color;
        QFont f = font();
        f.setPointSizeF(11);
        f.setWeight(QFont::Normal);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
        setFont(f);
        const int natural = QFontMetrics(f).horizontalAdvance(text_) + 2;
        setFixedSize(std::max(0, std::min(natural, maxWidth)), QFontMetrics(f).height());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(color_);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }
    // Clicks go on to the bar.
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }

private:
    QString text_;
    QColor color_;
};

// The hover pill's rounded fill.
class Pill : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::MiniHeaderBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Button);
    return nullptr;
}

}  // namespace

MiniHeaderBar::MiniHeaderBar(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("miniHeaderBar"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setMaximumWidth(kMaxWidth);

    content_ = new QWidget(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_ = new IconView(chrome::Icon::arrowUp, 14, content_);
    hint_->setObjectName(QStringLiteral("miniHeaderHint"));
    hintEffect_ = new QGraphicsOpacityEffect(hint_);
    hint_->setGraphicsEffect(hintEffect_);

    auto* pill = new Pill(this);
    pill_ = pill;
    pill_->setObjectName(QStringLiteral("miniHeaderPill"));
    auto* row = new QHBoxLayout(pill_);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(0);
    arrow_ = new IconView(chrome::Icon::arrowUp, 14, pill_);
    titleLabel_ = new TitleView(pill_);
    titleLabel_->setObjectName(QStringLiteral("miniHeaderTitle"));
    lock_ = new StatusIcon(chrome::Icon::lock, pill_);
    lock_->setObjectName(QStringLiteral("miniHeaderLock"));
    pin_ = new StatusIcon(chrome::Icon::pushPin, pill_);
    pin_->setObjectName(QStringLiteral("miniHeaderPin"));
    row->addWidget(arrow_);
    row->addSpacing(4);
    row->addWidget(titleLabel_);
    row->addSpacing(6);
    row->addWidget(lock_);
    row->addSpacing(4);
    row->addWidget(pin_);
    pillEffect_ = new QGraphicsOpacityEffect(pill_);
    pill_->setGraphicsEffect(pillEffect_);

    hintFade_ = new QPropertyAnimation(hintEffect_, "opacity", this);
    pillFade_ = new QPropertyAnimation(pillEffect_, "opacity", this);
    lift_ = new QPropertyAnimation(this, "pos", this);
    for (QPropertyAnimation* a : {hintFade_, pillFade_, lift_}) a->setDuration(kAnimationMs);
    lift_->setEasingCurve(QEasingCurve::OutCubic);
    lift_->setTargetObject(content_);  // the layers move together; the bar's own place stays
    rebuild();
}

void MiniHeaderBar::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

QString MiniHeaderBar::shownTitle() const {
    return inputs_.title.isEmpty() ? localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")) : inputs_.title;
}

QString MiniHeaderBar::accessibilityLabel() const {
    return localized(QStringLiteral("Click to scroll to top"), QStringLiteral("点击回到顶部")) + QStringLiteral(": ") +
           shownTitle();
}

bool MiniHeaderBar::isDark() const { return relativeLuminance(inputs_.background) < 0.5; }

double MiniHeaderBar::hintOpacity() const { return hovered_ ? 0.0 : 1.0; }
double MiniHeaderBar::pillOpacity() const { return hovered_ ? 1.0 : 0.0; }
int MiniHeaderBar::hoverLift() const { return hovered_ ? qRound(kHeight * 0.07) : 0; }

void MiniHeaderBar::rebuild() {
    const bool dark = isDark();
    const QString scrollHint = localized(QStringLiteral("Click to scroll to top"), QStringLiteral("点击回到顶部"));
    setAccessibleName(accessibilityLabel());
    static_cast<IconView*>(hint_)->setColor(withOpacity(inputs_.ink, dark ? 0.22 : 0.15));
    static_cast<Pill*>(pill_)->fill = dark ? QColor(255, 255, 255, qRound(0.10 * 255)) : QColor(0, 0, 0, qRound(0.05 * 255));
    static_cast<IconView*>(arrow_)->setColor(withOpacity(inputs_.ink, dark ? 0.55 : 0.5));
    const QColor faint = withOpacity(inputs_.ink, dark ? 0.6 : 0.55);
    int room = kMaxWidth - 20 - 14 - 4;
    if (inputs_.hasNotePassword) room -= 26;
    if (inputs_.pinned) room -= 24;
    static_cast<TitleView*>(titleLabel_)->set(shownTitle(), faint, room);
    titleLabel_->setToolTip(scrollHint);
    static_cast<StatusIcon*>(lock_)->set(localized(QStringLiteral("Unlock Note"), QStringLiteral("解锁笔记")), faint,
                                         inputs_.onUnlock);
    static_cast<StatusIcon*>(pin_)->set(localized(QStringLiteral("Unpin Note"), QStringLiteral("取消置顶")), faint,
                                        inputs_.onUnpin);
    lock_->setVisible(inputs_.hasNotePassword);
    pin_->setVisible(inputs_.pinned);
    // The spacing before a hidden marker goes with it.
    auto* row = static_cast<QHBoxLayout*>(pill_->layout());
    row->itemAt(3)->spacerItem()->changeSize(inputs_.hasNotePassword ? 6 : 0, 0);
    row->itemAt(5)->spacerItem()->changeSize(inputs_.pinned ? 4 : 0, 0);
    row->invalidate();
    pill_->adjustSize();
    updateGeometry();
    hintEffect_->setOpacity(hintOpacity());
    pillEffect_->setOpacity(pillOpacity());
    pill_->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered_);
    place();
    update();
}

void MiniHeaderBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

QSize MiniHeaderBar::sizeHint() const {
    return QSize(std::min(kMaxWidth, std::max(pill_->sizeHint().width(), 14)), kHeight);
}

QSize MiniHeaderBar::minimumSizeHint() const { return QSize(14, kHeight); }

void MiniHeaderBar::place() {
    content_->setGeometry(0, -hoverLift(), width(), height());
    hint_->move((width() - hint_->width()) / 2, (height() - hint_->height()) / 2);
    const QSize pill = pill_->sizeHint().boundedTo(size());
    pill_->setGeometry((width() - pill.width()) / 2, (height() - pill.height()) / 2 - hoverLift(), pill.width(),
                       pill.height());
}

void MiniHeaderBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void MiniHeaderBar::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    pill_->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered_);
    auto animate = [](QPropertyAnimation* a, const QVariant& to) {
        a->stop();
        a->setStartValue(a->targetObject()->property(a->propertyName()));
        a->setEndValue(to);
        a->start();
    };
    animate(hintFade_, hintOpacity());
    animate(pillFade_, pillOpacity());
    // The pill rides with the content layer.
    const QSize pill = pill_->size();
    lift_->stop();
    lift_->setTargetObject(pill_);
    lift_->setStartValue(pill_->pos());
    lift_->setEndValue(QPoint((width() - pill.width()) / 2, (height() - pill.height()) / 2 - hoverLift()));
    lift_->start();
    content_->setGeometry(0, -hoverLift(), width(), height());
}

void MiniHeaderBar::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void MiniHeaderBar::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void MiniHeaderBar::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MiniHeaderBar::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (tap && inputs_.onScrollToTop) inputs_.onScrollToTop();
}

}  // namespace skerrow
