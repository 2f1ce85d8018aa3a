#include "widgets/common/scaled_layout_box.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QResizeEvent>
#include <cmath>

namespace skerrow {

ScaledLayoutBox::ScaledLayoutBox(QWidget* child, ScaleValue* scale, QWidget* parent)
    : QGraphicsView(parent), child_(child) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundRole(QPalette::Window);
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    proxy_ = scene->addWidget(child_);
    proxy_->setPos(0, 0);
    setScaleListenable(scale);
}

void ScaledLayoutBox::setScaleListenable(ScaleValue* scale) {
    if (listenable_ == scale) return;
    disconnect(connection_);
    listenable_ = scale;
    if (scale) connection_ = connect(scale, &ScaleValue::changed, this, [this] { onScaleChanged(); });
    onScaleChanged();
}

void ScaledLayoutBox::onScaleChanged() {
    const double s = listenable_ ? listenable_->value() : 1.0;
    if (s == scale_ && layouts_ > 0) return;
    scale_ = s;
    layoutChild();
    updateGeometry();
}

void ScaledLayoutBox::layoutChild() {
    ++layouts_;
    const QSize area = viewport()->size();
    if (scale_ == 1.0 || scale_ <= 0) {
        resetTransform();
        proxy_->resize(area);
    } else {
        const double k = 1.0 / scale_;
        setTransform(QTransform::fromScale(scale_, scale_));
        proxy_->resize(QSizeF(area.width() * k, area.height() * k));
    }
    setSceneRect(QRectF(QPointF(0, 0), proxy_->size()));
}

void ScaledLayoutBox::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    layoutChild();
}

QSize ScaledLayoutBox::sizeHint() const {
    const QSizeF hint = QSizeF(child_->sizeHint()) * (scale_ > 0 ? scale_ : 1.0);
    return hint.toSize();
}

QSize ScaledLayoutBox::minimumSizeHint() const {
    const QSizeF hint = QSizeF(child_->minimumSizeHint()) * (scale_ > 0 ? scale_ : 1.0);
    return hint.toSize();
}

bool ScaledLayoutBox::hasHeightForWidth() const { return child_->hasHeightForWidth(); }

int ScaledLayoutBox::heightForWidth(int width) const {
    if (scale_ <= 0) return child_->heightForWidth(width);
    return int(std::lround(child_->heightForWidth(int(std::lround(width / scale_))) * scale_));
}

}  // namespace skerrow
