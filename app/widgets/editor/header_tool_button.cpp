#include "widgets/editor/header_tool_button.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace skerrow {

QToolButton* headerToolButton(QWidget* parent, const QString& objectName) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setIconSize(QSize(14, 14));
    return b;
}

QIcon headerChromeIcon(chrome::Icon icon, const QColor& color) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    chrome::paintIcon(p, icon, QRectF(4, 4, 24, 24), color);
    return QIcon(pm);
}

}  // namespace skerrow
