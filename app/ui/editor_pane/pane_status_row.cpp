#include "ui/editor_pane/pane_status_row.h"

#include "widgets/editor/editor_status_bar.h"
#include "widgets/editor/page_zoom_control.h"

#include <QHBoxLayout>

namespace skerrow {

PaneStatusRow::PaneStatusRow(ScaleValue* zoom, std::function<void(double)> setZoom, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paneStatusRow"));
    layout_ = new QHBoxLayout(this);
    layout_->setSpacing(0);
    layout_->addStretch(1);
    status_ = new EditorStatusBar(this);
    layout_->addWidget(status_, 1);
    gap_ = new QWidget(this);
    layout_->addWidget(gap_);
    PageZoomControl::Inputs in;
    in.zoom = zoom;
    in.onZoomChanged = std::move(setZoom);
    zoom_ = new PageZoomControl(std::move(in), this);
    layout_->addWidget(zoom_);
    setWidthClass(1000, false, false);
}

void PaneStatusRow::setWidthClass(double windowWidth, bool narrow, bool compact) {
    layout_->setContentsMargins(10, narrow ? 1 : 2, 12, narrow ? 2 : 3);
    gap_->setFixedWidth(narrow ? 10 : 14);
    status_->setWidthClass(windowWidth, narrow);
    zoom_->setCompact(compact, narrow);
}

void PaneStatusRow::setShowStatus(bool on) {
    status_->setVisible(on);
    gap_->setVisible(on);
}

void PaneStatusRow::setPaperColorHex(const QString& hex) {
    status_->setPaperColorHex(hex);
    zoom_->setPaperColorHex(hex);
}

void PaneStatusRow::setScrollArea(QAbstractScrollArea* area) { status_->setScrollArea(area); }

void PaneStatusRow::setWordCount(qint64 words) { status_->setWordCount(words); }

}  // namespace skerrow
