#include "widgets/editor/page_zoom_control.h"

#include "config/s.h"
#include "core/editor/page_geometry.h"
#include "utils/color_utils.h"
#include "widgets/common/scaled_layout_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString cssColor(QColor c) { return c.name(QColor::HexArgb); }

// The popover closes on Escape (and, as a popup, on any click outside it).
class ZoomPopover final : public QFrame {
public:
    explicit ZoomPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QFrame::keyPressEvent(e);
    }
};

}  // namespace

PageZoomControl::PageZoomControl(Inputs inputs, QWidget* parent) : QToolButton(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("pageZoomControl"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &PageZoomControl::togglePopover);
    if (inputs_.zoom) connect(inputs_.zoom, &ScaleValue::changed, this, &PageZoomControl::refresh);
    refresh();
}

PageZoomControl::~PageZoomControl() {
    if (popover_) delete popover_.data();
}

void PageZoomControl::setCompact(bool disablePopover, bool dense) {
    if (inputs_.disablePopover == disablePopover && inputs_.dense == dense) return;
    inputs_.disablePopover = disablePopover;
    inputs_.dense = dense;
    if (disablePopover) hidePopover();
    refresh();
}

void PageZoomControl::setPaperColorHex(const QString& hex) {
    if (inputs_.paperColorHex == hex) return;
    inputs_.paperColorHex = hex;
    dropPopover();
    refresh();
}

void PageZoomControl::dropPopover() {
    delete popover_.data();
    popover_ = nullptr;
    popoverPercent_ = nullptr;
    slider_ = nullptr;
    reset_ = nullptr;
}

void PageZoomControl::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    // The popover's texts are set as it is built: an open one is built again in the new language.
    const bool open = popoverOpen();
    dropPopover();
    refresh();
    if (open) showPopover();
}

QString PageZoomControl::readout() const {
    const double z = inputs_.zoom ? inputs_.zoom->value() : 1.0;
    return QString::number(page::zoomPercent(z)) + QLatin1Char('%');
}

double PageZoomControl::sliderStopPercent(int stop) {
    stop = std::clamp(stop, 0, kSliderDivisions);
    if (stop == kSliderDivisions) return 400.0;
    return 25.0 + stop * (375.0 / kSliderDivisions);
}

void PageZoomControl::refresh() {
    const QColor page = QVcolorWithFallback(inputs_.paperColorHex, Qt::white);
    QColor normal = QVgetMutedInkColor(page);
    normal.setAlphaF(inputs_.dense ? 0.32f : 0.4f);
    QColor hover = QVgetHighContrastInkColor(page);
    hover.setAlphaF(0.85f);
    setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;padding:2px 6px;font-size:%2px;"
                                 "font-weight:%3;}QToolButton:hover{color:%4;}")
                      .arg(cssColor(normal))
                      .arg(inputs_.dense ? 8 : 10)
                      .arg(inputs_.dense ? 400 : 500)
                      .arg(cssColor(hover)));
    const QString text = readout();
    setText(text);
    setToolTip(localized(QStringLiteral("Page zoom (Ctrl + scroll to adjust)"),
                         QStringLiteral("页面缩放（Ctrl + 滚轮调整）")));
    setAccessibleName(localized(QStringLiteral("Zoom"), QStringLiteral("缩放")) + QStringLiteral(": ") + text);
    if (popoverPercent_) popoverPercent_->setText(text);
    if (slider_) {
        syncing_ = true;
        const double pct = std::clamp((inputs_.zoom ? inputs_.zoom->value() : 1.0) * 100.0, 25.0, 400.0);
        slider_->setValue(int(std::lround((pct - 25.0) / (375.0 / kSliderDivisions))));
        slider_->setAccessibleName(localized(QStringLiteral("Zoom"), QStringLiteral("缩放")) + QStringLiteral(": ") + text);
        syncing_ = false;
    }
}

void PageZoomControl::togglePopover() {
    if (popoverOpen())
        hidePopover();
    else
        showPopover();
}

void PageZoomControl::hidePopover() {
    if (popover_) popover_->hide();
}

void PageZoomControl::handleZoom(double factor) {
    if (inputs_.onZoomChanged) inputs_.onZoomChanged(std::clamp(factor, inputs_.minZoom, inputs_.maxZoom));
}

void PageZoomControl::showPopover() {
    if (inputs_.disablePopover) return;
    if (!popover_) {
        const QColor page = QVcolorWithFallback(inputs_.paperColorHex, Qt::white);
        const QColor ink = QVgetHighContrastInkColor(page);
        QColor border = ink;
        border.setAlphaF(0.1f);
        auto* pop = new ZoomPopover(this);
        pop->setObjectName(QStringLiteral("pageZoomPopover"));
        pop->setAccessibleName(localized(QStringLiteral("Zoom"), QStringLiteral("缩放")));
        pop->setFixedWidth(kPopoverWidth);
        pop->setStyleSheet(QStringLiteral("#pageZoomPopover{background:%1;border:1px solid %2;border-radius:8px;}"
                                          "QLabel{color:%3;background:transparent;}")
                               .arg(page.name(), cssColor(border), cssColor(QVgetSubtleInkColor(page))));
        auto* col = new QVBoxLayout(pop);
        col->setContentsMargins(12, 10, 12, 10);
        auto* head = new QHBoxLayout;
        auto* title = new QLabel(localized(QStringLiteral("Zoom"), QStringLiteral("缩放")), pop);
        popoverPercent_ = new QLabel(pop);
        popoverPercent_->setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(ink.name()));
        head->addWidget(title);
        head->addStretch(1);
        head->addWidget(popoverPercent_);
        col->addLayout(head);
        slider_ = new QSlider(Qt::Horizontal, pop);
        slider_->setObjectName(QStringLiteral("pageZoomSlider"));
        slider_->setRange(0, kSliderDivisions);
        slider_->setPageStep(1);
        connect(slider_, &QSlider::valueChanged, this, [this](int stop) {
            if (!syncing_) handleZoom(sliderStopPercent(stop) / 100.0);
        });
        col->addWidget(slider_);
        auto* foot = new QHBoxLayout;
        const QColor muted = QVgetMutedInkColor(page);
        auto* low = new QLabel(QStringLiteral("25%"), pop);
        auto* high = new QLabel(QStringLiteral("400%"), pop);
        low->setStyleSheet(QStringLiteral("color:%1;font-size:10px;").arg(muted.name()));
        high->setStyleSheet(low->styleSheet());
        reset_ = new QToolButton(pop);
        reset_->setObjectName(QStringLiteral("pageZoomReset"));
        reset_->setText(localized(QStringLiteral("Reset"), QStringLiteral("重置")));
        reset_->setAccessibleName(reset_->text());
        reset_->setToolTip(reset_->text());
        reset_->setCursor(Qt::PointingHandCursor);
        reset_->setAutoRaise(true);
        QColor resetInk = ink;
        resetInk.setAlphaF(0.7f);
        QColor resetHover = ink;
        resetHover.setAlphaF(0.95f);
        reset_->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;background:transparent;font-size:11px;"
                                             "font-weight:500;}QToolButton:hover{color:%2;text-decoration:underline;}")
                                  .arg(cssColor(resetInk), cssColor(resetHover)));
        connect(reset_, &QToolButton::clicked, this, [this] {
            handleZoom(1.0);
            hidePopover();
        });
        foot->addWidget(low);
        foot->addStretch(1);
        foot->addWidget(reset_);
        foot->addStretch(1);
        foot->addWidget(high);
        col->addLayout(foot);
        popover_ = pop;
        refresh();
    }
    popover_->adjustSize();
    // Its bottom-right corner 6 px above the readout's top-right corner.
    const QPoint topRight = mapToGlobal(QPoint(width(), 0));
    popover_->move(topRight - QPoint(popover_->width(), popover_->height() + 6));
    popover_->show();
    popover_->setFocus();
}

}  // namespace skerrow
