#include "ui/home/canvas_bar_host.h"

#include "utils/color_utils.h"
#include "config/s.h"
#include "core/canvas/board_commands.h"
#include "widgets/canvas/canvas_mode_bar.h"
#include "widgets/canvas/canvas_more_sheet.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QEvent>
#include <QWidget>

namespace skerrow {

CanvasBarHost::CanvasBarHost(QWidget* page) : CanvasModeSink(page), page_(page) {
    setObjectName(QStringLiteral("canvasBarHost"));
    page_->installEventFilter(this);
}

CanvasBarHost::~CanvasBarHost() = default;

CanvasModeBar* CanvasBarHost::bar() const { return bar_; }

CanvasSheet* CanvasBarHost::sheet() const { return sheet_; }

void CanvasBarHost::enter(const QObject* owner, rich::CanvasModeHandle handle) {
    handle_ = std::move(handle);
    owner_ = owner;
    if (onModeChanged) onModeChanged();
    refresh();
}

void CanvasBarHost::leave(const QObject* owner) {
    if (!handle_ || owner_ != owner) return;
    handle_.reset();
    owner_ = nullptr;
    if (sheet_) sheet_->dismiss();
    follow(nullptr);
    if (onModeChanged) onModeChanged();
    refresh();
}

InfiniteCanvasWidget* CanvasBarHost::board() const {
    if (!handle_ || !handle_->canvasState) return nullptr;
    return qobject_cast<InfiniteCanvasWidget*>(handle_->canvasState());
}

void CanvasBarHost::setShown(bool shown, QColor paper) {
    shown_ = shown;
    paper_ = paper;
    refresh();
}

void CanvasBarHost::follow(InfiniteCanvasWidget* board) {
    if (followed_ == board) return;
    disconnect(tick_);
    followed_ = board;
    if (board) tick_ = connect(board, &InfiniteCanvasWidget::revisionChanged, this, [this] { refresh(); });
}

CanvasModeBarInputs CanvasBarHost::inputs() const {
    CanvasModeBarInputs in;
    in.backgroundColor = paper_;
    in.inkColor = QVgetHighContrastInkColor(paper_);
    in.density = CanvasBarDensity::compact;
    in.canUndo = in.canRedo = true;
    in.bottomPadding = std::max(0, slotRect().height() - CanvasModeBar::kRowHeight);
    InfiniteCanvasWidget* b = board();
    if (b && b->data()) {
        in.selectedCount = int(b->selectedNodeIds().size());
        in.nodeCount = int(b->data()->nodes.size());
    }
    // Every action finds the board again when it runs: it may have gone meanwhile.
    const QPointer<const CanvasBarHost> self(this);
    auto onBoard = [self](std::function<void(InfiniteCanvasWidget&)> f) {
        return [self, f] {
            if (!self) return;
            if (InfiniteCanvasWidget* b = self->board()) f(*b);
        };
    };
    in.onToggleSelectAll = onBoard([](InfiniteCanvasWidget& b) {
        if (b.hasSelection())
            b.clearSelection();
        else
            b.selectAll();
    });
    in.onCopy = onBoard([](InfiniteCanvasWidget& b) { b.copySelected(); });
    in.onDelete = onBoard([](InfiniteCanvasWidget& b) { b.deleteSelected(); });
    in.onFitToView = onBoard([](InfiniteCanvasWidget& b) { b.fitToView(40); });
    in.onMore = [self] {
        if (self) const_cast<CanvasBarHost*>(self.data())->showMoreSheet();
    };
    in.onUndo = [self] {
        if (self && self->handle_ && self->handle_->undo) self->handle_->undo();
    };
    in.onRedo = [self] {
        if (self && self->handle_ && self->handle_->redo) self->handle_->redo();
    };
    in.onDone = [self] {
        if (self && self->handle_ && self->handle_->exit) {
            auto exit = self->handle_->exit;
            exit();
        }
    };
    return in;
}

CanvasSheet* CanvasBarHost::showMoreSheet() {
    if (sheet_) sheet_->dismiss();
    const QPointer<CanvasBarHost> self(this);
    auto run = [self](const QString& name) {
        if (!self) return;
        if (name == QLatin1String("defaultLineStyle")) {
            self->showEdgeStyleSheet();
            return;
        }
        if (InfiniteCanvasWidget* b = self->board()) runCanvasMoreCommand(*b, name);
    };
    sheet_ = new CanvasSheet(page_, paper_, localizedOrEnglish(QStringLiteral("More"), QString::fromUtf8("更多")),
                             canvasMoreSheetRows(CanvasMoreSheetFlags::of(board()), run));
    sheet_->setObjectName(QStringLiteral("canvasMoreSheet"));
    return sheet_;
}

CanvasSheet* CanvasBarHost::showEdgeStyleSheet() {
    if (sheet_) sheet_->dismiss();
    InfiniteCanvasWidget* b = board();
    const QString current = b && b->data() ? defaultEdgeStyle(*b->data()) : QStringLiteral("bezier");
    const QPointer<CanvasBarHost> self(this);
    auto run = [self](const QString& name) {
        if (!self) return;
        if (InfiniteCanvasWidget* now = self->board()) runCanvasEdgeStyleCommand(*now, name);
    };
    sheet_ = new CanvasSheet(page_, paper_, localizedOrEnglish(QStringLiteral("Default Line Style"), QString::fromUtf8("默认线型")),
                             canvasEdgeStyleSheetRows(current, run));
    sheet_->setObjectName(QStringLiteral("canvasEdgeStyleSheet"));
    return sheet_;
}

void CanvasBarHost::refresh() {
    const bool show = shown_ && handle_.has_value();
    if (!show) {
        if (bar_) bar_->hide();
        return;
    }
    InfiniteCanvasWidget* b = board();
    follow(b);
    if (!bar_) {
        bar_ = new CanvasModeBar(page_);
        // Taps on the bar are the board's own: they do not end its canvas mode.
        bar_->setProperty("skerrowCanvasChrome", true);
    }
    CanvasModeBarInputs in = inputs();
    if (!b) {
        // The block's board is not mounted: an empty strip of the bar's height.
        bar_->setInputs(in);
        bar_->setEnabled(false);
    } else {
        bar_->setEnabled(true);
        bar_->setInputs(std::move(in));
    }
    place();
    bar_->show();
    bar_->raise();
}

void CanvasBarHost::setSlot(QWidget* bottomBar) {
    if (slot_ == bottomBar) return;
    if (slot_) slot_->removeEventFilter(this);
    slot_ = bottomBar;
    if (slot_) slot_->installEventFilter(this);
}

QRect CanvasBarHost::slotRect() const {
    if (!slot_ || slot_->isHidden() || slot_->height() <= 0) return {};
    return QRect(slot_->mapTo(page_, QPoint(0, 0)), slot_->size());
}

void CanvasBarHost::place() {
    if (!bar_) return;
    const int h = bar_->sizeHint().height();
    const QRect slot = slotRect();
    const int top = slot.isEmpty() ? page_->height() - h : slot.top();
    bar_->setGeometry(0, top, page_->width(), h);
}

bool CanvasBarHost::eventFilter(QObject* watched, QEvent* event) {
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (watched == slot_ && moved && bar_ && bar_->isVisible()) {
        // The slot's height sets the bar's padding; its place, the bar's.
        bar_->setInputs(inputs());
        place();
    }
    if (watched == page_ && event->type() == QEvent::Resize && bar_ && bar_->isVisible()) place();
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow
