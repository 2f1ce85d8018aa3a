#include "widgets/common/fullscreen_toggle_button.h"

#include "config/s.h"
#include "widgets/common/chrome_icons.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace skerrow {

FullscreenToggleButton::FullscreenToggleButton(Inputs inputs, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("fullscreenToggleButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kDiameter, kDiameter);
    auto* elevation = new QGraphicsDropShadowEffect(this);  // elevation 2
    elevation->setBlurRadius(6);
    elevation->setOffset(0, 1);
    elevation->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(elevation);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (inputs_.onPressed) inputs_.onPressed();
    });
    if (parent) parent->installEventFilter(this);
    setInputs(std::move(inputs));
}

void FullscreenToggleButton::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    setToolTip(tooltipText());
    setAccessibleName(tooltipText());
    placeInParent();
    update();
}

QString FullscreenToggleButton::tooltipText() const {
    return inputs_.enter ? localized(QStringLiteral("Enter fullscreen"), QStringLiteral("进入全屏"))
                         : localized(QStringLiteral("Exit fullscreen"), QStringLiteral("退出全屏"));
}

void FullscreenToggleButton::placeInParent() {
    if (QWidget* owner = parentWidget()) move(owner->width() - kInset - width(), kInset);
}

bool FullscreenToggleButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) placeInParent();
    return QAbstractButton::eventFilter(watched, event);
}

bool FullscreenToggleButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (kDiameter / 2.0) * (kDiameter / 2.0);
}

void FullscreenToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = inputs_.background;
    background.setAlphaF(kBackgroundOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF icon(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0), QSizeF(kIconSize, kIconSize));
    chrome::paintIcon(p, inputs_.enter ? chrome::Icon::fullscreen : chrome::Icon::fullscreenExit, icon, inputs_.foreground);
}

}  // namespace skerrow
