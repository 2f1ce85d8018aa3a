#include "ui/sidebar/card_height_box.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <cmath>

namespace skerrow::sidebar {

CardHeightBox::CardHeightBox(qint64 durationMs, std::function<double(double)> curve, QWidget* parent)
    : QWidget(parent), tween_(durationMs, [this](double h) { apply(h); }, std::move(curve)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int CardHeightBox::wantedHeight() const {
    if (!content_) return 0;
    const int w = width() > 0 ? width() : content_->sizeHint().width();
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    return std::max({0, h, content_->minimumSizeHint().height()});
}

void CardHeightBox::setContent(QWidget* content, bool animate) {
    content_ = content;
    target_ = -1;
    if (content) {
        content->setParent(this);
        placeContent();
    }
    settle(animate);
    // As a child shown into a layout would: the layouts above take the new height now, so no
    // control waits for the event loop to be placed.
    for (QWidget* p = parentWidget(); p && p->isVisible() && p->layout(); p = p->parentWidget()) {
        p->layout()->activate();
        if (p->isWindow()) break;
    }
}

void CardHeightBox::settle(bool animate) {
    const int wanted = wantedHeight();
    if (wanted == target_) {
        placeContent();
        return;
    }
    target_ = wanted;
    if (animate && shown_ > 0 && isVisible() && QApplication::isEffectEnabled(Qt::UI_General)) tween_.start(shown_, wanted);
    else tween_.jump(wanted);
    placeContent();
}

void CardHeightBox::apply(double height) {
    // Once the box is hidden the motion's steps go straight to where it was going.
    const int h = tween_.running() && !isVisible() ? target_ : int(std::lround(height));
    if (h == shown_) return;
    shown_ = h;
    setFixedHeight(h);
    placeContent();
}

void CardHeightBox::placeContent() {
    if (!content_) return;
    content_->setGeometry(0, 0, width(), wantedHeight());
}

QSize CardHeightBox::sizeHint() const {
    const int w = content_ ? content_->sizeHint().width() : 0;
    return {w, shown_};
}

QSize CardHeightBox::minimumSizeHint() const {
    const int w = content_ ? content_->minimumSizeHint().width() : 0;
    return {w, shown_};
}

bool CardHeightBox::event(QEvent* event) {
    // The content's wishes changed (the box has no layout of its own to hear them).
    if (event->type() == QEvent::LayoutRequest) settle(true);
    return QWidget::event(event);
}

void CardHeightBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can wrap the content anew; the height follows without motion.
    if (!tween_.running()) settle(false);
    else placeContent();
}

}  // namespace skerrow::sidebar
