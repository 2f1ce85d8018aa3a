#include "widgets/image_lightbox.h"

#include "config/s.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace skerrow {

ImageLightbox* ImageLightbox::open(const QImage& image, QWidget* over) {
    if (!over || image.isNull()) return nullptr;
    auto* box = new ImageLightbox(image, over->window());
    box->show();
    box->raise();
    box->setFocus();
    return box;
}

ImageLightbox::ImageLightbox(QImage image, QWidget* window) : QWidget(window), image_(std::move(image)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Image viewer"), QStringLiteral("图片查看器")));
    window->installEventFilter(this);  // follows the window's size
    close_ = button(QStringLiteral("✕"), localizedOrEnglish(QStringLiteral("Close"), QStringLiteral("关闭")), 30, this);
    pill_ = new QWidget(this);
    pill_->setObjectName(QStringLiteral("lightboxPill"));
    // Its rounded white is painted under it by the viewer: a style sheet's radius beyond half
    // the height draws square corners.
    auto* row = new QHBoxLayout(pill_);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(20);
    left_ = button(QStringLiteral("⟲"), localizedOrEnglish(QStringLiteral("Rotate Left"), QStringLiteral("向左旋转")),
                   28, pill_);
    right_ = button(QStringLiteral("⟳"), localizedOrEnglish(QStringLiteral("Rotate Right"), QStringLiteral("向右旋转")),
                    28, pill_);
    row->addWidget(left_);
    row->addWidget(right_);
    connect(left_, &QToolButton::clicked, this, &ImageLightbox::rotateLeft);
    connect(right_, &QToolButton::clicked, this, &ImageLightbox::rotateRight);
    connect(close_, &QToolButton::clicked, this, &QWidget::close);
    place();
}

QToolButton* ImageLightbox::button(const QString& glyph, const QString& name, int size, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFixedSize(size + 8, size + 8);
    QFont f = b->font();
    f.setPixelSize(size - 4);
    b->setFont(f);
    b->setStyleSheet(
        QStringLiteral("QToolButton{color:white;background:transparent;border:none;}"
                       "QToolButton:hover{background:rgba(255,255,255,0.15);border-radius:6px;}"));
    return b;
}

void ImageLightbox::rotateLeft() {
    turns_ = (turns_ + 3) % 4;
    update();
}

void ImageLightbox::rotateRight() {
    turns_ = (turns_ + 1) % 4;
    update();
}

QRectF ImageLightbox::fitted() const {
    QSizeF s = image_.size();
    const QSizeF box = turns_ % 2 ? QSizeF(height(), width()) : QSizeF(size());
    if (s.width() > box.width() || s.height() > box.height()) s.scale(box, Qt::KeepAspectRatio);
    return QRectF(QPointF(-s.width() / 2, -s.height() / 2), s);
}

QRectF ImageLightbox::imageRect() const {
    QTransform t;
    t.translate(width() / 2.0 + pan_.x(), height() / 2.0 + pan_.y());
    t.scale(scale_, scale_);
    t.rotate(90.0 * turns_);
    return t.mapRect(fitted());
}

void ImageLightbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.95f));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0 + pan_.x(), height() / 2.0 + pan_.y());
    p.scale(scale_, scale_);
    p.rotate(90.0 * turns_);
    p.drawImage(fitted(), image_);
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.2f));
    const QRectF pill = pill_->geometry();
    const double radius = std::min(30.0, pill.height() / 2);
    p.drawRoundedRect(pill, radius, radius);
}

void ImageLightbox::wheelEvent(QWheelEvent* e) {
    if (e->angleDelta().y() == 0) return;
    scale_ = std::clamp(scale_ * (e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1), kMinScale, kMaxScale);
    update();
    e->accept();
}

void ImageLightbox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragged_ = false;
    pressAt_ = e->position();
    panAtPress_ = pan_;
}

void ImageLightbox::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const QPointF delta = e->position() - pressAt_;
    if (!dragged_ && delta.manhattanLength() < 4) return;
    dragged_ = true;
    pan_ = panAtPress_ + delta;
    update();
}

void ImageLightbox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (!dragged_) close();  // a click, not a drag
}

void ImageLightbox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ImageLightbox::resizeEvent(QResizeEvent*) { place(); }

bool ImageLightbox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void ImageLightbox::place() {
    close_->move(width() - 20 - close_->width(), 40);
    pill_->adjustSize();
    pill_->move((width() - pill_->width()) / 2, height() - 40 - pill_->height());
}

}  // namespace skerrow
