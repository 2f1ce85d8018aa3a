#include "widgets/table/table_pointer_gestures.h"

#include "config/s.h"
#include "core/table/cell_content.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_cell_editor.h"
#include "widgets/table/table_edit_host.h"
#include "widgets/table/table_widget_support.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

using namespace skerrow::table;
using table_support::enclosingScrollArea;
using table_support::withAlpha;

constexpr double kDragSelectSlop = 4;
constexpr qint64 kHeaderHoldMs = 500;
constexpr double kHeaderHoldSlop = 4;

}  // namespace

TablePointerGestures::TablePointerGestures(TableBlockWidget& table) : t_(table) {}

bool TablePointerGestures::active() const { return resizingFrame_ || resizingCol_ >= 0 || resizingRow_ >= 0; }

void TablePointerGestures::clamp(int rows, int cols) {
    auto valid = [&](const std::optional<std::pair<int, int>>& c) {
        return c && c->first >= 0 && c->first < rows && c->second >= 0 && c->second < cols;
    };
    if (!valid(hover_)) hover_.reset();
    if (!valid(pressCell_)) {
        pressCell_.reset();
        dragSelecting_ = false;
    }
    if (resizingCol_ >= cols) resizingCol_ = -1;
    if (resizingRow_ >= rows) resizingRow_ = -1;
}

void TablePointerGestures::startFrameResize(QMouseEvent* e) {
    if (e->buttons() != Qt::LeftButton || !t_.node_ || t_.node_->colCount() == 0) return;
    const TableBlockWidget::Layout& lay = t_.layoutFor(t_.width());
    frameStartX_ = e->globalPosition().x();
    frameStartWidth_ = t_.frameWidth_ ? *t_.frameWidth_ : (lay.block.available > 0 ? lay.block.available : kDefaultFrameWidth);
    frameStartColumns_ = lay.columns.widths;
    resizingFrame_ = true;
    t_.placeFrameHandle();
    t_.update();
}

void TablePointerGestures::press(QMouseEvent* event) {
    if (!t_.node_ || t_.node_->rowCount() == 0 || t_.node_->colCount() == 0) return;
    if (t_.cellEditing_->cellEditPress(event)) return;
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        t_.secondaryClick(pos, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        t_.selectThisNode();
        return;
    }
    const TableBlockWidget::Layout& L = t_.layoutFor(t_.width());
    if (const int c = t_.columnEdgeAt(pos); c >= 0) {
        if (!t_.columnWidths_) t_.columnWidths_ = L.columns.widths;
        resizingCol_ = c;
        dragStart_ = pos.x();
        dragStartSize_ = (*t_.columnWidths_)[std::size_t(c)];
        t_.update();
        return;
    }
    if (const int r = t_.rowEdgeAt(pos); r >= 0) {
        if (!t_.rowHeights_) t_.rowHeights_ = table::rowHeights({std::nullopt, t_.node_->metadata().value(key::rowHeights)}, t_.node_->rowCount());
        resizingRow_ = r;
        dragStart_ = pos.y();
        dragStartSize_ = (*t_.rowHeights_)[std::size_t(r)];
        t_.update();
        return;
    }
    if (pressHeader(pos, event->modifiers())) return;
    if (const auto cell = t_.cellAt(pos)) {
        auto [r, c] = *cell;
        bool covered = false;
        if (const auto region = t_.meta_.regionAt(r, c)) {
            covered = region->startRow != r || region->startCol != c;
            r = region->startRow;
            c = region->startCol;
        }
        // A tap on a check box flips it and neither selects nor edits the cell.
        if (t_.checkBoxRect(r, c).contains(pos) && t_.host_ && !t_.node_->isReadOnly()) {
            t_.host_->updateCellText(t_.node_->id(), r, c, toggledCheckBox(checkBoxOf(t_.node_->cellAt(r, c).text())));
            t_.host_->markDocumentDirty();
            return;
        }
        if (t_.pressCellWithModifiers(r, c, event->modifiers())) {
            t_.selectThisNode();
            return;
        }
        t_.sel_.anchor.reset();
        t_.setActiveCell(r, c);
        pressCell_ = std::pair{r, c};
        pressCovered_ = covered;
        pressPos_ = pos;
        dragSelecting_ = false;
        autoScrollPointer_ = event->globalPosition();
        startAutoScroll();
    }
    t_.selectThisNode();
}

void TablePointerGestures::move(QMouseEvent* event) {
    if (!t_.node_) return;
    if (t_.cellEditing_->cellEditMove(event)) return;
    const QPointF pos = event->position();
    if (resizingCol_ >= 0 && t_.columnWidths_) {
        (*t_.columnWidths_)[std::size_t(resizingCol_)] = draggedColumnWidth(dragStartSize_, pos.x() - dragStart_);
        t_.invalidateLayout();
        t_.setHorizontalOffset(t_.hOffset_);
        t_.placeFrameHandle();
        t_.update();
        return;
    }
    if (resizingRow_ >= 0 && t_.rowHeights_) {
        (*t_.rowHeights_)[std::size_t(resizingRow_)] = draggedRowHeight(dragStartSize_, pos.y() - dragStart_);
        t_.relayoutBlock();
        t_.update();
        return;
    }
    if (moveHeaderDrag(pos)) return;
    if (pressCell_ && (event->buttons() & Qt::LeftButton)) {
        autoScrollPointer_ = event->globalPosition();
        if (!dragSelecting_) {
            const QPointF d = pos - pressPos_;
            if (std::abs(d.x()) < kDragSelectSlop && std::abs(d.y()) < kDragSelectSlop) return;
            dragSelecting_ = true;
            t_.sel_.anchor = pressCell_;
        }
        if (const auto cell = t_.cellAt(pos); cell && *cell != std::pair{t_.sel_.activeRow, t_.sel_.activeCol}) t_.setActiveCell(cell->first, cell->second);
        return;
    }
    // Hover: the row under the pointer, and the resize cursor over header edges.
    if (t_.columnEdgeAt(pos) >= 0) t_.setCursor(Qt::SplitHCursor);
    else if (t_.rowEdgeAt(pos) >= 0) t_.setCursor(Qt::SplitVCursor);
    else if (t_.cellAt(pos)) t_.setCursor(Qt::IBeamCursor);
    else if (t_.isActive() && (t_.cornerRect().contains(pos))) t_.setCursor(Qt::OpenHandCursor);
    else t_.unsetCursor();
    const auto cell = t_.cellAt(pos);
    if (cell != hover_) {
        hover_ = cell;
        t_.update();
    }
}

void TablePointerGestures::release(QMouseEvent* event) {
    if (t_.cellEditing_->cellEditRelease(event)) return;
    if (releaseHeaderDrag(event->position())) return;
    if (resizingCol_ >= 0) {
        t_.persistColumnWidths();
        resizingCol_ = -1;
        t_.update();
        return;
    }
    if (resizingRow_ >= 0) {
        t_.persistRowHeights();
        resizingRow_ = -1;
        t_.update();
        return;
    }
    const std::optional<std::pair<int, int>> tapped = dragSelecting_ ? std::nullopt : pressCell_;
    pressCell_.reset();
    dragSelecting_ = false;
    stopAutoScroll();
    // A click without a drag opens the editor at once: the whole text selected, or on a cell a
    // merged region covers, its top-left cell with the caret at the end.
    if (tapped && event->button() == Qt::LeftButton && t_.node_) {
        t_.beginCellEdit(tapped->first, tapped->second, !pressCovered_);
        t_.cellEditing_->noteOpenedByClick();
    }
}

void TablePointerGestures::doubleClick(QMouseEvent* event) {
    // The first click opened the editor; the second selects its whole text.
    if (event->button() == Qt::LeftButton && t_.isEditingCell() && t_.cellEditor()) {
        if (auto cell = t_.cellAt(event->position())) {
            if (const auto region = t_.meta_.regionAt(cell->first, cell->second))
                *cell = {region->startRow, region->startCol};
            if (*cell == *t_.editingCell()) {
                t_.cellEditing_->selectAllAfterDoubleClick();
                return;
            }
        }
    }
    // A double click the first click did not open (another cell, or no first click seen):
    // the editor opens on the pressed cell with its whole text.
    press(event);
    if (event->button() == Qt::LeftButton && pressCell_ && !t_.isEditingCell()) {
        const auto cell = *std::exchange(pressCell_, std::nullopt);
        stopAutoScroll();
        t_.beginCellEdit(cell.first, cell.second, true);
    }
}

void TablePointerGestures::leave() {
    if (hover_) {
        hover_.reset();
        t_.update();
    }
}

bool TablePointerGestures::frameHandleEvent(QObject* watched, QEvent* event) {
    if (watched != t_.frameHandle_ || !resizingFrame_) return false;
    // Every further event of the pointer that pressed the frame handle comes here, wherever it goes.
    if (event->type() == QEvent::MouseMove) {
        auto* e = static_cast<QMouseEvent*>(event);
        const TableBlockWidget::Layout& L = t_.layoutFor(t_.width());
        const double w = draggedFrameWidth(frameStartWidth_, e->globalPosition().x() - frameStartX_, L.block.available);
        t_.columnWidths_ = scaledColumns(frameStartColumns_, frameStartWidth_, w, t_.node_ ? t_.node_->colCount() : 0);
        t_.frameWidth_ = w;
        t_.invalidateLayout();
        t_.setHorizontalOffset(t_.hOffset_);
        t_.placeFrameHandle();
        t_.update();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::UngrabMouse) {
        resizingFrame_ = false;
        t_.persistColumnWidths();
        t_.persistFrameWidth();
        t_.placeFrameHandle();
        t_.update();
        return event->type() == QEvent::MouseButtonRelease;
    }
    return false;
}

void TablePointerGestures::startAutoScroll() {
    if (autoScroll_.isActive()) return;
    // The timer stops with this.
    autoScroll_.startPeriodic(kAutoScrollTickMs, [this] {
        autoScrollTick();
    });
}

void TablePointerGestures::stopAutoScroll() { autoScroll_.stop(); }

void TablePointerGestures::autoScrollTick() {
    if (!pressCell_ || !dragSelecting_) return;
    const TableBlockWidget::Layout& L = t_.layoutFor(t_.width());
    const QPointF local = t_.mapFromGlobal(autoScrollPointer_);
    bool moved = false;
    if (L.columns.overflows) {
        const double step = autoScrollStep(local.x() - L.gridX, L.viewW);
        if (std::abs(step) > 0.01) {
            const double before = t_.hOffset_;
            t_.setHorizontalOffset(t_.hOffset_ + step);
            moved = std::abs(before - t_.hOffset_) > 0.01;
        }
    }
    if (QAbstractScrollArea* area = enclosingScrollArea(&t_)) {
        const QPointF inView = area->viewport()->mapFromGlobal(autoScrollPointer_);
        const double step = autoScrollStep(inView.y(), area->viewport()->height());
        QScrollBar* bar = area->verticalScrollBar();
        if (std::abs(step) > 0.01) {
            const int target = std::clamp(bar->value() + int(std::lround(step)), bar->minimum(), bar->maximum());
            if (target != bar->value()) {
                bar->setValue(target);
                moved = true;
            }
        }
    }
    if (moved)
        if (const auto cell = t_.cellAt(t_.mapFromGlobal(autoScrollPointer_)); cell && *cell != std::pair{t_.sel_.activeRow, t_.sel_.activeCol})
            t_.setActiveCell(cell->first, cell->second);
}

bool TablePointerGestures::pressHeader(const QPointF& pos, Qt::KeyboardModifiers modifiers) {
    const TableBlockWidget::Layout& L = t_.layoutFor(t_.width());
    if (!L.active || !t_.node_) return false;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    TableSelection s = t_.selection();
    if (t_.cornerRect().contains(pos)) {
        if (t_.isEditingCell()) t_.commitCellEdit();
        s.selectAll();
    } else if (pos.y() >= L.gridY - L.colHeaderH && pos.y() < L.gridY && pos.x() >= L.gridX) {
        if (t_.isEditingCell()) t_.commitCellEdit();
        const int c = columnAt(L.columns.widths, pos.x() - L.gridX + t_.hOffset_);
        if (c < 0) return false;
        s.selectColumn(c, shift);
        headerPressCol_ = c;
    } else if (pos.x() >= L.gridX - L.rowHeaderW && pos.x() < L.gridX && pos.y() >= L.gridY) {
        if (t_.isEditingCell()) t_.commitCellEdit();
        const int r = rowAt(L.tops, pos.y() - L.gridY);
        if (r < 0) return false;
        s.selectRow(r, shift);
        headerPressRow_ = r;
    } else {
        return false;
    }
    t_.applySelection(s);
    t_.selectThisNode();
    if (headerPressRow_ >= 0 || headerPressCol_ >= 0) {
        pressPos_ = pos;
        // A long press picks the row or column up to move it.
        headerHold_.start(kHeaderHoldMs, [this] {
            draggingRow_ = headerPressRow_;
            draggingCol_ = headerPressCol_;
            t_.update();
        });
    }
    return true;
}

bool TablePointerGestures::moveHeaderDrag(const QPointF& pos) {
    if (draggingRow_ < 0 && draggingCol_ < 0) {
        if ((headerPressRow_ >= 0 || headerPressCol_ >= 0) && headerHold_.isActive()) {
            const QPointF d = pos - pressPos_;
            if (std::abs(d.x()) >= kHeaderHoldSlop || std::abs(d.y()) >= kHeaderHoldSlop) headerHold_.stop();
            return true;
        }
        return false;
    }
    const TableBlockWidget::Layout& L = t_.layoutFor(t_.width());
    if (draggingRow_ >= 0) {
        const int r = rowAt(L.tops, pos.y() - L.gridY);
        rowDropTarget_ = r >= 0 && r != draggingRow_ ? r : -1;
    } else {
        const int c = columnAt(L.columns.widths, pos.x() - L.gridX + t_.hOffset_);
        colDropTarget_ = c >= 0 && c != draggingCol_ ? c : -1;
    }
    t_.update();
    return true;
}

bool TablePointerGestures::releaseHeaderDrag(const QPointF& pos) {
    const bool pressed = headerPressRow_ >= 0 || headerPressCol_ >= 0;
    headerHold_.stop();
    headerPressRow_ = headerPressCol_ = -1;
    if (draggingRow_ < 0 && draggingCol_ < 0) return pressed;
    moveHeaderDrag(pos);
    const int fromRow = draggingRow_, toRow = rowDropTarget_, fromCol = draggingCol_, toCol = colDropTarget_;
    draggingRow_ = draggingCol_ = rowDropTarget_ = colDropTarget_ = -1;
    t_.update();
    if (!t_.host_ || !t_.node_) return true;
    const QString id = t_.node_->id();
    if (fromRow >= 0 && toRow >= 0 && fromRow != toRow) {
        t_.prepareStructuralEdit();
        t_.host_->moveRow(id, fromRow, toRow);
        t_.sel_.anchor.reset();
        t_.sel_.activeRow = toRow;
        t_.selectThisNode();
    } else if (fromCol >= 0 && toCol >= 0 && fromCol != toCol) {
        t_.prepareStructuralEdit();
        t_.host_->moveColumn(id, fromCol, toCol);
        t_.sel_.anchor.reset();
        t_.sel_.activeCol = toCol;
        t_.columnWidths_.reset();  // read again from the moved metadata
        t_.selectThisNode();
    }
    return true;
}

void TablePointerGestures::paintHeaderDrag(QPainter& p) const {
    if (!t_.node_) return;
    // A header picked up to move: its row or column faded, the drop place marked.
    const QColor accent = t_.palette().color(QPalette::Highlight);
    if (draggingRow_ >= 0) {
        p.fillRect(t_.rowHeaderRect(draggingRow_), withAlpha(t_.palette().color(QPalette::Base), 0.5));
        if (rowDropTarget_ >= 0) {
            const QRectF h = t_.rowHeaderRect(rowDropTarget_);
            p.fillRect(QRectF(h.left(), h.top(), h.width() + t_.layoutFor(t_.width()).viewW, 2), accent);
        }
    }
    if (draggingCol_ >= 0) {
        p.fillRect(t_.columnHeaderRect(draggingCol_), withAlpha(t_.palette().color(QPalette::Base), 0.5));
        if (colDropTarget_ >= 0) {
            const QRectF h = t_.columnHeaderRect(colDropTarget_);
            p.fillRect(QRectF(h.left(), h.top(), 2, h.height() + t_.layoutFor(t_.width()).tops.back()), accent);
        }
    }
}

}  // namespace skerrow::rich
