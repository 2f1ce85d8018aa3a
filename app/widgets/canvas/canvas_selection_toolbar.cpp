#include "widgets/canvas/canvas_selection_toolbar.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace skerrow {

namespace {
using I = CanvasIcon;
// A control may be rebuilt away from inside its own click: it goes later, unseen.
void retire(QWidget* w) {
    w->setProperty("gone", true);
    w->hide();
    w->deleteLater();
}
QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

class Divider : public QWidget {
public:
    Divider(QColor ink, QWidget* parent) : QWidget(parent), ink_(ink) { setFixedSize(9, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(4, 0, 1, height()), withOpacity(ink_, 0.15));
    }

private:
    QColor ink_;
};
}  // namespace

CanvasToolButton::CanvasToolButton(CanvasIcon icon, const QString& tooltip, QColor color, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), color_(color) {
    setFixedSize(32, 32);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::TabFocus);  // a click leaves the keys with the board
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void CanvasToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color_, isDown() ? 0.14 : 0.08));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    paintCanvasIcon(p, icon_, QRectF(7, 7, 18, 18), color_);
}

CanvasSelectionToolbar::CanvasSelectionToolbar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr2("Selection toolbar", "选择工具栏"));
    setFixedHeight(kHeight);
    new QHBoxLayout(this);
    layout()->setContentsMargins(8, 2, 8, 2);
    layout()->setSpacing(0);
}

void CanvasSelectionToolbar::setModel(CanvasSelectionToolbarModel model) {
    model_ = std::move(model);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(model_.selectedCount)
                            .arg(model_.hasCollapsed)
                            .arg(model_.showMore)
                            .arg(bool(model_.onGroup))
                            .arg(model_.inkColor.rgba())
                            .arg(model_.paperColor.rgba())
                            .arg(tr2("Color", "颜色"));
    if (key == key_) return;
    key_ = key;
    rebuild();
}

CanvasToolButton* CanvasSelectionToolbar::button(const QString& tooltip) const {
    for (CanvasToolButton* b : findChildren<CanvasToolButton*>())
        if (b->toolTip() == tooltip && !b->property("gone").toBool()) return b;
    return nullptr;
}

void CanvasSelectionToolbar::rebuild() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) retire(w);
        delete item;
    }
    const QColor ink = model_.inkColor;
    // Buttons call through the model at press time, so a later setModel's callbacks apply.
    auto anchored = [&](I icon, const QString& tip, std::function<void(QPoint)> CanvasSelectionToolbarModel::*field) {
        auto* b = new CanvasToolButton(icon, tip, ink, this);
        connect(b, &QAbstractButton::clicked, this, [this, b, field] {
            if (auto fn = model_.*field) fn(b->anchor());
        });
        row->addWidget(b);
    };
    auto plain = [&](I icon, const QString& tip, std::function<void()> CanvasSelectionToolbarModel::*field) {
        auto* b = new CanvasToolButton(icon, tip, ink, this);
        connect(b, &QAbstractButton::clicked, this, [this, field] {
            if (auto fn = model_.*field) fn();
        });
        row->addWidget(b);
    };
    auto divider = [&] { row->addWidget(new Divider(ink, this)); };
    if (model_.selectedCount > 1) {
        auto* badge = new QLabel(QString::number(model_.selectedCount), this);
        badge->setAccessibleName(tr2("%1 selected", "已选 %1 个").arg(model_.selectedCount));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 6px; font-size: 11px; }")
                                 .arg(withOpacity(ink, 0.8).name(QColor::HexArgb), withOpacity(ink, 0.08).name(QColor::HexArgb)));
        row->addWidget(badge);
        row->addSpacing(4);
    }
    anchored(I::palette, tr2("Color", "颜色"), &CanvasSelectionToolbarModel::onColor);
    anchored(I::shapes, tr2("Shape", "形状"), &CanvasSelectionToolbarModel::onShape);
    divider();
    anchored(I::style, tr2("Style Preset", "样式预设"), &CanvasSelectionToolbarModel::onStylePreset);
    anchored(I::smiley, tr2("Emoji Badge", "Emoji 徽章"), &CanvasSelectionToolbarModel::onEmojiBadge);
    divider();
    plain(model_.hasCollapsed ? I::expand : I::compress,
          model_.hasCollapsed ? tr2("Expand Preview", "展开预览") : tr2("Collapse", "折叠"),
          &CanvasSelectionToolbarModel::onToggleCollapse);
    divider();
    plain(I::copy, tr2("Copy", "复制"), &CanvasSelectionToolbarModel::onCopy);
    plain(I::copyAll, tr2("Duplicate", "创建副本"), &CanvasSelectionToolbarModel::onDuplicate);
    plain(I::deleteBin, tr2("Delete", "删除"), &CanvasSelectionToolbarModel::onDelete);
    if (model_.showMore) {
        divider();
        anchored(I::borderStyle, tr2("Border", "边框"), &CanvasSelectionToolbarModel::onBorder);
        if (model_.selectedCount > 1) {
            anchored(I::alignLeft, tr2("Align", "对齐"), &CanvasSelectionToolbarModel::onAlign);
            anchored(I::spacing, tr2("Distribute", "等间距分布"), &CanvasSelectionToolbarModel::onDistribute);
            if (model_.onGroup) plain(I::groupCircle, tr2("Create Group", "创建分组"), &CanvasSelectionToolbarModel::onGroup);
        }
    }
    divider();
    plain(model_.showMore ? I::chevronLeft : I::chevronRight, model_.showMore ? tr2("Less", "收起") : tr2("More", "更多"),
          &CanvasSelectionToolbarModel::onToggleMore);
    // Children made while the bar shows would appear only later, and the size taken now would
    // leave them out.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->property("gone").toBool()) w->show();
    layout()->activate();
    adjustSize();
    update();
}

void CanvasSelectionToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    QPainterPath shadow;
    shadow.addRoundedRect(r.translated(0, 1.5), r.height() / 2, r.height() / 2);
    p.fillPath(shadow, withOpacity(model_.inkColor, 0.10));
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, model_.paperColor);
    p.setPen(QPen(withOpacity(model_.inkColor, 0.12), 1));
    p.drawPath(path);
}

QPointF placeSelectionToolbar(const QRectF& bounds, int selectedCount, bool expanded, QSizeF viewSize,
                              const QList<QPointF>& keepClear, double drawnWidth, double leftChrome) {
    const int n = !expanded ? 8 : selectedCount < 2 ? 11 : 13;
    const double least = std::max(0.0, leftChrome) + 8;
    const double w = std::clamp(n * 32.0 + 40, 0.0, std::max(0.0, viewSize.width() - least - 8));
    const double left = std::clamp(bounds.center().x() - w / 2, least, std::max(least, viewSize.width() - w - 8));
    const double h = CanvasSelectionToolbar::kHeight;
    const double maxTop = std::max(8.0, viewSize.height() - h - 8);
    const double above = bounds.top() - h - 8;
    const double below = std::clamp(bounds.bottom() + 8, 8.0, maxTop);
    const double first = above < 8 ? below : std::clamp(above, 8.0, maxTop);
    if (keepClear.isEmpty()) return {left, first};
    // A point counts as covered when its drawn dot (radius 6.5) reaches into the toolbar.
    const double shownWidth = drawnWidth > 0 ? drawnWidth : w;
    const auto covered = [&](double top) {
        const QRectF r = QRectF(left, top, shownWidth, h).adjusted(-7, -7, 7, 7);
        return int(std::count_if(keepClear.begin(), keepClear.end(), [&](const QPointF& p) { return r.contains(p); }));
    };
    const int onFirst = covered(first);
    if (onFirst == 0) return {left, first};
    // The other side, unless it is off the view's room (above needs 8 pixels at the top).
    const bool firstIsAbove = first != below;
    if (firstIsAbove) {
        if (covered(below) < onFirst) return {left, below};
    } else if (above >= 8 && covered(std::clamp(above, 8.0, maxTop)) < onFirst) {
        return {left, std::clamp(above, 8.0, maxTop)};
    }
    return {left, first};
}

}  // namespace skerrow
