#include "widgets/dialogs/screen_fade.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace skerrow {

ScreenFade* ScreenFade::begin(QWidget* host, QWidget* outgoing) {
    for (ScreenFade* running : host->findChildren<ScreenFade*>(Qt::FindDirectChildrenOnly)) {
        running->hide();
        running->deleteLater();
    }
    return new ScreenFade(host, outgoing->grab());
}

ScreenFade::ScreenFade(QWidget* host, QPixmap outgoing) : QWidget(host), outgoing_(std::move(outgoing)) {
    setObjectName(QStringLiteral("screenFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kDurationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    show();
    raise();
}

void ScreenFade::start() {
    raise();
    animation_->start();
}

double ScreenFade::outgoingOpacity(double progress) { return 1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(progress); }

double ScreenFade::incomingOpacity(double progress) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress); }

void ScreenFade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The new screen shows through as much as it has come in; the rest is the background.
    QColor veil = palette().color(QPalette::Window);
    veil.setAlphaF(1.0 - incomingOpacity(progress_));
    p.fillRect(rect(), veil);
    p.setOpacity(outgoingOpacity(progress_));
    p.drawPixmap(0, 0, outgoing_);
}

}  // namespace skerrow
