#include "widgets/table/table_block_widget.h"

#include "config/s.h"
#include "widgets/common/edge_resize_handle.h"
#include "core/math/math_render_service.h"
#include "widgets/table/table_cell_editor.h"
#include "widgets/table/table_cell_painter.h"
#include "widgets/table/table_edit_host.h"
#include "widgets/table/table_formula_values.h"
#include "widgets/table/table_menu_popup.h"
#include "widgets/table/table_widget_support.h"

#include "core/table/cell_content.h"
#include "core/table/table_autofit.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

using namespace skerrow::table;

// A table kept as stored (its stored size past the cell limit) is shown read-only, capped to
// the cells it holds: a line above its grid says so.
QString keptTableLine(const QVTableNode& n) {
    const json::Object* content = n.storedBlock() ? json::optObject(*n.storedBlock(), "content") : nullptr;
    auto count = [content](const char* key) {
        const json::Value* v = content ? content->if_contains(key) : nullptr;
        return v ? json::write(*v) : QStringLiteral("?");
    };
    return localizedOrEnglish(
        QStringLiteral("Stored larger than shown (%1 rows × %2 columns): read-only, kept as stored").arg(count("rows"), count("cols")),
        QStringLiteral("存储的表格大于所显示的（%1 行 × %2 列）：只读，按原样保留").arg(count("rows"), count("cols")));
}

QFont keptLineFont(double fontSize) {
    QFont f;
    f.setPixelSize(std::max(9, int(std::lround(fontSize * 0.8))));
    f.setItalic(true);
    return f;
}

double keptLineHeight(double fontSize) { return std::ceil(QFontMetricsF(keptLineFont(fontSize)).height()) + 6; }

constexpr double kTopSpacer = 6;
constexpr double kScrollBarH = 10;
constexpr double kLineHeight = 1.35;
constexpr double kDragSelectSlop = 4;

using table_support::withAlpha;

// Column letters: A to Z, then AA onward.
QString columnLetters(int col) {
    QString out;
    for (int n = col + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// What a formula cell shows while its value is computed.
const QString kPendingValue = QStringLiteral("…");

bool isErrorValue(const QString& v) {
    return v == QLatin1String("#REF!") || v == QLatin1String("#VALUE!") || v == QLatin1String("#DIV/0!");
}

using table_support::enclosingScrollArea;

}  // namespace

TableBlockWidget::TableBlockWidget(QWidget* parent) : QWidget(parent), formulaValues_([this] { formulasCameIn(); }) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);  // a selected table has the keys (its key table)
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    painter_ = std::make_unique<TableCellPainter>();
    cellEditing_ = std::make_unique<TableCellEditing>(*this);
    frameHandle_ = new EdgeResizeHandle({}, this);
    frameHandle_->installEventFilter(this);
    frameHandle_->hide();
}

TableBlockWidget::~TableBlockWidget() {
    cellEditing_->dropCellEditor();
    if (menu_) {
        menu_->onClosed = nullptr;
        menu_->dismiss();
    }
    if (host_ && node_) {
        host_->savedActiveCells.insert(node_->id(), {sel_.activeRow, sel_.activeCol});
        host_->forgetActiveCellOf(node_->id());
    }
}

void TableBlockWidget::setEnvironment(NoteBlockEnvironmentPtr env, TableEditHost* host) {
    env_ = std::move(env);
    if (host_ != host) {
        if (selectionConnection_) disconnect(selectionConnection_);
        host_ = host;
        if (host) selectionConnection_ = connect(host, &TableEditHost::selectionChanged, this, [this] { refreshSelection(); });
        if (commitConnection_) disconnect(commitConnection_);
        if (host)
            commitConnection_ = connect(host, &TableEditHost::commitCellEditsRequested, this, [this] { commitCellEdit(); });
    }
    // Inline formulas shown by the editor's math drawing: laid out again once they are typeset.
    if (env_ && env_->math.size && !typesetWatched_) {
        typesetWatched_ = true;
        // The formulas typeset in one turn are drawn again together, after it.
        connect(&MathRenderService::shared(), &MathRenderService::typeset, this, [this](const QString& key) {
            if (typesetKeys_.isEmpty())
                QTimer::singleShot(0, this, [this] { refreshTypeset(std::exchange(typesetKeys_, {})); });
            typesetKeys_.insert(key);
        });
    }
    updatePainterEnvironment();
    invalidateLayout();
}

void TableBlockWidget::updatePainterEnvironment() {
    QPointer<TableBlockWidget> self(this);
    painter_->setEnvironment(env_, node_ ? node_->id() : QString(), [self](const QString& url) {
        // Whether this table's current node still shows the picture.
        if (!self || !self->node_) return false;
        for (const auto& row : self->node_->cellImages())
            for (const QString& ref : row)
                if (!ref.isEmpty() && resolvableImageReference(ref) == url) return true;
        return false;
    });
}

void TableBlockWidget::refreshTypeset(const QSet<QString>& keys) {
    if (!node_) return;
    for (const auto& row : node_->cells())
        for (const kit::AttributedText& cell : row) {
            bool shows = false;
            for (const auto& [offset, p] : cell.placeholders())
                if (keys.contains(MathRenderService::keyOf(placeholderLatex(p.payload), false))) shows = true;
            if (!shows && cell.text().contains(u'$'))
                for (const InlineRun& run : markerRuns(cell.text()))
                    if (run.kind == InlineRun::Kind::math && keys.contains(MathRenderService::keyOf(placeholderLatex(run.text), false))) shows = true;
            if (shows) {
                update();
                return;
            }
        }
}

void TableBlockWidget::setZebraStripes(bool on) {
    if (zebraStripes_ == on) return;
    zebraStripes_ = on;
    update();
}

void TableBlockWidget::setNode(std::shared_ptr<const QVTableNode> node) {
    if (!node) return;
    const bool first = !node_;
    const bool other = node_.get() != node.get();
    if (first && host_) {
        // A table shown again after its widget went takes back its active cell.
        if (const auto it = host_->savedActiveCells.constFind(node->id()); it != host_->savedActiveCells.constEnd()) {
            sel_.activeRow = it->first;
            sel_.activeCol = it->second;
            host_->savedActiveCells.erase(it);
        }
    }
    if (first && host_ && host_->pendingScrollRestore) {
        // A row appended from the keyboard rebuilt the table: the page goes back to where it was,
        // once it is laid out around the table (its first paint), so the range is known.
        restoreScroll_ = host_->pendingScrollRestore;
        host_->pendingScrollRestore.reset();
    }
    node_ = std::move(node);
    if (other) {
        // Every edit makes a new node: sizes are read again from its metadata.
        meta_ = TableMetadata::of(*node_);
        painter_->reset();
        formulaValues_.drop();
        updatePainterEnvironment();
        columnWidths_.reset();
        rowHeights_.reset();
        cachedRowHeights_.reset();
        if (!frameWidth_) frameWidth_ = meta_.frameWidth();
        setAccessibleDescription(node_->isReadOnly() ? keptTableLine(*node_) : QString());
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
    clampIndexes();
    invalidateLayout();
    refreshSelection();
    // An edit of a cell the new node no longer has ends without writing.
    if (const auto cell = editingCell(); cell && (cell->first >= node_->rowCount() || cell->second >= node_->colCount())) cancelCellEdit();
    cellEditing_->placeCellEditor();
    update();
}

void TableBlockWidget::clampIndexes() {
    const int rows = node_ ? node_->rowCount() : 0, cols = node_ ? node_->colCount() : 0;
    sel_.rows = std::max(1, rows);
    sel_.cols = std::max(1, cols);
    sel_.activeRow = std::clamp(sel_.activeRow, 0, std::max(0, rows - 1));
    sel_.activeCol = std::clamp(sel_.activeCol, 0, std::max(0, cols - 1));
    if (sel_.anchor) {
        // A row or column that is gone is dropped on its own axis: the rectangle clamps.
        int r = sel_.anchor->first, c = sel_.anchor->second;
        if (r >= rows) r = rows - 1;
        if (c >= cols) c = cols - 1;
        sel_.anchor = (r >= 0 && c >= 0) ? std::optional(std::pair{r, c}) : std::nullopt;
    }
    std::erase_if(sel_.picked, [&](const std::pair<int, int>& p) { return p.first >= rows || p.second >= cols; });
    pointer_.clamp(rows, cols);
    if (columnWidths_ && int(columnWidths_->size()) > cols) columnWidths_->resize(std::size_t(cols));
    if (rowHeights_ && int(rowHeights_->size()) > rows) rowHeights_->resize(std::size_t(rows));
}

void TableBlockWidget::setActiveCell(int row, int col) {
    if (!node_) return;
    sel_.activeRow = std::clamp(row, 0, node_->rowCount() - 1);
    sel_.activeCol = std::clamp(col, 0, node_->colCount() - 1);
    if (host_) host_->reportActiveCell(node_->id(), sel_.activeRow, sel_.activeCol);
    placeFillHandle();
    update();
}

// ---- the cell edit ----

void TableBlockWidget::beginCellEdit(int row, int col, bool selectAll) { cellEditing_->beginCellEdit(row, col, selectAll); }
void TableBlockWidget::beginTypingEdit(const QString& character) { cellEditing_->beginTypingEdit(character); }
void TableBlockWidget::commitCellEdit(int dRow, int dCol, bool wrap) { cellEditing_->commitCellEdit(dRow, dCol, wrap); }
void TableBlockWidget::cancelCellEdit() { cellEditing_->cancelCellEdit(); }
bool TableBlockWidget::isEditingCell() const { return cellEditing_->isEditing(); }
std::optional<std::pair<int, int>> TableBlockWidget::editingCell() const { return cellEditing_->editingCell(); }
QPlainTextEdit* TableBlockWidget::cellEditor() const { return cellEditing_->field(); }
bool TableBlockWidget::openEditorForKey(const QKeyEvent& event) { return cellEditing_->openEditorForKey(event); }
const std::vector<FormulaReference>& TableBlockWidget::formulaReferences() const { return cellEditing_->formulaReferences(); }
FormulaFunctionList* TableBlockWidget::functionList() const { return cellEditing_->functionList(); }
bool TableBlockWidget::referenceDragging() const { return cellEditing_->referenceDragging(); }

// ---- selection ----

bool TableBlockWidget::isActive() const {
    return selected_ || isEditingCell() || pointer_.active();
}

void TableBlockWidget::refreshSelection() {
    bool now = false;
    if (env_ && env_->composer && node_)
        if (const auto& sel = env_->composer->selection())
            now = sel->base.nodeId == node_->id() || sel->extent.nodeId == node_->id();
    // The keys go back to the editor with a caret placed elsewhere. A selection merely cleared
    // keeps them: an undo clears it before it puts back the one it recorded, and the page taking
    // the focus meanwhile would place its own caret at the document's start.
    const bool elsewhere = !now && env_ && env_->composer && env_->composer->selection().has_value();
    if (elsewhere && hasFocus() && !isEditingCell())
        if (QAbstractScrollArea* area = enclosingScrollArea(this)) area->setFocus(Qt::OtherFocusReason);
    if (now == selected_) return;
    const bool wasActive = isActive();
    selected_ = now;
    if (now) {
        // Selected by the document (an undo or redo restoring the table's selection): the
        // table takes the keys back from the page.
        QPointer<TableBlockWidget> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->reclaimKeys();
        });
    } else {
        sel_.anchor.reset();  // a table the caret left shows no rectangle
        sel_.picked.clear();
    }
    if (wasActive != isActive()) relayoutBlock();
    placeFrameHandle();
    update();
}

void TableBlockWidget::selectThisNode() {
    if (!env_ || !env_->composer || !node_) return;
    const QString id = node_->id();
    env_->composer->setSelection(kit::DocumentSelection{kit::DocumentPosition::block(id, kit::BlockEdge::upstream),
                                                        kit::DocumentPosition::block(id, kit::BlockEdge::downstream)},
                                 kit::SelectionChangeType::expandSelection, kit::SelectionChangeReason::userInteraction);
    if (!isEditingCell() && !hasFocus() && !cellEditing_->keepsFocusElsewhere()) setFocus(Qt::OtherFocusReason);
    refreshSelection();
}

void TableBlockWidget::relayoutBlock() {
    invalidateLayout();
    updateGeometry();
    emit heightChanged();
}

// ---- layout ----

double TableBlockWidget::fontSize() const { return env_ ? env_->fontSize : 16; }

QColor TableBlockWidget::ink() const { return env_ ? env_->ink : palette().color(QPalette::Text); }

QFont TableBlockWidget::cellFont(int row, int col) const {
    QFont f = font();
    if (env_ && !env_->fontFamily.isEmpty()) f.setFamily(env_->fontFamily);
    double size = fontSize();
    if (node_ && row >= 0 && col >= 0) size *= meta_.cellFontScale(row, col);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    if (row == 0) f.setWeight(QFont::DemiBold);
    return f;
}

void TableBlockWidget::invalidateLayout() { layout_.width = -1; }

std::vector<double> TableBlockWidget::estimatedRowHeights() const {
    const int rows = node_->rowCount(), cols = node_->colCount();
    AxisSizes widths{columnWidths_, node_->metadata().value(key::columnWidths)};
    std::vector<double> out;
    out.reserve(std::size_t(rows));
    const QFont base = cellFont(-1, -1);
    QFont bold = base;
    bold.setWeight(QFont::DemiBold);
    const QFontMetricsF plainMetrics(base), boldMetrics(bold);
    for (int r = 0; r < rows; ++r) {
        std::vector<double> heights;
        const QFontMetricsF& fm = r == 0 ? boldMetrics : plainMetrics;
        for (int c = 0; c < cols; ++c) {
            const QString text = node_->cellAt(r, c).text();
            // A picture takes the room it has after a fit, its text a band under it.
            const double picture = node_->cellImage(r, c).isEmpty() ? 0 : table::kFitImageHeight;
            if (text.isEmpty()) {
                if (picture > 0) heights.push_back(picture);
                continue;
            }
            const double above = picture > 0 ? picture + TableCellPainter::pictureGap() : 0;
            const double room = std::max(1.0, columnWidth(widths, c) - 2 * kCellPaddingX);
            const double line = fm.height() * kLineHeight;
            // One short line needs no wrapping layout.
            if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= room) {
                heights.push_back(above + line);
                continue;
            }
            const QRectF r2 = fm.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text);
            heights.push_back(above + r2.height() / fm.height() * line);
        }
        out.push_back(estimatedRowHeight(heights));
    }
    return out;
}

const TableBlockWidget::Layout& TableBlockWidget::layoutFor(double width) const {
    const bool active = isActive();
    if (layout_.width == width && layout_.active == active) return layout_;
    Layout L;
    L.width = width;
    L.active = active;
    if (!node_) return layout_ = L;
    const int rows = node_->rowCount(), cols = node_->colCount();
    L.margin = env_ ? env_->cardMargin() : 6;
    const double f = env_ ? 0.3 * env_->ruleUnit() : 8;
    L.rowHeaderW = active ? rowHeaderWidth(fontSize()) : 0;
    L.colHeaderH = active ? columnHeaderHeight(fontSize()) : 0;
    const AxisSizes widths{columnWidths_, node_->metadata().value(key::columnWidths)};
    double k = 0;
    for (int c = 0; c < cols; ++c) k += columnWidth(widths, c);
    BlockInputs in;
    in.offered = width;
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    in.fallbackWidth = screen ? screen->geometry().width() : kDefaultFrameWidth;
    in.frameWidth = frameWidth_;
    in.align = frameAlign_;
    in.mode = widthMode_;
    in.paddingUnit = f;
    in.rowHeaderWidth = L.rowHeaderW;
    in.contentWidth = k;
    in.storedWidths = widths.exist();
    L.block = placeBlock(in);
    if (node_->isReadOnly()) L.block.padTop += keptLineHeight(fontSize());
    const double gridWidth = std::max(0.0, L.block.width - L.block.padLeft - L.block.padRight);
    L.columns = layoutColumns(gridWidth, L.rowHeaderW, cols, widthMode_, widths);
    L.lefts = columnLefts(L.columns.widths);
    const AxisSizes heights{rowHeights_, node_->metadata().value(key::rowHeights)};
    if (heights.exist()) {
        L.heights = rowHeights(heights, rows);
    } else if (rows > kVirtualRowsAbove) {
        if (!cachedRowHeights_ || int(cachedRowHeights_->size()) != rows) cachedRowHeights_ = estimatedRowHeights();
        L.heights = *cachedRowHeights_;
    } else {
        L.heights = estimatedRowHeights();
    }
    L.tops = rowTops(L.heights);
    L.gridX = L.block.leading + L.block.padLeft + L.rowHeaderW;
    L.gridY = L.margin + L.block.padTop + kTopSpacer + L.colHeaderH;
    L.viewW = L.columns.available;
    L.scrollBarH = L.columns.overflows ? kScrollBarH : 0;
    const double blockH = L.block.padTop + kTopSpacer + L.colHeaderH + L.tops.back() + L.scrollBarH + L.block.padBottom;
    L.height = 2 * L.margin + blockH;
    if (env_) L.height = env_->snapToRule(L.height);
    layout_ = std::move(L);
    return layout_;
}

int TableBlockWidget::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).height)); }

QSize TableBlockWidget::sizeHint() const {
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void TableBlockWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setHorizontalOffset(hOffset_);
    placeFrameHandle();
    cellEditing_->placeCellEditor();
}

void TableBlockWidget::placeFrameHandle() {
    if (!node_) return;
    const Layout& L = layoutFor(width());
    const bool show = selected_ || pointer_.resizingFrame();
    EdgeResizeHandle::Inputs in;
    in.accent = ink();
    in.active = pointer_.resizingFrame();
    in.axis = EdgeResizeHandle::Axis::vertical;
    in.hitThickness = 16;
    in.gripThickness = 4;
    in.onPointerDown = [this](QMouseEvent* e) { pointer_.startFrameResize(e); };
    frameHandle_->setInputs(in);
    const QSize area = frameHandle_->pointerArea();
    const double right = std::min(L.gridX + L.columns.total - hOffset_, L.gridX + L.viewW);
    const double innerTop = L.margin + L.block.padTop;
    const double innerH = L.height - 2 * L.margin - L.block.padTop - L.block.padBottom;
    frameHandle_->setGeometry(int(std::lround(right - area.width() / 2.0)), int(std::lround(innerTop)), area.width(),
                              int(std::max<double>(area.height(), innerH)));
    frameHandle_->setVisible(show);
    if (show) frameHandle_->raise();
    placeFillHandle();
}

RowWindow TableBlockWidget::rowWindow() const {
    if (!node_) return {};
    const Layout& L = layoutFor(width());
    const QWidget* viewport = parentWidget();
    if (!viewport) return visibleRows(L.tops, node_->rowCount(), 0, -1, sel_.activeRow, mergedRowSpans());
    const double top = -(y() + L.gridY);
    return visibleRows(L.tops, node_->rowCount(), top, viewport->height(), sel_.activeRow, mergedRowSpans());
}

std::vector<RowSpan> TableBlockWidget::mergedRowSpans() const {
    std::vector<RowSpan> out;
    for (const CellRegion& r : meta_.mergedRegions()) out.push_back({r.startRow, r.endRow});
    return out;
}

// ---- geometry answers ----

QRectF TableBlockWidget::cellRect(int row, int col) const {
    const Layout& L = layoutFor(width());
    if (row < 0 || col < 0 || row >= int(L.heights.size()) || col >= int(L.columns.widths.size())) return {};
    return {L.gridX + L.lefts[std::size_t(col)] - hOffset_, L.gridY + L.tops[std::size_t(row)],
            L.columns.widths[std::size_t(col)], L.heights[std::size_t(row)]};
}

QRectF TableBlockWidget::columnHeaderRect(int col) const {
    const Layout& L = layoutFor(width());
    if (!L.active || col < 0 || col >= int(L.columns.widths.size())) return {};
    return {L.gridX + L.lefts[std::size_t(col)] - hOffset_, L.gridY - L.colHeaderH, L.columns.widths[std::size_t(col)],
            L.colHeaderH};
}

QRectF TableBlockWidget::rowHeaderRect(int row) const {
    const Layout& L = layoutFor(width());
    if (!L.active || row < 0 || row >= int(L.heights.size())) return {};
    return {L.gridX - L.rowHeaderW, L.gridY + L.tops[std::size_t(row)], L.rowHeaderW, L.heights[std::size_t(row)]};
}

QRectF TableBlockWidget::cornerRect() const {
    const Layout& L = layoutFor(width());
    if (!L.active) return {};
    return {L.gridX - L.rowHeaderW, L.gridY - L.colHeaderH, L.rowHeaderW, L.colHeaderH};
}

std::optional<std::pair<int, int>> TableBlockWidget::cellAt(const QPointF& p) const {
    if (!node_) return std::nullopt;
    const Layout& L = layoutFor(width());
    if (p.x() < L.gridX || p.x() > L.gridX + L.viewW || p.y() < L.gridY || p.y() > L.gridY + L.tops.back()) return std::nullopt;
    const int r = rowAt(L.tops, p.y() - L.gridY);
    const int c = columnAt(L.columns.widths, p.x() - L.gridX + hOffset_);
    if (r < 0 || c < 0) return std::nullopt;
    return std::pair{r, c};
}

int TableBlockWidget::columnEdgeAt(const QPointF& p) const {
    const Layout& L = layoutFor(width());
    if (!L.active || node_->isReadOnly() || p.y() < L.gridY - L.colHeaderH || p.y() > L.gridY) return -1;
    for (std::size_t c = 0; c < L.columns.widths.size(); ++c) {
        const double edge = L.gridX + L.lefts[c + 1] - hOffset_;
        if (std::abs(p.x() - edge) <= kResizeStrip / 2) return int(c);
    }
    return -1;
}

int TableBlockWidget::rowEdgeAt(const QPointF& p) const {
    const Layout& L = layoutFor(width());
    if (!L.active || node_->isReadOnly() || p.x() < L.gridX - L.rowHeaderW || p.x() > L.gridX) return -1;
    for (std::size_t r = 0; r < L.heights.size(); ++r) {
        const double edge = L.gridY + L.tops[r + 1];
        if (std::abs(p.y() - edge) <= kResizeStrip / 2) return int(r);
    }
    return -1;
}

// ---- shown text ----

QString TableBlockWidget::shownText(int row, int col) const {
    if (!node_ || row < 0 || col < 0 || row >= node_->rowCount() || col >= node_->colCount()) return {};
    const QString text = node_->cellAt(row, col).text();
    if (text.trimmed().startsWith(QLatin1Char('='))) {
        bool pending = false;
        const std::optional<QString> value = formulaValue(row, col, &pending);
        if (pending) return kPendingValue;
        return value.value_or(text);
    }
    return text;
}

bool TableBlockWidget::shownAsError(int row, int col) const {
    if (!node_ || row < 0 || col < 0 || row >= node_->rowCount() || col >= node_->colCount()) return false;
    if (!node_->cellAt(row, col).text().trimmed().startsWith(QLatin1Char('='))) return false;
    bool pending = false;
    const std::optional<QString> value = formulaValue(row, col, &pending);
    return !pending && value && isErrorValue(*value);
}

bool TableBlockWidget::shownAsPending(int row, int col) const {
    if (!node_ || row < 0 || col < 0 || row >= node_->rowCount() || col >= node_->colCount()) return false;
    if (!node_->cellAt(row, col).text().trimmed().startsWith(QLatin1Char('='))) return false;
    bool pending = false;
    formulaValue(row, col, &pending);
    return pending;
}

// ---- formula values ----

void TableBlockWidget::setFormulaBudget(qint64 steps, int milliseconds) {
    formulaValues_.setBudget(steps, milliseconds);
    update();
}

bool TableBlockWidget::formulasPending() const { return formulaValues_.pending(node_.get()); }

qint64 TableBlockWidget::formulaEvaluations() const { return formulaValues_.evaluations(); }

std::optional<QString> TableBlockWidget::formulaValue(int row, int col, bool* pending) const {
    return formulaValues_.value(node_, rowWindow(), row, col, pending);
}

void TableBlockWidget::formulasCameIn() {
    update();
    if (node_ && node_->rowCount() > 0 && node_->colCount() > 0) {
        // The cells read anew: their interfaces stay.
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::DataChanged);
        change.setFirstRow(0);
        change.setFirstColumn(0);
        change.setLastRow(node_->rowCount() - 1);
        change.setLastColumn(node_->colCount() - 1);
        QAccessible::updateAccessibility(&change);
    }
    emit formulasFinished();
}

// ---- painting ----

TableCellPaint TableBlockWidget::cellPaintInputs(int row, int col, const QRectF& box) const {
    const int rows = node_->rowCount(), cols = node_->colCount();
    const std::optional<CellRegion> region = meta_.regionAt(row, col);
    TableCellPaint cell;
    cell.row = row;
    cell.col = col;
    cell.box = box;
    cell.lastRow = (region ? region->endRow : row) >= rows - 1;
    cell.lastCol = (region ? region->endCol : col) >= cols - 1;
    cell.text = &node_->cellAt(row, col);
    cell.formula = cell.text->text().trimmed().startsWith(QLatin1Char('='));
    cell.shown = shownText(row, col);
    cell.evaluated = cell.formula && cell.shown != cell.text->text();
    cell.imageRef = node_->cellImage(row, col);
    cell.font = cellFont(row, col);
    cell.textColor = meta_.cellFontColor(row, col).value_or(ink());
    cell.align = meta_.cellAlign(row, col);
    const bool editingHere = editingCell() == std::pair{row, col};
    CellMarks& m = cell.marks;
    m.header = row == 0;
    m.zebra = zebraStripes_ && row % 2 == 1;
    m.cellColor = meta_.cellColor(row, col);
    m.editing = editingHere;
    m.hover = !sel_.anchor && sel_.picked.empty() && pointer_.hoverCell() && pointer_.hoverCell()->first == row && !pointer_.dragSelecting();
    m.selected = (sel_.anchor && row >= std::min(sel_.anchor->first, sel_.activeRow) && row <= std::max(sel_.anchor->first, sel_.activeRow) &&
                  col >= std::min(sel_.anchor->second, sel_.activeCol) && col <= std::max(sel_.anchor->second, sel_.activeCol)) ||
                 sel_.picked.contains(CellPos{row, col});
    const auto source = fillSource(), target = fillTarget();
    m.fillPreview = source && target && CellPos{row, col} != *source &&
                    row >= std::min(source->first, target->first) && row <= std::max(source->first, target->first) &&
                    col >= std::min(source->second, target->second) && col <= std::max(source->second, target->second);
    m.referenceColor = [&] {
        const int i = referenceIndexAt(formulaReferences(), row, col);
        return i < 0 ? -1 : formulaReferences()[std::size_t(i)].colorIndex;
    }();
    m.active = selected_ && (region ? region->covers(sel_.activeRow, sel_.activeCol) : (row == sel_.activeRow && col == sel_.activeCol));
    cell.drawContent = !editingHere;
    return cell;
}

void TableBlockWidget::paintCell(QPainter& p, int row, int col, const QRectF& box) const {
    painter_->paint(p, ink(), cellPaintInputs(row, col, box));
}

QRectF TableBlockWidget::checkBoxRect(int row, int col) const {
    if (!node_ || row < 0 || col < 0 || row >= node_->rowCount() || col >= node_->colCount()) return {};
    QRectF box = cellRect(row, col);
    if (const auto region = meta_.regionAt(row, col)) {
        if (!region->isTopLeft(row, col)) return {};
        box.setRight(cellRect(row, region->endCol).right());
        box.setBottom(cellRect(region->endRow, col).bottom());
    }
    return painter_->checkBoxRect(cellPaintInputs(row, col, box));
}

void TableBlockWidget::paintEvent(QPaintEvent* event) {
    if (!node_ || node_->rowCount() == 0 || node_->colCount() == 0) return;
    if (const std::optional<double> y = std::exchange(restoreScroll_, std::nullopt))
        QTimer::singleShot(0, this, [this, y] {
            if (QAbstractScrollArea* area = enclosingScrollArea(this)) {
                QScrollBar* bar = area->verticalScrollBar();
                bar->setValue(std::clamp(int(std::lround(*y)), bar->minimum(), bar->maximum()));
            }
        });
    const Layout& L = layoutFor(width());
    formulaValues_.prepare(node_, rowWindow());
    QPainter p(this);
    p.setClipRegion(event->region());
    const auto opsOverlay = qScopeGuard([&] { pointer_.paintHeaderDrag(p); });
    const QColor inkColor = ink();
    const int rows = node_->rowCount(), cols = node_->colCount();
    // The block's ground: the paper, with rounded corners.
    const QRectF block(L.block.leading, L.margin, L.block.width, L.height - 2 * L.margin);
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(env_ ? env_->paper : palette().color(QPalette::Base));
        p.drawRoundedRect(block, 8, 8);
        p.restore();
    }
    if (node_->isReadOnly()) {
        const double h = keptLineHeight(fontSize());
        p.save();
        p.setFont(keptLineFont(fontSize()));
        p.setPen(withAlpha(inkColor, 0.7));
        // Across the column the table stands in, not only the grid's width (a small grid would
        // cut the line short).
        const double left = L.block.leading + L.block.padLeft;
        const QRectF line(left, L.margin + L.block.padTop - h, std::max(0.0, width() - left - L.margin), h);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(keptTableLine(*node_), Qt::ElideRight, line.width()));
        p.restore();
    }
    // Rows in the window that meet the exposed area.
    RowWindow win = rowWindow();
    const QRectF exposed = event->region().boundingRect();
    const int firstExposed = rowAt(L.tops, exposed.top() - L.gridY);
    const int lastExposed = rowAt(L.tops, exposed.bottom() - L.gridY);
    int first = std::max(win.first, firstExposed), last = std::min(win.last, lastExposed);
    // A merged region is drawn by its top-left cell: reach back to it.
    for (const CellRegion& r : meta_.mergedRegions())
        if (r.startRow < first && r.endRow >= first) first = r.startRow;
    lastPainted_ = {first, last};
    rowsLaidOut_ = std::max(0, last - first + 1);

    const QRectF view(L.gridX, L.gridY - L.colHeaderH, L.viewW, L.colHeaderH + L.tops.back());
    p.save();
    p.setClipRect(view, Qt::IntersectClip);
    for (int r = first; r <= last && r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::optional<CellRegion> region = meta_.regionAt(r, c);
            if (region && !region->isTopLeft(r, c)) continue;  // drawn by the region's top-left cell
            QRectF box = cellRect(r, c);
            if (region) {
                box.setRight(cellRect(r, region->endCol).right());
                box.setBottom(cellRect(region->endRow, c).bottom());
            }
            if (box.right() < view.left() || box.left() > view.right()) continue;
            paintCell(p, r, c, box);
        }
    }
    const QFont headerFont = [&] {
        QFont f = cellFont(-1, -1);
        f.setPixelSize(int(std::lround(std::clamp(fontSize() - 2, 10.0, std::max(fontSize(), 10.0)))));
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    const int rectTop = sel_.anchor ? std::min(sel_.anchor->first, sel_.activeRow) : sel_.activeRow;
    const int rectBottom = sel_.anchor ? std::max(sel_.anchor->first, sel_.activeRow) : sel_.activeRow;
    const int rectLeft = sel_.anchor ? std::min(sel_.anchor->second, sel_.activeCol) : sel_.activeCol;
    const int rectRight = sel_.anchor ? std::max(sel_.anchor->second, sel_.activeCol) : sel_.activeCol;
    const QColor headerFill = withAlpha(inkColor, 0.06);
    const QColor headerHigh = blendOver(headerFill, withAlpha(inkColor, inkColor.lightnessF() > 0.5 ? 0.10 : 0.08));
    if (L.active) {
        p.setFont(headerFont);
        for (int c = 0; c < cols; ++c) {
            const QRectF h = columnHeaderRect(c);
            if (h.right() < view.left() || h.left() > view.right()) continue;
            p.fillRect(h, c >= rectLeft && c <= rectRight ? headerHigh : headerFill);
            p.fillRect(QRectF(h.left(), h.bottom() - 1, h.width(), 1), withAlpha(inkColor, 0.10));
            if (c < cols - 1 || pointer_.resizingColumn() == c)
                p.fillRect(QRectF(h.right() - (pointer_.resizingColumn() == c ? 2 : 1), h.top(), pointer_.resizingColumn() == c ? 2 : 1, h.height()),
                           withAlpha(inkColor, pointer_.resizingColumn() == c ? 0.4 : 0.10));
            p.setPen(withAlpha(inkColor, 0.9));
            p.drawText(h, Qt::AlignCenter, columnLetters(c));
        }
    }
    // The sideways scroll bar, only when the grid overflows.
    if (L.columns.overflows) {
        const double maxOff = maxHorizontalOffset();
        const QRectF track(L.gridX, L.gridY + L.tops.back(), L.viewW, kScrollBarH);
        const double thumbW = std::max(24.0, track.width() * L.viewW / std::max(1.0, L.columns.total));
        const double thumbX = track.left() + (maxOff > 0 ? (track.width() - thumbW) * hOffset_ / maxOff : 0);
        p.save();
        p.setClipping(false);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(inkColor, 0.05));
        p.drawRoundedRect(track, 6, 6);
        p.setBrush(withAlpha(inkColor, 0.25));
        p.drawRoundedRect(QRectF(thumbX, track.top() + 2, thumbW, kScrollBarH - 4), 3, 3);
        p.restore();
    }
    p.restore();
    if (!L.active) return;
    // Row headers and the corner stay put when the grid scrolls sideways.
    p.setFont(headerFont);
    for (int r = first; r <= last && r < rows; ++r) {
        const QRectF h = rowHeaderRect(r);
        p.fillRect(h, r >= rectTop && r <= rectBottom ? headerHigh : headerFill);
        p.fillRect(QRectF(h.right() - 1, h.top(), 1, h.height()), withAlpha(inkColor, 0.10));
        if (r < rows - 1 || pointer_.resizingRow() == r)
            p.fillRect(QRectF(h.left(), h.bottom() - (pointer_.resizingRow() == r ? 2 : 1), h.width(), pointer_.resizingRow() == r ? 2 : 1),
                       withAlpha(inkColor, pointer_.resizingRow() == r ? 0.4 : 0.10));
        p.setPen(withAlpha(inkColor, 0.9));
        p.drawText(h, Qt::AlignCenter, QString::number(r + 1));
    }
    const QRectF corner = cornerRect();
    p.fillRect(corner, headerFill);
    p.fillRect(QRectF(corner.right() - 1, corner.top(), 1, corner.height()), withAlpha(inkColor, 0.10));
    p.fillRect(QRectF(corner.left(), corner.bottom() - 1, corner.width(), 1), withAlpha(inkColor, 0.10));
    // The select-all mark: a small grid of four squares.
    const double s = std::clamp(fontSize() * 0.9, 14.0, 24.0);
    const QRectF icon(corner.center().x() - s / 2, corner.center().y() - s / 2, s, s);
    p.setPen(QPen(withAlpha(inkColor, 0.8), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(icon.adjusted(2, 2, -2, -2));
    p.drawLine(QPointF(icon.center().x(), icon.top() + 2), QPointF(icon.center().x(), icon.bottom() - 2));
    p.drawLine(QPointF(icon.left() + 2, icon.center().y()), QPointF(icon.right() - 2, icon.center().y()));
}

// ---- sideways scrolling ----

double TableBlockWidget::maxHorizontalOffset() const {
    const Layout& L = layoutFor(width());
    return L.columns.overflows ? std::max(0.0, L.columns.total - L.viewW) : 0.0;
}

void TableBlockWidget::setHorizontalOffset(double x) {
    const double clamped = std::clamp(x, 0.0, maxHorizontalOffset());
    if (std::abs(clamped - hOffset_) <= 0.01) return;
    hOffset_ = clamped;
    placeFrameHandle();
    cellEditing_->placeCellEditor();
    update();
}

void TableBlockWidget::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    const bool horizontal = d.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    if (!horizontal || maxHorizontalOffset() <= 0) {
        event->ignore();  // the page scrolls
        return;
    }
    const double step = (d.x() != 0 ? d.x() : d.y()) / 120.0 * 48;
    setHorizontalOffset(hOffset_ - step);
    event->accept();
}

// ---- pointer ----

void TableBlockWidget::mousePressEvent(QMouseEvent* event) { pointer_.press(event); }

void TableBlockWidget::mouseMoveEvent(QMouseEvent* event) { pointer_.move(event); }

void TableBlockWidget::mouseReleaseEvent(QMouseEvent* event) { pointer_.release(event); }

void TableBlockWidget::mouseDoubleClickEvent(QMouseEvent* event) { pointer_.doubleClick(event); }

void TableBlockWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    pointer_.leave();
}

bool TableBlockWidget::eventFilter(QObject* watched, QEvent* event) {
    return (watched == frameHandle_ && pointer_.frameHandleEvent(watched, event)) || QWidget::eventFilter(watched, event);
}

bool TableBlockWidget::event(QEvent* event) {
    if (routeTableKey(event)) return true;
    if (event->type() == QEvent::ToolTip && node_) {
        // Long or broken texts and formulas (their source) show in full.
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos()); cell && !isEditingCell()) {
            auto [r, c] = *cell;
            if (const auto region = meta_.regionAt(r, c)) {
                r = region->startRow;
                c = region->startCol;
            }
            const QString raw = node_->cellAt(r, c).text();
            const bool formula = raw.trimmed().startsWith(QLatin1Char('='));
            const QString shown = shownText(r, c);
            if (cellWantsTooltip(shown, formula)) {
                QToolTip::showText(help->globalPos(), formula ? raw : shown, this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// ---- writing sizes ----

void TableBlockWidget::persistColumnWidths() {
    if (!columnWidths_ || !host_ || !node_) return;
    host_->updateMetadata(node_->id(), key::columnWidths, roundedSizes(*columnWidths_));
}

void TableBlockWidget::persistRowHeights() {
    if (!rowHeights_ || !host_ || !node_) return;
    host_->updateMetadata(node_->id(), key::rowHeights, roundedSizes(*rowHeights_));
}

void TableBlockWidget::persistFrameWidth() {
    if (!host_ || !node_) return;
    host_->updateMetadata(node_->id(), key::frameWidth, frameWidth_ ? QVariant(qlonglong(std::llround(*frameWidth_))) : QVariant());
}

// ---- accessibility ----

namespace {

class TableAccessible;

class TableCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TableCellAccessible(TableBlockWidget* table, int row, int col) : table_(table), row_(row), col_(col) {}
    bool isValid() const override { return table_ && table_->node() && row_ < table_->node()->rowCount() && col_ < table_->node()->colCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return table_ ? QAccessible::queryAccessibleInterface(table_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name || t == QAccessible::Value) {
            // Inline formulas read as their dollar source, not as object characters.
            // A formula reads as the value the grid computed for this node (once, within its
            // budget): a read evaluates nothing of its own.
            const kit::AttributedText& cell = table_->node()->cellAt(row_, col_);
            if (table::hasMathPlaceholder(cell)) return table::cellEditText(cell);
            if (table_->shownAsPending(row_, col_))
                return localizedOrEnglish(QStringLiteral("Calculating…"), QStringLiteral("计算中…"));
            return table_->shownText(row_, col_);
        }
        if (t == QAccessible::Description) {
            const QString raw = table_->node()->cellAt(row_, col_).text();
            return raw.trimmed().startsWith(QLatin1Char('=')) ? raw : QString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRectF r = table_->cellRect(row_, col_);
        return QRect(table_->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isSelected();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }
    bool isSelected() const override {
        return table_ && table_->isSelected() && table_->activeRow() == row_ && table_->activeColumn() == col_;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return col_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<TableBlockWidget> table_;
    int row_, col_;
};

class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(TableBlockWidget* w) : QAccessibleWidget(w, QAccessible::Table) {}
    ~TableAccessible() override { dropCells(); }
    TableBlockWidget* table() const { return static_cast<TableBlockWidget*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const auto& n = table()->node();
            const QString size = n ? QStringLiteral("%1 × %2").arg(n->colCount()).arg(n->rowCount()) : QString();
            return localizedOrEnglish(QStringLiteral("Table, ") + size, QStringLiteral("表格，") + size);
        }
        return QAccessibleWidget::text(t);
    }
    // The cells, then the cell editor's field while a cell is edited.
    int childCount() const override { return rowCount() * columnCount() + (field() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        const int cols = columnCount(), cells = rowCount() * cols;
        if (index == cells && field()) return QAccessible::queryAccessibleInterface(field());
        if (cols <= 0 || index < 0 || index >= cells) return nullptr;
        return cellAt(index / cols, index % cols);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (field() && child->object() == field()) return rowCount() * columnCount();
        if (const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface())
            return cell->rowIndex() * columnCount() + cell->columnIndex();
        return -1;
    }
    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
        auto& id = cells_[{row, column}];
        if (QAccessibleInterface* known = id ? QAccessible::accessibleInterface(id) : nullptr) return known;
        id = QAccessible::registerAccessibleInterface(new TableCellAccessible(table(), row, column));
        return QAccessible::accessibleInterface(id);
    }
    int selectedCellCount() const override { return table()->isSelected() ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        if (!table()->isSelected()) return {};
        return {cellAt(table()->activeRow(), table()->activeColumn())};
    }
    QString columnDescription(int column) const override {
        QString out;
        for (int n = column + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
        return out;
    }
    QString rowDescription(int row) const override { return QString::number(row + 1); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    int columnCount() const override { return table()->node() ? table()->node()->colCount() : 0; }
    int rowCount() const override { return table()->node() ? table()->node()->rowCount() : 0; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // New values in the same cells keep the cells' interfaces; another shape drops them.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) dropCells();
    }

private:
    QWidget* field() const { return table()->isEditingCell() ? table()->cellEditor() : nullptr; }
    void dropCells() const {
        for (const auto& [cell, id] : cells_)
            if (id) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

QAccessibleInterface* tableAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::rich::TableBlockWidget"))
        if (auto* w = qobject_cast<TableBlockWidget*>(object)) return new TableAccessible(w);
    return nullptr;
}

}  // namespace

void installTableAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(tableAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace skerrow::rich
