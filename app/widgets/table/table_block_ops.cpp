// The table block's work on cells: the selection by keys, clicks and headers, header drags
// moving rows and columns, the cell, table and header menus, cell formats, the clipboard, the
// fill handle, auto-fit and CSV. The decisions are the engine's (core/table); this file routes
// input to them and hands their edits to the editor's table host.

#include "widgets/table/table_block_widget.h"

#include "config/s.h"
#include "core/editor/blocks/table_node.h"
#include "core/table/table_autofit.h"
#include "core/table/table_fill.h"
#include "core/table/table_text.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/table/table_cell_editor.h"
#include "widgets/table/table_edit_host.h"
#include "widgets/table/table_fill_handle.h"
#include "widgets/table/table_menu_popup.h"
#include "widgets/table/table_widget_support.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QApplication>
#include <algorithm>

namespace skerrow::rich {

namespace {

using namespace skerrow::table;

constexpr qint64 kHeaderHoldMs = 500;
constexpr qint64 kFillDoublePressMs = 300;
constexpr double kHeaderHoldSlop = 4;

using table_support::withAlpha;

kit::DocumentEditorView* editorViewOf(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* view = dynamic_cast<kit::DocumentEditorView*>(p)) return view;
    return nullptr;
}

// Picture formats a paste takes, in order of preference.
const QStringList& pictureFormats() {
    static const QStringList formats = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                        QStringLiteral("image/webp")};
    return formats;
}

}  // namespace

// ---- selection ----

TableSelection TableBlockWidget::selection() const { return sel_; }

void TableBlockWidget::applySelection(const TableSelection& s) {
    sel_.anchor = s.anchor;
    sel_.picked = s.picked;
    setActiveCell(s.activeRow, s.activeCol);
    placeFillHandle();
    update();
}

std::optional<CellPos> TableBlockWidget::fillSource() const { return fillHandle_ ? fillHandle_->source : std::nullopt; }

std::optional<CellPos> TableBlockWidget::fillTarget() const { return fillHandle_ ? fillHandle_->target : std::nullopt; }

TableMenuPopup* TableBlockWidget::openMenu() const { return menu_ && !menu_->isClosed() ? menu_.data() : nullptr; }

// ---- keys ----

bool TableBlockWidget::routeTableKey(QEvent* e) {
    // Tab and Shift+Tab are the table's before the focus chain sees them; the clipboard and undo
    // keys before the window's shortcuts. A key the open cell editor passed on is not the table's.
    if (e->type() == QEvent::KeyPress && !isEditingCell()) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (handleTableKey(k)) {
            k->accept();
            return true;
        }
    }
    if (e->type() == QEvent::ShortcutOverride && takesShortcut(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return false;
}

void TableBlockWidget::keyPressEvent(QKeyEvent* event) {
    // While a cell is edited no key goes on to the page (it would type over the selected
    // table): one that reached the table goes to the field.
    if (QPlainTextEdit* field = isEditingCell() ? cellEditor() : nullptr) {
        if (!field->hasFocus()) {
            field->setFocus(Qt::OtherFocusReason);
            QApplication::sendEvent(field, event);
        }
        event->accept();
        return;
    }
    // A key the table left: the editor's handling goes on up the chain.
    event->ignore();
}

bool TableBlockWidget::takesShortcut(const QKeyEvent* e) const {
    if (!selected_ || !node_ || isEditingCell()) return false;
    TableSelection s = selection();
    const TableKeyAction a = applyTableKey(s, {e->key(), e->modifiers(), e->text(), false}).action;
    return a != TableKeyAction::ignored && a != TableKeyAction::typeOver;
}

bool TableBlockWidget::handleTableKey(QKeyEvent* e) {
    if (!selected_ || !node_ || !host_ || node_->rowCount() == 0) return false;
    TableSelection s = selection();
    const TableKeyResult result = applyTableKey(s, {e->key(), e->modifiers(), e->text(), isEditingCell()});
    const QString id = node_->id();
    switch (result.action) {
    case TableKeyAction::ignored: return false;
    case TableKeyAction::handled: applySelection(s); break;
    case TableKeyAction::appendRow: {
        const int rows = node_->rowCount();
        host_->insertRow(id, rows);
        // The new row arrives with the rebuild; its first cell is the active one.
        sel_.anchor.reset();
        sel_.activeRow = rows;
        sel_.activeCol = 0;
        clampIndexes();
        if (host_) host_->reportActiveCell(id, sel_.activeRow, sel_.activeCol);
        selectThisNode();
        update();
        break;
    }
    // Enter and F2 with any modifiers, and a printable key, open the cell editor, which has
    // the keys from then on (none of them may reach the page, which would act on the table).
    case TableKeyAction::beginEdit: beginCellEdit(sel_.activeRow, sel_.activeCol, false); break;
    case TableKeyAction::typeOver: beginTypingEdit(result.text); break;
    case TableKeyAction::clearCells: clearSelectedCells(); break;
    case TableKeyAction::copy: copySelection(); break;
    case TableKeyAction::cut: cutSelection(); break;
    case TableKeyAction::paste: pasteFromClipboard(); break;
    case TableKeyAction::undo:
    case TableKeyAction::redo:
        // The restored state brings its own selection (the table, as each table edit noted it).
        if (result.action == TableKeyAction::undo) host_->requestEditorUndo();
        else host_->requestEditorRedo();
        break;
    case TableKeyAction::addRowAfter: runMenuEntry(QStringLiteral("ins_row_below")); break;
    case TableKeyAction::removeRow: runMenuEntry(QStringLiteral("del_row")); break;
    case TableKeyAction::cellMenu: {
        const QRectF cell = cellRect(sel_.activeRow, sel_.activeCol);
        showMenu(TableMenuKind::cell, mapToGlobal(cell.bottomLeft().toPoint() + QPoint(8, 0)));
        break;
    }
    }
    return true;
}

void TableBlockWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Mouse menus open from the press (secondaryClick); the editor must not show its own.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard && selected_ && !isMenuOpen()) {
        const QRectF cell = cellRect(sel_.activeRow, sel_.activeCol);
        showMenu(TableMenuKind::cell, mapToGlobal(cell.bottomLeft().toPoint() + QPoint(8, 0)));
    }
}

void TableBlockWidget::reclaimKeys() {
    if (!selected_ || !isVisible() || hasFocus() || isEditingCell() || isMenuOpen()) return;
    QWidget* now = QApplication::focusWidget();
    QAbstractScrollArea* editor = editorViewOf(this);
    // Only from the page around the table (the editor, its view or what holds them), never
    // from another field.
    if (!now || now == editor || (editor && now == editor->viewport()) || now->isAncestorOf(this))
        setFocus(Qt::OtherFocusReason);
}

void TableBlockWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // A rebuild that hid the widget took the keys; a click or Tab elsewhere did not.
    if (event->reason() != Qt::OtherFocusReason) return;  // the user went elsewhere
    QPointer<TableBlockWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reclaimKeys();
    });
}

void TableBlockWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reclaimKeys();
}

// ---- pointer ----

bool TableBlockWidget::pressCellWithModifiers(int row, int col, Qt::KeyboardModifiers modifiers) {
    TableSelection s = selection();
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (isEditingCell()) commitCellEdit();
        s.togglePicked(row, col);
        applySelection(s);
        return true;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        // Shift-clicks select, never edit: from the active cell, or the clicked cell alone on a
        // table not yet selected.
        if (isEditingCell()) commitCellEdit();
        s.picked.clear();
        if (selected_) {
            s.extendTo(row, col);
        } else {
            s.anchor.reset();
            s.activeRow = row;
            s.activeCol = col;
        }
        applySelection(s);
        return true;
    }
    sel_.picked.clear();
    return false;
}

void TableBlockWidget::secondaryClick(const QPointF& pos, const QPoint& globalPos) {
    if (!node_) return;
    const Layout& L = layoutFor(width());
    if (isEditingCell()) commitCellEdit();
    TableSelection s = selection();
    if (const auto cell = cellAt(pos)) {
        if (!(s.hasRect() && s.bounds().contains(cell->first, cell->second))) {
            s.anchor.reset();
            s.activeRow = cell->first;
            s.activeCol = cell->second;
        }
        applySelection(s);
        selectThisNode();
        showMenu(TableMenuKind::cell, globalPos);
        return;
    }
    if (L.active && !cornerRect().contains(pos) && pos.y() >= L.gridY - L.colHeaderH && pos.y() < L.gridY && pos.x() >= L.gridX) {
        const int c = columnAt(L.columns.widths, pos.x() - L.gridX + hOffset_);
        if (c >= 0) {
            s.selectColumn(c, false);
            applySelection(s);
            selectThisNode();
            showMenu(TableMenuKind::columnHeader, globalPos);
            return;
        }
    }
    if (L.active && pos.x() >= L.gridX - L.rowHeaderW && pos.x() < L.gridX && pos.y() >= L.gridY) {
        const int r = rowAt(L.tops, pos.y() - L.gridY);
        if (r >= 0) {
            s.selectRow(r, false);
            applySelection(s);
            selectThisNode();
            showMenu(TableMenuKind::rowHeader, globalPos);
            return;
        }
    }
    if (L.active && cornerRect().contains(pos)) {
        s.selectAll();
        applySelection(s);
    }
    selectThisNode();
    showMenu(TableMenuKind::table, globalPos);
}

// ---- menus ----

QWidget* TableBlockWidget::overlayParent() const {
    if (kit::DocumentEditorView* view = editorViewOf(this)) return view->overlayHost().host();
    return window();
}

TableMenuState TableBlockWidget::menuState() const {
    TableMenuState st;
    st.rows = node_ ? node_->rowCount() : 1;
    const CellBounds b = selection().bounds();
    st.canMerge = b.rowCount() * b.colCount() > 1;
    st.canUnmerge = meta_.regionAt(sel_.activeRow, sel_.activeCol).has_value();
    st.activeHasImage = node_ && !node_->cellImage(sel_.activeRow, sel_.activeCol).isEmpty();
    const auto over = columnAlignOverrides_.find(sel_.activeCol);
    st.activeColumnAlign = over != columnAlignOverrides_.end() ? over->second : meta_.columnAlign(sel_.activeCol);
    st.frameAlign = frameAlign_;
    st.zebra = zebraStripes();
    return st;
}

void TableBlockWidget::showMenu(TableMenuKind kind, const QPoint& globalPos) {
    if (!node_) return;
    if (TableMenuPopup* open = openMenu()) open->dismiss();
    std::vector<TableMenuEntry> entries = tableMenu(kind, menuState());
    // A table kept as stored takes no edit: only its entries that read it are offered.
    if (node_->isReadOnly())
        std::erase_if(entries, [](const TableMenuEntry& e) {
            const std::optional<TableMenuOp> op = e.type == TableMenuEntry::Type::item ? tableMenuOperation(e.id) : std::nullopt;
            return !op || (op->op != TableOp::copy && op->op != TableOp::copyCsv && op->op != TableOp::exportCsv);
        });
    if (entries.empty()) return;
    // The note's paper for the cell and table menus; the window's palette for the headers'.
    TableMenuPopup::Colors colors;
    const bool paperMenu = kind == TableMenuKind::cell || kind == TableMenuKind::table;
    QColor surface = palette().color(QPalette::Window);
    if (paperMenu && host_ && !host_->paperColorHex().isEmpty()) surface = QColor(host_->paperColorHex());
    else if (paperMenu && env_) surface = env_->paper;
    const QColor ink = paperMenu ? (surface.lightnessF() > 0.5 ? QColor(0, 0, 0, 222) : QColor(255, 255, 255, 242))
                                 : palette().color(QPalette::WindowText);
    colors.background = withAlpha(surface, 0.98);
    colors.border = withAlpha(ink, 0.15);
    colors.ink = ink;
    colors.hover = withAlpha(ink, 0.08);
    QWidget* parent = overlayParent();
    auto* popup = new TableMenuPopup(entries, colors);
    menu_ = popup;
    // The selection as it was: focus moves while the menu is open must not change it.
    const TableSelection before = selection();
    QPointer<TableBlockWidget> self(this);
    popup->onClosed = [self, before](std::optional<QString> id) {
        if (!self) return;
        self->sel_.anchor = before.anchor;
        self->sel_.picked = before.picked;
        self->sel_.activeRow = before.activeRow;
        self->sel_.activeCol = before.activeCol;
        self->clampIndexes();
        self->selectThisNode();
        self->update();
        if (id) self->runMenuEntry(*id);
    };
    const QPoint local = parent->mapFromGlobal(globalPos);
    QPointer<QWidget> parentGuard(parent);
    auto position = [popup, local, parentGuard] {
        if (!parentGuard) return local;
        const QSize size = popup->sizeHint();
        const int x = std::clamp(local.x(), 8, std::max(8, parentGuard->width() - size.width() - 8));
        const int y = std::clamp(local.y(), 8, std::max(8, parentGuard->height() - size.height() - 8));
        return QPoint(x, y);
    };
    if (kit::DocumentEditorView* view = editorViewOf(this)) {
        view->overlayHost().insert(popup, position);
    } else {
        popup->setParent(parent);
        popup->move(position());
        popup->show();
        popup->raise();
    }
    popup->resize(popup->sizeHint());
    popup->setFocus(Qt::PopupFocusReason);
    update();
}

void TableBlockWidget::runMenuEntry(const QString& entryId) {
    const std::optional<TableMenuOp> op = tableMenuOperation(entryId);
    if (!op || !node_ || !host_) return;
    const QString id = node_->id();
    const CellBounds b = selection().bounds();
    auto structural = [&](auto&& edit) {
        prepareStructuralEdit();
        edit();
        selectThisNode();
    };
    switch (op->op) {
    case TableOp::cut: cutSelection(); break;
    case TableOp::copy: copySelection(); break;
    case TableOp::paste: pasteFromClipboard(); break;
    case TableOp::insertRowAbove: structural([&] { host_->insertRow(id, sel_.activeRow); }); break;
    case TableOp::insertRowBelow: {
        const int at = sel_.activeRow + 1;
        structural([&] { host_->insertRow(id, at); });
        break;
    }
    case TableOp::insertColLeft: structural([&] { host_->insertColumn(id, sel_.activeCol); }); break;
    case TableOp::insertColRight: {
        const int at = sel_.activeCol + 1;
        structural([&] { host_->insertColumn(id, at); });
        break;
    }
    case TableOp::deleteRow:
        if (node_->rowCount() > 1) structural([&, r = sel_.activeRow] { host_->removeRow(id, r); });
        break;
    case TableOp::deleteCol:
        if (node_->colCount() > 1) structural([&, c = sel_.activeCol] { host_->removeColumn(id, c); });
        break;
    case TableOp::clearCells: clearSelectedCells(); break;
    case TableOp::merge:
        if (b.rowCount() * b.colCount() > 1) structural([&] { host_->mergeCells(id, b.top, b.left, b.bottom, b.right); });
        break;
    case TableOp::unmerge:
        if (meta_.regionAt(sel_.activeRow, sel_.activeCol)) structural([&, r = sel_.activeRow, c = sel_.activeCol] { host_->unmergeCells(id, r, c); });
        break;
    case TableOp::clearImage: host_->updateCellImage(id, sel_.activeRow, sel_.activeCol, std::nullopt); break;
    case TableOp::columnAlign: setColumnAlign(sel_.activeCol, op->align); break;
    case TableOp::cellColor: setCellsFormat(key::cellColors, op->color, std::nullopt, false); break;
    case TableOp::fontColor: setCellsFormat(key::cellFontColors, op->color, std::nullopt, false); break;
    case TableOp::fontSize: setCellsFormat(key::cellFontSizes, std::nullopt, op->factor, true); break;
    case TableOp::frameAlign: setFrameAlignment(op->frame); break;
    case TableOp::toggleZebra: setZebraStripes(!zebraStripes()); break;
    case TableOp::sortAscending:
    case TableOp::sortDescending: {
        const bool up = op->op == TableOp::sortAscending;
        structural([&, c = sel_.activeCol] { host_->sortByColumn(id, c, up, true); });
        break;
    }
    case TableOp::copyCsv: copyTableAsCsv(); break;
    case TableOp::exportCsv: exportTableAsCsv(); break;
    case TableOp::fitColumns: fitColumnsToContent(); break;
    case TableOp::fitRows: fitRowsToContent(); break;
    case TableOp::resetWidths: resetTableWidth(); break;
    }
    update();
}

void TableBlockWidget::prepareStructuralEdit() {
    if (!host_ || !node_) return;
    host_->keepSelectionForUndo();  // before the caret leaves the table
    host_->suspendEditorImeForOverlay();
    host_->placeCaretAfterTable(node_->id());
}

void TableBlockWidget::setCellsFormat(const QString& metaKey, const std::optional<QColor>& color,
                                      const std::optional<double>& factor, bool size) {
    if (!host_ || !node_) return;
    const CellBounds b = selection().bounds();
    const QVariant current = node_->metadata().value(metaKey);
    const QVariantMap map = size ? cellSizeMap(current, b, factor) : cellColorMap(current, b, color);
    host_->updateMetadata(node_->id(), metaKey, map);
}

void TableBlockWidget::setColumnAlign(int col, CellAlign align) {
    if (!host_ || !node_ || col < 0 || col >= node_->colCount()) return;
    const auto over = columnAlignOverrides_.find(col);
    const CellAlign now = over != columnAlignOverrides_.end() ? over->second : meta_.columnAlign(col);
    if (now == align) return;
    columnAlignOverrides_[col] = align;
    host_->updateMetadata(node_->id(), key::columnAligns,
                          columnAlignList(node_->metadata().value(key::columnAligns), node_->colCount(), col, align));
}

void TableBlockWidget::setFrameAlignment(FrameAlign align) {
    if (align == frameAlign_) return;
    frameAlign_ = align;
    relayoutBlock();
    if (align != FrameAlign::left && widthMode_ == WidthMode::fitWindow && !columnWidths_) {
        fitColumnsToContent();
    } else if (align == FrameAlign::left && widthMode_ == WidthMode::fitContent && !frameWidth_) {
        widthMode_ = WidthMode::fitWindow;
        columnWidths_.reset();
        relayoutBlock();
        if (host_ && node_) host_->updateMetadata(node_->id(), key::columnWidths, QVariant());
    }
    placeFrameHandle();
    update();
}

// ---- clipboard ----

void TableBlockWidget::copySelection() {
    if (!node_) return;
    QGuiApplication::clipboard()->setText(selectionTsv(*node_, selection()));
}

void TableBlockWidget::cutSelection() {
    copySelection();
    clearSelectedCells();
}

void TableBlockWidget::clearSelectedCells() {
    if (!host_ || !node_) return;
    const CellsUpdate u = clearUpdate(*node_, selection().bounds());
    sel_.anchor.reset();
    if (!u.cells.empty()) host_->updateCells(node_->id(), u);
    selectThisNode();
    placeFillHandle();
    update();
}

void TableBlockWidget::pasteFromClipboard() { pasteMimeData(QGuiApplication::clipboard()->mimeData()); }

QCoro::Task<bool> TableBlockWidget::pasteMimeData(const QMimeData* data) {
    if (!data || !node_ || !host_) co_return false;
    // Everything is read before the first wait: the clipboard's data may change under it.
    const QString text = data->hasText() ? data->text() : QString();
    QByteArray picture;
    const bool tableText = text.contains(QLatin1Char('\t')) && text.contains(QLatin1Char('\n'));
    if (!tableText) {
        for (const QString& format : pictureFormats())
            if (data->hasFormat(format)) {
                picture = data->data(format);
                break;
            }
        if (picture.isEmpty() && data->hasImage()) {
            // A picture the platform hands over as an image only: stored as PNG.
            const QImage image = qvariant_cast<QImage>(data->imageData());
            QBuffer buffer(&picture);
            buffer.open(QIODevice::WriteOnly);
            if (!image.isNull()) image.save(&buffer, "PNG");
        }
    }
    QPointer<TableBlockWidget> self(this);
    const QString id = node_->id();
    const int row = sel_.activeRow, col = sel_.activeCol;
    if (!picture.isEmpty()) {
        QPointer<TableEditHost> host = host_;
        std::optional<QString> ref;
        try {
            ref = co_await host->saveImageBytes(std::move(picture));
        } catch (const std::exception& e) {
            log::error(QStringLiteral("Table"), QStringLiteral("Image paste error: ") + QString::fromUtf8(e.what()));
        }
        if (ref && self && host) {
            host->updateCellImage(id, row, col, *ref);
            co_return true;
        }
        if (!self) co_return false;
    }
    if (text.isEmpty() || !node_ || !host_ || node_->id() != id) co_return false;
    const std::optional<CellsUpdate> u = pasteUpdate(*node_, row, col, text);
    if (!u) co_return false;
    host_->updateCells(id, *u);
    if (self) {
        selectThisNode();
        update();
    }
    co_return false;
}

// ---- auto-fit, width reset, CSV ----

void TableBlockWidget::fitColumnsToContent() {
    if (!node_) return;
    QFont f = cellFont(-1, -1);
    f.setWeight(QFont::Normal);
    columnWidths_ = autoFitColumnWidths(*node_, fontMeasure(f));
    widthMode_ = WidthMode::fitContent;
    relayoutBlock();
    persistColumnWidths();
    placeFrameHandle();
    update();
}

void TableBlockWidget::fitRowsToContent() {
    if (!node_) return;
    QFont f = cellFont(-1, -1);
    f.setWeight(QFont::Normal);
    const AxisSizes widths{columnWidths_, node_->metadata().value(key::columnWidths)};
    rowHeights_ = autoFitRowHeights(*node_, [&](int c) { return columnWidth(widths, c); }, fontMeasure(f));
    relayoutBlock();
    persistRowHeights();
    update();
}

void TableBlockWidget::resetTableWidth() {
    widthMode_ = WidthMode::fitWindow;
    relayoutBlock();
    placeFrameHandle();
    update();
}

void TableBlockWidget::copyTableAsCsv() {
    if (node_) QGuiApplication::clipboard()->setText(tableCsv(*node_));
}

QCoro::Task<void> TableBlockWidget::exportTableAsCsv() {
    if (!node_ || !host_) co_return;
    QPointer<TableEditHost> host = host_;
    co_await host->exportText(QStringLiteral("table.csv"), QStringLiteral("csv"), tableCsv(*node_));
}

// ---- fill ----

void TableBlockWidget::fillFrom(int row, int col, int targetRow, int targetCol) {
    if (!host_ || !node_) return;
    if (const std::optional<CellsUpdate> u = dragFillUpdate(*node_, row, col, targetRow, targetCol)) host_->updateCells(node_->id(), *u);
}

void TableBlockWidget::fillColumnFrom(int row, int col) {
    if (!host_ || !node_) return;
    const std::optional<int> end = columnFillEnd(*node_, row, col);
    if (!end) return;
    if (isEditingCell()) commitCellEdit();
    const std::optional<CellsUpdate> u = columnFillUpdate(*node_, row, col);
    if (!u) return;
    host_->updateCells(node_->id(), *u);
    sel_.anchor = CellPos{row, col};
    sel_.activeRow = *end;
    sel_.activeCol = col;
    clampIndexes();
    if (host_ && node_) host_->reportActiveCell(node_->id(), sel_.activeRow, sel_.activeCol);
    placeFillHandle();
    update();
}

void TableBlockWidget::placeFillHandle() {
    if (!node_) return;
    if (!fillHandle_) {
        fillHandle_ = new TableFillHandle(this);
        QPointer<TableBlockWidget> self(this);
        fillHandle_->onPress = [self](QMouseEvent*) {
            if (!self) return;
            const qint64 now = Clock::current().nowMs();
            if (self->fillHandle_->lastPress && now - *self->fillHandle_->lastPress < kFillDoublePressMs) {
                self->fillHandle_->lastPress.reset();
                self->fillHandle_->source.reset();
                self->fillHandle_->target.reset();
                self->fillColumnFrom(self->sel_.activeRow, self->sel_.activeCol);
                return;
            }
            self->fillHandle_->lastPress = now;
            self->fillHandle_->source = self->fillHandle_->target = CellPos{self->sel_.activeRow, self->sel_.activeCol};
            self->update();
        };
        fillHandle_->onMove = [self](QMouseEvent* e) {
            if (!self || !self->fillHandle_->source || !self->node_) return;
            const Layout& L = self->layoutFor(self->width());
            const QPointF p = self->mapFromGlobal(e->globalPosition());
            const int r = std::clamp(rowAt(L.tops, std::clamp(p.y() - L.gridY, 0.0, std::max(0.0, L.tops.back() - 0.5))), 0,
                                     self->node_->rowCount() - 1);
            const int c = std::clamp(columnAt(L.columns.widths, std::clamp(p.x() - L.gridX + self->hOffset_, 0.0,
                                                                           std::max(0.0, L.columns.total - 0.5))),
                                     0, self->node_->colCount() - 1);
            if (self->fillHandle_->target != CellPos{r, c}) {
                self->fillHandle_->target = CellPos{r, c};
                self->update();
            }
        };
        fillHandle_->onRelease = [self](QMouseEvent*) {
            if (!self) return;
            const auto source = std::exchange(self->fillHandle_->source, std::nullopt);
            const auto target = std::exchange(self->fillHandle_->target, std::nullopt);
            self->update();
            if (source && target && source != target) self->fillFrom(source->first, source->second, target->first, target->second);
            if (self->isEditingCell()) self->cellEditing_->refocusEditor();  // a drag fill keeps the open edit
        };
        fillHandle_->onCancel = [self] {
            if (!self) return;
            self->fillHandle_->source.reset();
            self->fillHandle_->target.reset();
            self->update();
        };
    }
    fillHandle_->color = ink();
    QRectF box = cellRect(sel_.activeRow, sel_.activeCol);
    if (const auto region = meta_.regionAt(sel_.activeRow, sel_.activeCol)) {
        box = cellRect(region->startRow, region->startCol);
        box.setBottomRight(cellRect(region->endRow, region->endCol).bottomRight());
    }
    const Layout& L = layoutFor(width());
    const bool inView = box.isValid() && box.right() >= L.gridX && box.right() <= L.gridX + L.viewW + 1;
    // On the selected cell, and on the frame of the cell being edited.
    const bool show = (selected_ || isEditingCell()) && !sel_.anchor && sel_.picked.empty() && inView;
    if (show) {
        fillHandle_->move(int(std::lround(box.right() - 8)), int(std::lround(box.bottom() - 8)));
        fillHandle_->raise();
    }
    fillHandle_->setVisible(show || fillHandle_->source.has_value());
}

}  // namespace skerrow::rich
