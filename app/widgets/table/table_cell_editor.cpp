#include "widgets/table/table_cell_editor.h"
#include "widgets/table/table_widget_support.h"

#include "config/s.h"
#include "core/table/cell_content.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/symbol_formula_panel.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_cell_painter.h"
#include "widgets/table/table_edit_host.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

using namespace skerrow::table;

constexpr qint64 kFunctionListDebounceMs = 80;
const QString kTag = QStringLiteral("Table");

using table_support::enclosingScrollArea;
using table_support::withAlpha;

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// The edit, reached from a deferred call while its table lives (the table owns it).
struct TableCellEditingGuard {
    TableCellEditingGuard(TableCellEditing* editing, TableBlockWidget& table) : table(&table), editing(editing) {}
    explicit operator bool() const { return !table.isNull(); }
    TableCellEditing* operator->() const { return editing; }
    QPointer<TableBlockWidget> table;
    TableCellEditing* editing;
};

namespace {

using Guard = TableCellEditingGuard;

}  // namespace

// ---- the field ----

TableCellEditor::TableCellEditor(TableBlockWidget* table) : QPlainTextEdit(table), table_(table) {
    setObjectName(QStringLiteral("tableCellEditor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; margin: 0; }"));
    document()->setDocumentMargin(0);
    setCursorWidth(2);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Cell editor"), QStringLiteral("单元格编辑器")));
    hide();
}

void TableCellEditor::setCaret(int position) {
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(position, 0, int(toPlainText().size())));
    setTextCursor(c);
}

double TableCellEditor::contentHeight() const {
    // The plain-text layout counts its size in lines.
    const double lines = std::max(1.0, document()->documentLayout()->documentSize().height());
    return lines * QFontMetricsF(font()).lineSpacing() + 4;
}

void TableCellEditor::setTopMargin(int top) {
    if (viewportMargins().top() != top) setViewportMargins(0, top, 0, 0);
}

bool TableCellEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && table_) {
        // The window's shortcuts (undo, redo, copy, ...) do not take the field's keys.
        auto* k = static_cast<QKeyEvent*>(event);
        const bool ctrl = k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const int key = k->key();
        if ((ctrl && (key == Qt::Key_Z || key == Qt::Key_Y || key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V ||
                      key == Qt::Key_A || key == Qt::Key_M || key == Qt::Key_Semicolon)) ||
            key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || isEnterKey(key) || key == Qt::Key_Up ||
            key == Qt::Key_Down || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && table_) {
        // Tab and Shift+Tab come here before focus navigation would take them.
        auto* k = static_cast<QKeyEvent*>(event);
        if (table_->cellEditing_->cellEditorKey(k)) {
            k->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

// No key of the field goes on to the page around it (its key chain acts on presses and
// releases alike, and would type over the selected table).
void TableCellEditor::keyPressEvent(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
    // A command key the field does not use (Ctrl+Q) goes to the window's own handling,
    // past the page.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (!event->isAccepted() && command && window() != this) QApplication::sendEvent(window(), event);
    event->accept();
}

void TableCellEditor::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    event->accept();
}

void TableCellEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (table_) table_->cellEditing_->cellEditorFocusLost(event->reason());
}

void TableCellEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    // The second click of a double click whose first opened the editor selects the whole text
    // (on a merged region the first one left the caret at the end), not a word.
    if (table_ && event->button() == Qt::LeftButton && table_->cellEditing_->openedByClickJustNow())
        table_->cellEditing_->selectAllAfterDoubleClick();
}

void TableCellEditor::contextMenuEvent(QContextMenuEvent* event) {
    if (!table_) return;
    QPointer<TableBlockWidget> table = table_;
    QPointer<TableCellEditor> self(this);
    table->cellEditing_->overlayOpen_ = true;
    QMenu menu(this);
    const bool hasSelection = textCursor().hasSelection();
    QAction* cut = menu.addAction(localizedOrEnglish(QStringLiteral("Cut"), QStringLiteral("剪切")));
    QAction* copy = menu.addAction(localizedOrEnglish(QStringLiteral("Copy"), QStringLiteral("复制")));
    QAction* paste = menu.addAction(localizedOrEnglish(QStringLiteral("Paste"), QStringLiteral("粘贴")));
    menu.addSeparator();
    QAction* image = menu.addAction(localizedOrEnglish(QStringLiteral("Insert Image"), QStringLiteral("插入图片")));
    QAction* formula = menu.addAction(localizedOrEnglish(QStringLiteral("Insert Formula"), QStringLiteral("插入公式")));
    QAction* symbol = menu.addAction(localizedOrEnglish(QStringLiteral("Insert Symbol"), QStringLiteral("插入符号")));
    QAction* chosen = menu.exec(event->globalPos());
    if (!table || !self) return;
    table->cellEditing_->overlayOpen_ = false;
    if (chosen == cut && hasSelection) self->cut();
    else if (chosen == copy && hasSelection) self->copy();
    else if (chosen == paste) table->cellEditing_->insertTextAtCaret(QGuiApplication::clipboard()->text());
    else if (chosen == image) table->cellEditing_->pickImageForCell();
    else if (chosen == formula) table->cellEditing_->openMathDialog();
    else if (chosen == symbol) table->cellEditing_->openSymbolPanel();
    if (table && table->isEditingCell()) table->cellEditing_->refocusEditor();
}

// ---- the function list ----

FormulaFunctionList::FormulaFunctionList(TableBlockWidget* table, QColor ink, QColor paper, QWidget* parent)
    : QWidget(parent), table_(table), ink_(ink), paper_(paper) {
    setObjectName(QStringLiteral("formulaFunctionList"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Functions"), QStringLiteral("函数")));
}

void FormulaFunctionList::setItems(std::vector<FunctionDef> items) {
    items_ = std::move(items);
    index_ = 0;
    scroll_ = 0;
    const int rows = std::min(int(items_.size()), kMaxRows);
    resize(kWidth, rows * kRowHeight + 8);
    setAccessibleDescription(items_.empty() ? QString() : items_.front().name);  // what Enter picks
    update();
}

void FormulaFunctionList::moveHighlight(int delta) {
    if (items_.size() < 2) return;
    index_ = std::clamp(index_ + delta, 0, int(items_.size()) - 1);
    if (index_ < scroll_) scroll_ = index_;
    if (index_ >= scroll_ + kMaxRows) scroll_ = index_ - kMaxRows + 1;
    setAccessibleDescription(items_[std::size_t(index_)].name);
    update();
}

QRect FormulaFunctionList::rowRect(int index) const { return {0, 4 + (index - scroll_) * kRowHeight, width(), kRowHeight}; }

void FormulaFunctionList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(ink_, 0.12), 1));
    p.setBrush(paper_);
    p.drawRoundedRect(frame, 8, 8);
    p.setClipRect(rect().adjusted(0, 4, 0, -4));
    QFont sig = font();
    sig.setFamily(QStringLiteral("monospace"));
    sig.setStyleHint(QFont::Monospace);
    sig.setPixelSize(12);
    sig.setWeight(QFont::DemiBold);
    QFont desc = font();
    desc.setPixelSize(10);
    const QColor primary = withAlpha(QGuiApplication::palette().color(QPalette::Highlight), 0.7);
    for (int i = scroll_; i < int(items_.size()) && i < scroll_ + kMaxRows; ++i) {
        const QRect row = rowRect(i);
        if (i == index_) {
            p.fillRect(row.adjusted(4, 0, -4, 0), withAlpha(ink_, 0.12));
            p.setPen(withAlpha(ink_, 0.3));
            QFont f = font();
            f.setPixelSize(14);
            p.setFont(f);
            p.drawText(row.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("↵"));
        }
        // A small function mark: "f" in the primary colour.
        QFont mark = font();
        mark.setPixelSize(14);
        mark.setItalic(true);
        mark.setWeight(QFont::Bold);
        p.setFont(mark);
        p.setPen(primary);
        p.drawText(QRect(row.left() + 10, row.top(), 16, row.height()), Qt::AlignCenter, QStringLiteral("f"));
        p.setFont(sig);
        p.setPen(ink_);
        p.drawText(QRect(row.left() + 34, row.top() + 6, row.width() - 64, 18), Qt::AlignLeft | Qt::AlignVCenter, items_[std::size_t(i)].signature);
        p.setFont(desc);
        p.setPen(withAlpha(ink_, 0.55));
        const QFontMetrics fm(desc);
        p.drawText(QRect(row.left() + 34, row.top() + 24, row.width() - 64, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(items_[std::size_t(i)].description, Qt::ElideRight, row.width() - 64));
    }
}

void FormulaFunctionList::mousePressEvent(QMouseEvent* event) {
    // The field keeps the edit while the pointer is down here.
    if (table_) table_->cellEditing_->listPointerDown_ = true;
    event->accept();
}

void FormulaFunctionList::mouseReleaseEvent(QMouseEvent* event) {
    QPointer<TableBlockWidget> table = table_;
    if (!table) return;
    for (int i = scroll_; i < int(items_.size()) && i < scroll_ + kMaxRows; ++i)
        if (rowRect(i).contains(event->position().toPoint())) {
            const FunctionDef def = items_[std::size_t(i)];
            table->cellEditing_->insertFunction(def);  // this list goes with it
            return;
        }
    // After the frame: the field gets its focus back if nothing else took it.
    QTimer::singleShot(0, table, [table] {
        if (!table || !table->cellEditing_->listPointerDown_) return;
        table->cellEditing_->listPointerDown_ = false;
        if (table->isEditingCell() && table->cellEditor() && !table->cellEditor()->hasFocus()) table->cellEditing_->refocusEditor();
    });
}

void FormulaFunctionList::wheelEvent(QWheelEvent* event) {
    const int most = std::max(0, int(items_.size()) - kMaxRows);
    scroll_ = std::clamp(scroll_ + (event->angleDelta().y() < 0 ? 1 : -1), 0, most);
    update();
    event->accept();
}

// ---- the edit ----

TableCellEditing::TableCellEditing(TableBlockWidget& table) : table_(table) {}

TableCellEditing::~TableCellEditing() = default;


QPlainTextEdit* TableCellEditing::field() const { return editor_; }

FormulaFunctionList* TableCellEditing::functionList() const { return functionList_; }

void TableCellEditing::dropCellEditor() {
    // The edit ends unwritten: the drafts go back to the stored cell.
    if (editing_ && table_.host_ && table_.node_) table_.host_->setOpenCellText(table_.node_->id(), 0, 0, std::nullopt);
    editing_.reset();
    functionDebounce_.stop();
    if (functionList_) delete functionList_.data();
    delete std::exchange(editor_, nullptr);
}

bool TableCellEditing::openEditorForKey(const QKeyEvent& event) {
    if (!table_.node_ || table_.isEditingCell()) return false;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if ((isEnterKey(event.key()) && mods == Qt::NoModifier) || (event.key() == Qt::Key_F2 && mods == Qt::NoModifier)) {
        beginCellEdit(table_.sel_.activeRow, table_.sel_.activeCol, false);
        return true;
    }
    const QString text = event.text();
    if (text.isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    const ushort first = text.at(0).unicode();
    if (first < 32 || first == 127) return false;
    beginTypingEdit(text);
    return true;
}

void TableCellEditing::beginCellEdit(int row, int col, bool selectAll) {
    if (!table_.node_ || row < 0 || col < 0 || row >= table_.node_->rowCount() || col >= table_.node_->colCount()) return;
    if (const auto region = table_.meta_.regionAt(row, col)) {
        row = region->startRow;
        col = region->startCol;
    }
    openEditor(row, col, cellEditText(table_.node_->cellAt(row, col)), selectAll, !selectAll);
}

void TableCellEditing::beginTypingEdit(const QString& character) {
    if (!table_.node_) return;
    int row = table_.sel_.activeRow, col = table_.sel_.activeCol;
    if (const auto region = table_.meta_.regionAt(row, col)) {
        row = region->startRow;
        col = region->startCol;
    }
    openEditor(row, col, character, false, true);
}

void TableCellEditing::openEditor(int row, int col, const QString& text, bool selectAll, bool caretAtEnd) {
    // A table kept as stored takes no edit: no field opens over it (what is typed would be dropped).
    if (table_.node_ && table_.node_->isReadOnly()) return;
    if (editing_ && *editing_ != std::pair{row, col}) commitCellEdit();
    if (!table_.node_) return;
    table_.sel_.anchor.reset();
    table_.sel_.activeRow = row;
    table_.sel_.activeCol = col;
    const bool wasActive = table_.isActive();
    // Editing before the caret leaves the table: the table keeps the keys for the field and
    // does not hand them to the page, which would type over the selected table.
    editing_ = std::pair{row, col};
    if (table_.host_) table_.host_->suspendEditorImeForOverlay();
    if (table_.env_ && table_.env_->suppressCaret) table_.env_->suppressCaret(true);
    if (wasActive != table_.isActive()) table_.relayoutBlock();  // headers show while a cell is edited
    editOriginal_ = cellEditText(table_.node_->cellAt(row, col));
    if (!editor_) {
        editor_ = new TableCellEditor(&table_);
        QObject::connect(editor_, &QPlainTextEdit::textChanged, &table_, [this] { cellEditorChanged(); });
        QObject::connect(editor_, &QPlainTextEdit::cursorPositionChanged, &table_, [this] { cellEditorChanged(); });
        QObject::connect(editor_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, &table_,
                [this] { placeCellEditor(); });
    }
    // The cell's font, colour and alignment.
    editor_->setFont(table_.cellFont(row, col));
    QPalette pal = editor_->palette();
    const QColor color = table_.meta_.cellFontColor(row, col).value_or(table_.ink());
    pal.setColor(QPalette::Text, color);
    const bool dark = (table_.env_ ? table_.env_->paper : table_.palette().color(QPalette::Base)).lightnessF() < 0.5;
    pal.setColor(QPalette::Highlight, withAlpha(color, dark ? 0.35 : 0.22));
    pal.setColor(QPalette::HighlightedText, color);
    editor_->setPalette(pal);
    // The window's style sheet gives text fields its theme's colours; the field writes in the
    // cell's, on the cell's own paper.
    const QColor selection = withAlpha(color, dark ? 0.35 : 0.22);
    auto rgba = [](const QColor& c) { return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()); };
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; margin: 0; color: %1; "
                                          "selection-background-color: %2; selection-color: %1; }")
                               .arg(rgba(color), rgba(selection)));
    QTextOption option = editor_->document()->defaultTextOption();
    switch (table_.meta_.cellAlign(row, col)) {
    case CellAlign::center: option.setAlignment(Qt::AlignHCenter); break;
    case CellAlign::right: option.setAlignment(Qt::AlignRight); break;
    case CellAlign::left: option.setAlignment(Qt::AlignLeft); break;
    }
    editor_->document()->setDefaultTextOption(option);
    {
        const QSignalBlocker block(editor_);
        editor_->setPlainText(text);
    }
    editor_->setCaret(int(text.size()));
    cellEditorChanged();
    placeCellEditor();
    editor_->show();
    editor_->raise();
    table_.placeFillHandle();  // over the field's frame
    // The field has the keys at once: the next key may come before the frame.
    editor_->setFocus(Qt::OtherFocusReason);
    if (table_.host_) table_.host_->reportActiveCell(table_.node_->id(), row, col);
    table_.selectThisNode();
    table_.update();
    // After the frame, once the field is laid out: focus and the first selection.
    const Guard self(this, table_);
    const auto cell = *editing_;
    QTimer::singleShot(0, &table_, [self, cell, selectAll, caretAtEnd] {
        if (!self || self->editing_ != cell || !self->editor_) return;
        self->editor_->setFocus(Qt::OtherFocusReason);
        if (selectAll) self->editor_->selectAll();
        else if (caretAtEnd) self->editor_->setCaret(int(self->editor_->toPlainText().size()));
    });
}

void TableCellEditing::placeCellEditor() {
    if (!editor_ || !editing_ || !table_.node_) return;
    const auto [row, col] = *editing_;
    QRectF box = table_.cellRect(row, col);
    if (const auto region = table_.meta_.regionAt(row, col)) {
        box.setRight(table_.cellRect(row, region->endCol).right());
        box.setBottom(table_.cellRect(region->endRow, col).bottom());
    }
    if (box.isEmpty()) return;
    QRectF area = box.adjusted(kCellPaddingX, 4, -kCellPaddingX, -4);
    if (!table_.node_->cellImage(row, col).isEmpty()) {
        // Under the picture, in the band the painter leaves the text.
        const double band = TableCellPainter::pictureTextBand(area, table_.cellFont(row, col), false, true);
        area.setTop(area.bottom() - band);
    }
    // The field fills the cell, its text vertically centred; one taller than the cell (Shift+Enter
    // lines, wrapping) grows downward.
    const double contentH = editor_->contentHeight();
    const double h = std::max(area.height(), contentH);
    editor_->setGeometry(int(std::lround(area.left())), int(std::lround(area.top())), std::max(1, int(area.width())),
                         int(std::ceil(h)));
    editor_->setTopMargin(std::max(0, int((area.height() - contentH) / 2)));
    if (functionList_) {
        if (QAbstractScrollArea* area2 = enclosingScrollArea(&table_))
            if (auto* view = qobject_cast<kit::DocumentEditorView*>(area2)) view->overlayHost().rebuild();
    }
}

bool TableCellEditing::cellEditorKey(QKeyEvent* e) {
    if (!editing_ || !editor_) return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrlOrMeta = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    // 1. The function list.
    if (functionList_ && !functionList_->items().empty()) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            functionList_->moveHighlight(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
        if ((key == Qt::Key_Return && !(e->modifiers() & Qt::KeypadModifier) && mods == Qt::NoModifier) ||
            (key == Qt::Key_Tab && mods == Qt::NoModifier)) {
            insertFunction(functionList_->items()[std::size_t(functionList_->highlighted())]);
            return true;
        }
        if (key == Qt::Key_Escape) {
            hideFunctionList();
            return true;
        }
    }
    const QString text = editor_->toPlainText();
    const bool formula = text.startsWith(u'=');
    // 2. Ctrl or Meta.
    if (ctrlOrMeta) {
        QTextCursor cursor = editor_->textCursor();
        switch (key) {
        case Qt::Key_C:
            QGuiApplication::clipboard()->setText(cursor.hasSelection() ? cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n') : text);
            return true;
        case Qt::Key_X:
            if (cursor.hasSelection()) editor_->cut();
            return true;
        case Qt::Key_V: insertTextAtCaret(QGuiApplication::clipboard()->text()); return true;
        case Qt::Key_A: editor_->selectAll(); return true;
        case Qt::Key_Z:
            if (!shift) {
                // The field's own undo: back to the text the edit began with; on that text
                // the edit ends and the editor's undo goes on.
                if (text == editOriginal_) {
                    QPointer<TableEditHost> host = table_.host_;
                    commitCellEdit();
                    if (host) host->requestEditorUndo();
                } else {
                    editor_->setPlainText(editOriginal_);
                    editor_->setCaret(int(editOriginal_.size()));
                }
                return true;
            }
            [[fallthrough]];
        case Qt::Key_Y: {
            QPointer<TableEditHost> host = table_.host_;
            commitCellEdit();
            if (host) host->requestEditorRedo();
            return true;
        }
        case Qt::Key_M:
            if (mods & Qt::ControlModifier) {
                openMathDialog();
                return true;
            }
            break;
        case Qt::Key_Semicolon:
            if (mods & Qt::ControlModifier) {
                openSymbolPanel();
                return true;
            }
            break;
        default: break;
        }
    }
    // 3. Up and Down: nothing in a formula, else a move.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (!formula && !ctrlOrMeta && !(mods & Qt::AltModifier)) commitCellEdit(key == Qt::Key_Up ? -1 : 1, 0);
        return true;
    }
    // 4. Left and Right at the text's ends leave the cell.
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (ctrlOrMeta || (mods & Qt::AltModifier)) return false;
        const QTextCursor c = editor_->textCursor();
        if (!formula && !shift && !c.hasSelection()) {
            if (key == Qt::Key_Left && c.position() == 0) {
                commitCellEdit(0, -1);
                return true;
            }
            if (key == Qt::Key_Right && c.position() == int(text.size())) {
                commitCellEdit(0, 1);
                return true;
            }
        }
        return false;  // the field moves its caret
    }
    // The field's shortcut map.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        cancelCellEdit();
        return true;
    }
    if (isEnterKey(key) && mods == Qt::ShiftModifier) {
        insertTextAtCaret(QStringLiteral("\n"));
        return true;
    }
    if (isEnterKey(key) && mods == Qt::NoModifier) {
        if (!functionList_) commitCellEdit(1, 0);
        return true;
    }
    if (key == Qt::Key_Tab && mods == Qt::NoModifier) {
        commitCellEdit(0, 1, true);
        return true;
    }
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        commitCellEdit(0, -1, true);
        return true;
    }
    return false;
}

void TableCellEditing::cellEditorFocusLost(Qt::FocusReason reason) {
    // A click elsewhere ends the edit, except while the editor's own dialogs, the function
    // list or a reference drag hold the pointer or the keyboard. Decided after the event: a
    // press on another cell moves the focus to the page before the table sees it, and a press
    // that writes a reference keeps the edit.
    // The page taking the focus back by program (its caret restored after a frame) is no
    // user's doing: the field takes it again.
    if (!editing_) return;
    const Guard self(this, table_);
    const auto cell = *editing_;
    const bool byProgram = reason == Qt::OtherFocusReason;
    QTimer::singleShot(0, &table_, [self, cell, byProgram] {
        if (!self || self->editing_ != cell || !self->editor_ || self->editor_->hasFocus()) return;
        if (self->overlayOpen_ || self->listPointerDown_ || self->refDrag_ || self->table_.fillSource()) return;
        // Focus given by program to something outside the page (a dialog's button, another
        // field) is meant: the edit ends and the focus stays there.
        QWidget* now = QApplication::focusWidget();
        const QAbstractScrollArea* page = enclosingScrollArea(&self->table_);
        const bool toPage = !now || (page && (now == page || page->isAncestorOf(now)));
        if (byProgram && toPage && self->table_.window()->isActiveWindow()) {
            self->editor_->setFocus(Qt::OtherFocusReason);
            return;
        }
        const bool keep = std::exchange(self->keepFocusElsewhere_, true);
        self->commitCellEdit();
        if (self) self->keepFocusElsewhere_ = keep;
    });
}

void TableCellEditing::cellEditorChanged() {
    if (!editing_ || !editor_ || !table_.node_) return;
    const QString text = editor_->toPlainText();
    // The drafts carry the text as typed (a formula's raw text too) until the edit ends.
    if (table_.host_)
        table_.host_->setOpenCellText(table_.node_->id(), editing_->first, editing_->second,
                               text == editOriginal_ ? std::nullopt : std::optional<QString>(text));
    if (text.startsWith(u'=')) {
        std::vector<FormulaReference> refs = parseFormulaReferences(text, table_.node_->rowCount(), table_.node_->colCount());
        if (!sameReferences(refs, formulaRefs_)) {
            formulaRefs_ = std::move(refs);
            table_.update();
        }
        const Guard self(this, table_);
        functionDebounce_.start(kFunctionListDebounceMs, [self] {
            if (self && self->editing_) self->updateFunctionList();
        });
    } else {
        functionDebounce_.stop();
        hideFunctionList();
        if (!formulaRefs_.empty()) {
            formulaRefs_.clear();
            table_.update();
        }
    }
    placeCellEditor();
}

void TableCellEditing::updateFunctionList() {
    if (!editing_ || !editor_) return;
    const std::optional<QString> prefix = functionPrefix(editor_->toPlainText(), editor_->caret());
    std::vector<FunctionDef> items = prefix ? matchingFunctions(*prefix) : std::vector<FunctionDef>{};
    if (items.empty()) {
        hideFunctionList();
        return;
    }
    if (!functionList_) {
        const QColor paper = table_.env_ ? table_.env_->paper : table_.palette().color(QPalette::Base);
        auto* view = qobject_cast<kit::DocumentEditorView*>(enclosingScrollArea(&table_));
        const Guard self(this, table_);
        // Left edge with the field's, 2 px under its bottom.
        auto position = [self, view]() -> QPoint {
            if (!self || !self->editor_) return {80, 38};
            const QPoint global = self->editor_->mapToGlobal(QPoint(0, self->editor_->height() + 2));
            return view ? view->mapFromGlobal(global) : self->table_.window()->mapFromGlobal(global);
        };
        functionList_ = new FormulaFunctionList(&table_, table_.ink(), paper, view ? static_cast<QWidget*>(view) : table_.window());
        functionList_->setItems(std::move(items));
        if (view) {
            view->overlayHost().insert(functionList_, position);
        } else {
            functionList_->move(position());
        }
        functionList_->show();
        functionList_->raise();
        return;
    }
    functionList_->setItems(std::move(items));
}

void TableCellEditing::hideFunctionList() {
    listPointerDown_ = false;
    if (!functionList_) return;
    FormulaFunctionList* list = functionList_;
    functionList_.clear();
    if (auto* view = qobject_cast<kit::DocumentEditorView*>(enclosingScrollArea(&table_))) view->overlayHost().remove(list);
    list->hide();
    list->deleteLater();
}

void TableCellEditing::insertFunction(const FunctionDef& def) {
    if (!editing_ || !editor_) return;
    const TextEdit e = table::insertFunction(editor_->toPlainText(), editor_->caret(), def);
    QTextCursor c = editor_->textCursor();
    c.select(QTextCursor::Document);
    c.insertText(e.text);
    editor_->setCaret(e.caret);
    functionDebounce_.stop();
    hideFunctionList();
    refocusEditor();
}

void TableCellEditing::insertTextAtCaret(const QString& text) {
    if (!editing_ || !editor_ || text.isEmpty()) return;
    editor_->textCursor().insertText(text);
    editor_->ensureCursorVisible();
}

void TableCellEditing::refocusEditor() {
    const Guard self(this, table_);
    QTimer::singleShot(0, &table_, [self] {
        if (self && self->editing_ && self->editor_) self->editor_->setFocus(Qt::OtherFocusReason);
    });
}

std::optional<QString> TableCellEditing::closeCellEditor() {
    if (!editing_ || !editor_) return std::nullopt;
    const QString text = editor_->toPlainText();  // as typed, not trimmed
    // A commit writes the text into the document next; a cancel leaves the stored one.
    if (table_.host_ && table_.node_) table_.host_->setOpenCellText(table_.node_->id(), 0, 0, std::nullopt);
    // Ended before the focus moves, so the focus loss that follows is no second commit.
    editing_.reset();
    functionDebounce_.stop();
    hideFunctionList();
    refDrag_.reset();
    formulaRefs_.clear();
    editor_->hide();
    return text;
}

void TableCellEditing::commitCellEdit(int dRow, int dCol, bool wrap) {
    if (!editing_ || !editor_) return;
    const auto [row, col] = *editing_;
    const bool wasActive = table_.isActive();
    const QString text = closeCellEditor().value_or(QString());
    const QString original = std::exchange(editOriginal_, QString());
    if (text != original && table_.host_ && table_.node_) {
        // The table holds the document's selection before the write, so that its undo
        // selects the table again.
        if (table_.env_ && table_.env_->suppressCaret) table_.env_->suppressCaret(false);
        table_.selectThisNode();
        table_.host_->updateCellText(table_.node_->id(), row, col, text);
        table_.host_->markDocumentDirty();
    }
    afterCellEditor(wasActive, dRow, dCol, wrap);
}

void TableCellEditing::cancelCellEdit() {
    if (!editing_ || !editor_) return;
    const bool wasActive = table_.isActive();
    closeCellEditor();
    editOriginal_.clear();
    afterCellEditor(wasActive, 0, 0, false);
}

void TableCellEditing::afterCellEditor(bool wasActive, int dRow, int dCol, bool wrap) {
    if (table_.host_) table_.host_->resumeEditorImeAfterOverlay();
    if (table_.env_ && table_.env_->suppressCaret) table_.env_->suppressCaret(false);
    if (dRow != 0 || dCol != 0) moveAfterCommit(dRow, dCol, wrap);
    else table_.selectThisNode();
    if (wasActive != table_.isActive()) table_.relayoutBlock();
    table_.placeFillHandle();
    table_.update();
}

void TableCellEditing::moveAfterCommit(int dRow, int dCol, bool wrap) {
    if (!table_.node_) return;
    const int rows = table_.node_->rowCount(), cols = table_.node_->colCount();
    int r = table_.sel_.activeRow + dRow, c = table_.sel_.activeCol + dCol;
    if (wrap) {
        if (c >= cols) {
            c = 0;
            ++r;
        } else if (c < 0) {
            c = cols - 1;
            --r;
        }
        if (r < 0) r = c = 0;
        if (r >= rows) {
            // Past the last cell: a new row, its first cell active.
            if (table_.host_) table_.host_->insertRow(table_.node_->id(), rows);
            table_.sel_.activeRow = rows;
            table_.sel_.activeCol = 0;
            if (table_.host_ && table_.node_) table_.host_->reportActiveCell(table_.node_->id(), table_.sel_.activeRow, table_.sel_.activeCol);
            table_.selectThisNode();
            return;
        }
    }
    table_.setActiveCell(std::clamp(r, 0, rows - 1), std::clamp(c, 0, cols - 1));
    table_.selectThisNode();
}

// ---- clicks and drags while a cell is edited ----

bool TableCellEditing::cellEditPress(QMouseEvent* event) {
    if (!editing_ || !editor_ || !table_.node_ || event->button() != Qt::LeftButton) return false;
    auto cell = table_.cellAt(event->position());
    if (!cell) {
        commitCellEdit();
        return false;
    }
    if (const auto region = table_.meta_.regionAt(cell->first, cell->second)) *cell = {region->startRow, region->startCol};
    // The press gave the table the focus: the field takes it back before its loss is weighed.
    if (*cell == *editing_) {
        editor_->setFocus(Qt::MouseFocusReason);
        return true;
    }
    const QString text = editor_->toPlainText();
    const int caret = editor_->caret();
    if (!shouldInsertCellRef(text, caret)) {
        // A formula that takes no reference here keeps its edit: the click neither moves nor
        // commits. Plain text is written, and the press goes on as a normal press.
        if (text.startsWith(u'=') && !(event->modifiers() & Qt::ControlModifier)) {
            editor_->setFocus(Qt::MouseFocusReason);
            return true;
        }
        commitCellEdit();
        return false;
    }
    // The clicked cell's reference at the caret; dragging on makes it a range.
    insertTextAtCaret(cellReferenceText(cell->first, cell->second));
    refDrag_ = RefDrag{{cell->first, cell->second}, {cell->first, cell->second}, caret};
    return true;
}

bool TableCellEditing::cellEditMove(QMouseEvent* event) {
    if (!refDrag_ || !editor_) return false;
    auto cell = table_.cellAt(event->position());
    if (!cell) return true;
    const CellAddress at{cell->first, cell->second};
    if (at == refDrag_->current) return true;
    refDrag_->current = at;
    const TextEdit e = replaceReference(editor_->toPlainText(), refDrag_->insertOffset, editor_->caret(),
                                        rangeReferenceText(refDrag_->anchor, refDrag_->current));
    QTextCursor c = editor_->textCursor();
    c.select(QTextCursor::Document);
    c.insertText(e.text);
    editor_->setCaret(e.caret);
    return true;
}

bool TableCellEditing::cellEditRelease(QMouseEvent*) {
    if (!refDrag_) return false;
    refDrag_.reset();
    // At once: the focus loss of the press is decided after this event and finds the field focused.
    if (editor_ && editing_) editor_->setFocus(Qt::OtherFocusReason);
    return true;
}

void TableCellEditing::noteOpenedByClick() { clickOpenedAtMs_ = Clock::current().nowMs(); }

void TableCellEditing::selectAllAfterDoubleClick() {
    if (!editing_ || !editor_) return;
    editor_->setFocus(Qt::MouseFocusReason);
    editor_->selectAll();
}

bool TableCellEditing::openedByClickJustNow() const {
    return clickOpenedAtMs_ && Clock::current().nowMs() - *clickOpenedAtMs_ <= QApplication::doubleClickInterval();
}

// ---- the editor's dialogs ----

void TableCellEditing::openSymbolPanel() {
    if (!editing_) return;
    overlayOpen_ = true;
    const Guard self(this, table_);
    auto* dialog = new QDialog(table_.window());
    dialog->setObjectName(QStringLiteral("tableSymbolDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(localizedOrEnglish(QStringLiteral("Insert Symbol"), QStringLiteral("插入符号")));
    dialog->setMaximumWidth(520);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    SymbolFormulaPanel::Inputs in;
    QPointer<QDialog> d(dialog);
    in.insert = [self, d](const QString& text, bool isLatex) {
        if (self && self->editing_) self->insertTextAtCaret(isLatex ? u'$' + text + u'$' : text);
        if (d) d->accept();
    };
    in.favoriteIds = table_.host_ ? table_.host_->latexFavoriteIds() : QStringList();
    QPointer<TableEditHost> host = table_.host_;
    in.favoritesChanged = [host](const QStringList& ids) {
        if (host) host->updateLatexFavorites(ids);
    };
    in.close = [d] {
        if (d) d->reject();
    };
    in.initialTab = 1;
    layout->addWidget(new SymbolFormulaPanel(std::move(in), dialog));
    QObject::connect(dialog, &QDialog::finished, &table_, [self] {
        if (!self) return;
        self->overlayOpen_ = false;
        if (self->editing_) self->refocusEditor();
    });
    dialog->open();
}

void TableCellEditing::openMathDialog() {
    if (!editing_ || !table_.host_) return;
    overlayOpen_ = true;
    auto run = [](Guard self, QPointer<TableEditHost> host) -> QCoro::Task<void> {
        std::optional<QString> latex;
        try {
            latex = co_await host->askInlineFormula();
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("the math dialog"), e);
        }
        if (!self) co_return;  // the table went while the dialog was up
        self->overlayOpen_ = false;
        if (latex && !latex->isEmpty() && self->editing_) {
            self->insertTextAtCaret(u'$' + *latex + u'$');
            self->refocusEditor();
        }
    };
    auto task = run(Guard(this, table_), table_.host_);
    Q_UNUSED(task);
}

void TableCellEditing::pickImageForCell() {
    if (!editing_ || !table_.host_ || !table_.node_) return;
    overlayOpen_ = true;
    const QString path = QFileDialog::getOpenFileName(table_.window(), localizedOrEnglish(QStringLiteral("Insert Image"), QStringLiteral("插入图片")),
                                                      QString(), localizedOrEnglish(QStringLiteral("Images"), QStringLiteral("图片")) + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp)"));
    overlayOpen_ = false;
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log::error(kTag, QStringLiteral("[Table] Image insert error: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    auto run = [](Guard self, QPointer<TableEditHost> host, QByteArray data, QString nodeId,
                  int row, int col) -> QCoro::Task<void> {
        std::optional<QString> ref;
        try {
            ref = co_await host->saveImageBytes(std::move(data));
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("[Table] Image insert error: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        if (!self || !host || !ref) co_return;
        host->updateCellImage(nodeId, row, col, *ref);
    };
    auto task = run(Guard(this, table_), table_.host_, bytes, table_.node_->id(), table_.sel_.activeRow, table_.sel_.activeCol);
    Q_UNUSED(task);
}

}  // namespace skerrow::rich
