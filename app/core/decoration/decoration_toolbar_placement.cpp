#include "core/decoration/decoration_toolbar_placement.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>

namespace skerrow {

namespace {

// Within [lo, hi]; an area too small for the range gives lo (the top or left edge stays visible).
double within(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

QRectF decorationTurnedBounds(const QRectF& upright, double rotationRadians) {
    if (rotationRadians == 0) return upright;
    QTransform turn;
    turn.translate(upright.center().x(), upright.center().y());
    turn.rotateRadians(rotationRadians);
    turn.translate(-upright.center().x(), -upright.center().y());
    return turn.map(QPolygonF(upright)).boundingRect();
}

QRectF decorationToolbarAnchorRect(const QRectF& upright, double rotationRadians) {
    return decorationTurnedBounds(upright, rotationRadians).united(upright);
}

bool decorationToolbarBelow(const QRectF& box, double barHeight) {
    return box.top() < kDecorationToolbarHandleRoom + kDecorationToolbarMargin + barHeight + kDecorationToolbarMargin;
}

QPointF decorationToolbarPosition(const QRectF& box, const QSizeF& area, const QSizeF& bar) {
    const double top = decorationToolbarBelow(box, bar.height())
                           ? box.bottom() + kDecorationToolbarBelowGap
                           : box.top() - kDecorationToolbarHandleRoom - kDecorationToolbarMargin - bar.height();
    const double m = kDecorationToolbarMargin;
    // The whole bar stays in the area (a bottom clamp at H - 8 alone would leave it hanging out).
    return {within(box.center().x() - bar.width() / 2, m, area.width() - bar.width() - m),
            within(top, m, area.height() - bar.height() - m)};
}

std::optional<QPointF> decorationSidePanelPlacement(const QRectF& box, const QSizeF& panel, double areaWidth,
                                                    double heightLimit) {
    const double m = kDecorationToolbarMargin;
    const double roomRight = areaWidth - box.right() - m, roomLeft = box.left() - m, needed = panel.width() + 10;
    double left = 0;
    if (roomRight >= needed && roomRight >= roomLeft) left = box.right() + 10;
    else if (roomLeft >= needed) left = box.left() - 10 - panel.width();
    else return std::nullopt;
    return QPointF(left, within(box.center().y() - panel.height() / 2, m, heightLimit - panel.height() - m));
}

double decorationPanelVerticalTop(const QRectF& box, double panelHeight, double barTop, double heightLimit,
                                  double barHeight) {
    const double m = kDecorationToolbarMargin;
    const double below = barTop + barHeight + 4, above = barTop - 4 - panelHeight;
    double top = 0;
    if (decorationToolbarBelow(box, barHeight)) top = below + panelHeight <= heightLimit - m ? below : above;
    else top = above < m ? below : above;
    return within(top, m, heightLimit - panelHeight - m);
}

double decorationPanelCentredLeft(double barLeft, double barWidth, double panelWidth, double areaWidth) {
    const double m = kDecorationToolbarMargin;
    return within(barLeft + barWidth / 2 - panelWidth / 2, m, areaWidth - panelWidth - m);
}

}  // namespace skerrow
