#include "widgets/canvas/canvas_block.h"

#include "config/s.h"
#include "core/canvas/board_file_export.h"
#include "core/canvas/canvas_block_metrics.h"
#include "core/canvas/canvas_node_renderer.h"
#include "core/editor/blocks/canvas_kind.h"
#include "models/document/resource_urls.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/json_same.h"
#include "utils/log.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/canvas/canvas_side_toolbar.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace skerrow::rich {

namespace {

constexpr int kHandleGap = 2;
constexpr int kHandleThickness = 14;
constexpr int kRailInset = 16;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QColor inkOn(const QColor& paper) { return QVgetHighContrastInkColor(paper); }

double screenHeightOf(const QWidget* w) {
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 1000.0;
}

QSizeF screenSizeOf(const QWidget* w) {
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? QSizeF(s->geometry().size()) : QSizeF(1600, 1000);
}

// The text shown over an empty preview, and the hint pill over a full one.
class CanvasBlockOverlay : public QWidget {
public:
    CanvasBlockOverlay(CanvasBlock* block, QWidget* parent) : QWidget(parent), block_(block) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QColor paper;
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!block_) return;
        const bool empty = block_->board().nodes.isEmpty();
        if (!empty && !hovered && !block_->isUnreadable()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = inkOn(paper);
        if (block_->isUnreadable()) {
            p.setPen(QPen(withAlpha(ink, 0.2), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            QFont f = font();
            f.setPixelSize(13);
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            p.setPen(withAlpha(ink, 0.75));
            p.drawText(QRectF(rect()).adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, CanvasBlock::unreadableText());
            return;
        }
        if (empty) {
            p.setPen(QPen(withAlpha(ink, 0.08), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            const QString title = localizedOrEnglish(QStringLiteral("Empty canvas"), QString::fromUtf8("空白白板"));
            const QString hint = localizedOrEnglish(
                QStringLiteral("Double-tap to enter edit mode, then double-click anywhere to add a card"),
                QString::fromUtf8("双击进入编辑模式，然后双击空白处创建卡片"));
            QFont f1 = font();
            f1.setPixelSize(13);
            f1.setWeight(QFont::DemiBold);
            QFont f2 = font();
            f2.setPixelSize(12);
            const QFontMetricsF m1(f1), m2(f2);
            const QRectF hintBox = m2.boundingRect(QRectF(24, 0, width() - 48, 1000), Qt::AlignHCenter | Qt::TextWordWrap, hint);
            const double total = 36 + 10 + m1.height() + 4 + hintBox.height();
            double y = (height() - total) / 2;
            // A board of four cards as the icon.
            const QRectF icon(width() / 2.0 - 18, y, 36, 36);
            p.setPen(QPen(withAlpha(ink, 0.3), 2));
            p.drawRoundedRect(QRectF(icon.left() + 3, icon.top() + 3, 13, 17), 2, 2);
            p.drawRoundedRect(QRectF(icon.left() + 20, icon.top() + 3, 13, 9), 2, 2);
            p.drawRoundedRect(QRectF(icon.left() + 3, icon.top() + 24, 13, 9), 2, 2);
            p.drawRoundedRect(QRectF(icon.left() + 20, icon.top() + 16, 13, 17), 2, 2);
            y += 36 + 10;
            p.setFont(f1);
            p.setPen(withAlpha(ink, 0.7));
            p.drawText(QRectF(0, y, width(), m1.height()), Qt::AlignHCenter, title);
            y += m1.height() + 4;
            p.setFont(f2);
            p.setPen(withAlpha(ink, 0.45));
            p.drawText(QRectF(24, y, width() - 48, hintBox.height() + 2), Qt::AlignHCenter | Qt::TextWordWrap, hint);
            return;
        }
        const QString pill = localizedOrEnglish(QStringLiteral("Double-tap to edit canvas"), QString::fromUtf8("双击进入白板编辑"));
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        const QFontMetricsF m(f);
        const QSizeF s(m.horizontalAdvance(pill) + 24, m.height() + 10);
        const QRectF box(QPointF((width() - s.width()) / 2, height() - 8 - s.height()), s);
        p.setPen(QPen(withAlpha(ink, 0.1), 1));
        p.setBrush(withAlpha(paper, 0.85));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(withAlpha(ink, 0.45));
        p.drawText(box, Qt::AlignCenter, pill);
    }

private:
    QPointer<CanvasBlock> block_;
};

InfiniteCanvasConfig boardConfig(const CanvasBlockLook& look, bool editable) {
    InfiniteCanvasConfig c;
    c.readOnly = !editable;
    c.isPreview = !editable;
    c.paperColorHex = look.paperHex.isEmpty() ? look.paper.name() : look.paperHex;
    c.noteId = look.noteId;
    if (!look.fontFamily.isEmpty()) c.fontFamily = look.fontFamily;
    c.fontSize = 13;
    return c;
}

}  // namespace

// ---- the rail -------------------------------------------------------------------------------

CanvasSideToolbarInputs canvasRailInputs(InfiniteCanvasWidget* b, const QColor& paper) {
    CanvasSideToolbarInputs in;
    in.backgroundColor = paper;
    in.inkColor = inkOn(paper);
    const CanvasData* d = b ? b->data() : nullptr;
    if (!d) {
        in.addNodeKinds.clear();
        return in;
    }
    const QPointer<InfiniteCanvasWidget> board(b);
    in.selectedNodeCount = int(b->selectedNodeIds().size());
    in.nodeCount = int(d->nodes.size());
    in.edgeCount = int(d->edges.size());
    in.snapToGrid = b->snapToGrid();
    in.addNodeKinds = b->addableNodeKinds();
    in.defaultEdgeStyle = d->viewport.defaultEdgeStyle.value_or(QStringLiteral("bezier"));
    in.onAddNode = [board](CanvasAddNodeKind kind) {
        if (board) board->addNodeAtCenter(kind);
    };
    in.onAutoLayout = [board](const QString& mode) {
        if (board) board->autoLayout(mode);
    };
    in.onAlign = [board](const QString& mode) {
        if (board) board->alignSelected(mode);
    };
    in.onFitToView = [board] {
        if (board) board->fitToView(40);
    };
    in.onToggleSnapToGrid = [board] {
        if (board) board->toggleSnapToGrid();
    };
    in.onDefaultEdgeStyle = [board](const QString& style) {
        if (board) board->applyMenuAction(defaultEdgeStyleToAction(style), std::nullopt, std::nullopt, QPoint(), QPointF());
    };
    in.onApplyDefaultEdgeStyleToAll = [board] {
        if (board) board->confirmApplyDefaultToAllEdges();
    };
    in.onStartPresentation = [board] {
        if (board) board->startPresentation();
    };
    in.onAddDecoration = [board] {
        if (board) board->pickDecoration();
    };
    in.aiAvailable = b->aiAvailable();
    in.onAiGenerate = [board] {
        if (board) board->aiGenerate();
    };
    return in;
}

// ---- the full-screen view ----------------------------------------------------------------------

CanvasFullscreenView::CanvasFullscreenView(CanvasData data, CanvasViewport initial, CanvasBlockLook look,
                                           std::function<void(CanvasData)> onClose, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), initial_(initial), look_(std::move(look)), onClose_(std::move(onClose)) {
    registerBuiltInCanvasRenderers();
    setObjectName(QStringLiteral("canvasFullscreenView"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Whiteboard, full screen"), QString::fromUtf8("白板（全屏）")));
    baseline_ = data_.toJson();
    InfiniteCanvasConfig config = boardConfig(look_, true);
    config.initialViewport = initial_;
    const QPointer<CanvasFullscreenView> self(this);
    config.onChanged = [self](CanvasData&) {
        if (self) self->onCanvasChanged();
    };
    config.onViewportChanged = [self](const CanvasViewport& v) {
        if (self) self->latestViewport_ = v;
    };
    config.onExit = [self] {
        // After the key event: closing deletes the board that is handling it.
        QTimer::singleShot(0, [self] {
            if (self) self->requestClose();
        });
    };
    config.onUndo = [self] {
        if (self) self->undo();
    };
    config.onRedo = [self] {
        if (self) self->redo();
    };
    config.onMessage = [self](const QString& text) {
        if (self && self->onMessage) self->onMessage(text);
    };
    board_ = new InfiniteCanvasWidget(&data_, std::move(config), this);
    board_->setObjectName(QStringLiteral("canvasFullscreenBoard"));
    rail_ = new CanvasSideToolbar(canvasRailInputs(board_, look_.paper), this);
    connect(board_, &InfiniteCanvasWidget::revisionChanged, rail_, [self] {
        if (self) self->refreshRail();
    });
    refreshRail();
    exit_ = new FullscreenToggleButton(
        {.enter = false,
         .onPressed =
             [self] {
                 QTimer::singleShot(0, [self] {
                     if (self) self->requestClose();
                 });
             },
         .background = look_.paper,
         .foreground = inkOn(look_.paper)},
        this);
    QTimer::singleShot(0, board_, [b = QPointer<InfiniteCanvasWidget>(board_)] {
        if (b) b->requestKeyboardFocus();
    });
}

CanvasFullscreenView::~CanvasFullscreenView() {
    // However the view goes, the block gets the board first.
    if (!closed_) {
        closed_ = true;
        if (onClose_) onClose_(result());
    }
    // The board, a child, outlives data_: it lets go of it first.
    if (board_) board_->releaseData();
}

void CanvasFullscreenView::refreshRail() {
    CanvasSideToolbarInputs in = canvasRailInputs(board_, look_.paper);
    const QPointer<CanvasFullscreenView> self(this);
    in.showUndoRedo = true;
    in.canUndo = canUndo();
    in.canRedo = canRedo();
    in.onUndo = [self] {
        if (self) self->undo();
    };
    in.onRedo = [self] {
        if (self) self->redo();
    };
    rail_->setInputs(std::move(in));
}

CanvasData CanvasFullscreenView::result() const {
    return data_.copyWith(std::nullopt, latestViewport_.value_or(initial_));
}

void CanvasFullscreenView::requestClose() {
    if (closed_) return;
    if (board_) board_->commitTextEdit();
    closed_ = true;
    if (onClose_) onClose_(result());
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

void CanvasFullscreenView::onCanvasChanged() {
    undo_.push_back(baseline_);
    while (int(undo_.size()) > kUndoLimit) undo_.pop_front();
    redo_.clear();
    baseline_ = data_.toJson();
    refreshRail();
}

void CanvasFullscreenView::show(CanvasData next) {
    data_ = std::move(next);
    board_->setData(&data_);
    refreshRail();
}

void CanvasFullscreenView::undo() {
    if (undo_.empty()) return;
    json::Object snapshot = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(data_.toJson());
    while (int(redo_.size()) > kRedoLimit) redo_.pop_front();
    baseline_ = snapshot;
    show(CanvasData::tryFromJson(snapshot));
}

void CanvasFullscreenView::redo() {
    if (redo_.empty()) return;
    json::Object snapshot = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(data_.toJson());
    while (int(undo_.size()) > kUndoLimit) undo_.pop_front();
    baseline_ = snapshot;
    show(CanvasData::tryFromJson(snapshot));
}

void CanvasFullscreenView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), look_.paper); }

void CanvasFullscreenView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    board_->setGeometry(rect());
    const QSize rail = rail_->sizeHint();
    rail_->setGeometry(0, 72, rail.width(), std::min(rail.height(), std::max(rail_->minimumSizeHint().height(), height() - 72 - 16)));
    rail_->raise();
    board_->setLeftChromeWidth(rail.width());
    exit_->raise();
}

// ---- the block ---------------------------------------------------------------------------------

CanvasBlock::CanvasBlock(QString nodeId, CanvasData board, QWidget* parent)
    : QWidget(parent), nodeId_(std::move(nodeId)), board_(std::move(board)) {
    registerBuiltInCanvasRenderers();
    setObjectName(QStringLiteral("canvasBlock"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    height_ = canvasBlockStartHeight(board_.viewport, screenHeightOf(this));
    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("canvasBlockFrame"));
    frame_->setAttribute(Qt::WA_NoSystemBackground);
    auto* overlay = new CanvasBlockOverlay(this, frame_);
    emptyOverlay_ = overlay;
    handle_ = new EdgeResizeHandle({.onPointerDown =
                                        [this](QMouseEvent* e) {
                                            if (e->buttons() != Qt::LeftButton) return;
                                            resizeStartY_ = e->globalPosition().y();
                                            resizeStartHeight_ = height_;
                                            resizing_ = true;
                                            update();
                                        },
                                    .accent = ink(),
                                    .axis = EdgeResizeHandle::Axis::horizontal,
                                    .hitThickness = double(kHandleThickness),
                                    .gripThickness = 4},
                                   this);
    handle_->setAccessibleName(localizedOrEnglish(QStringLiteral("Resize whiteboard"), QString::fromUtf8("调整白板高度")));
    handle_->setCursor(Qt::SizeVerCursor);
    handle_->installEventFilter(this);
    rebuildChildren();
    updateAccessibleName();
    consumePendingLayout();
}

namespace {
const QString kDraggedNoteMime = QStringLiteral("application/x-skerrow-note-id");
}

void CanvasBlock::dragEnterEvent(QDragEnterEvent* event) {
    if (!unreadable_ && hooks_.noteTitle && event->mimeData() && event->mimeData()->hasFormat(kDraggedNoteMime)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void CanvasBlock::dropEvent(QDropEvent* event) {
    const QByteArray raw = event->mimeData() ? event->mimeData()->data(kDraggedNoteMime) : QByteArray();
    if (unreadable_ || !hooks_.noteTitle || raw.isEmpty() || raw.size() > 256) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    activate();
    InfiniteCanvasWidget* board = activeBoard();
    if (!board || !board->createNoteRefFromDrop(QPointF(board->mapFrom(this, at)), QString::fromUtf8(raw).trimmed())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasBlock::consumePendingLayout() {
    if (!board_.pendingAutoLayout) return;
    board_.pendingAutoLayout = false;
    // After the build that made or refilled the block: it opens for editing, and the layout
    // runs once the board has its size.
    const QPointer<CanvasBlock> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->activate();
        QTimer::singleShot(0, self, [self] {
            if (self && self->activeBoard_) self->activeBoard()->autoLayout(QStringLiteral("auto"));
        });
    });
}

CanvasBlock::~CanvasBlock() {
    if (watchingTaps_) qApp->removeEventFilter(this);
    // The full-screen board goes into the note before the block does.
    if (fullscreen_) {
        const CanvasData back = fullscreen_->result();
        if (overlay_) {
            QObject::disconnect(overlay_, nullptr, this, nullptr);
            static_cast<ModalOverlay*>(overlay_.data())->dismiss();
        }
        if (hooks_.onChanged && !unreadable_) hooks_.onChanged(back.toJson());
    }
    if (hooks_.registerMenu) hooks_.registerMenu(nullptr);
    if (hooks_.registerCommit) hooks_.registerCommit(nullptr);
    if (active_) {
        // The editor's caret comes back even when the block is deleted or undone away while open.
        if (hooks_.onFocusReturn) hooks_.onFocusReturn();
        if (auto exit = hooks_.exitCanvasMode) QTimer::singleShot(0, std::move(exit));
    }
    // The boards, children, outlive board_: they let go of it first.
    for (InfiniteCanvasWidget* b : {activeBoard(), previewBoard()})
        if (b) b->releaseData();
}

QString CanvasBlock::unreadableText() { return boardUnreadableMessage(); }

void CanvasBlock::updateAccessibleName() {
    if (unreadable_) {
        setAccessibleName(unreadableText());
        return;
    }
    setAccessibleName(
        localizedOrEnglish(QStringLiteral("Whiteboard block, %1, %2"), QString::fromUtf8("白板块，%1，%2"))
            .arg(localizedCount(qint64(board_.nodes.size()), QStringLiteral("%1 card"), QStringLiteral("%1 cards"),
                                QString::fromUtf8("%1 张卡片"))
                     .arg(board_.nodes.size()),
                 localizedCount(qint64(board_.edges.size()), QStringLiteral("%1 link"), QStringLiteral("%1 links"),
                                QString::fromUtf8("%1 条连线"))
                     .arg(board_.edges.size())));
}

void CanvasBlock::setHooks(CanvasBlockHooks hooks) {
    hooks_ = std::move(hooks);
    const QPointer<CanvasBlock> self(this);
    if (hooks_.registerMenu)
        hooks_.registerMenu([self](QPointF at) {
            if (self) self->showBlockContextMenu(at.toPoint());
        });
    if (hooks_.registerCommit)
        hooks_.registerCommit([self] {
            if (self) self->commitFullscreen();
        });
    if (activeBoard_) connectNoteHooks(activeBoard());
    if (fullscreen_) connectNoteHooks(fullscreen_->board());
    if (previewBoard_) connectAttachmentHooks(previewBoard());
}

namespace {
QCoro::Task<std::optional<QString>> storeThrough(QPointer<CanvasBlock> block, QString path) {
    if (!block || !block->hooks().storeAttachment) co_return std::nullopt;
    auto storing = block->hooks().storeAttachment(std::move(path));
    co_return co_await std::move(storing);
}
QCoro::Task<std::optional<QByteArray>> loadThrough(QPointer<CanvasBlock> block, QString id) {
    if (!block || !block->hooks().loadAttachment) co_return std::nullopt;
    auto loading = block->hooks().loadAttachment(std::move(id));
    co_return co_await std::move(loading);
}
}  // namespace

void CanvasBlock::connectAttachmentHooks(InfiniteCanvasWidget* board) {
    if (!board) return;
    // Through the block, so the hooks of a later build reach a board made before it.
    const QPointer<CanvasBlock> self(this);
    std::function<QCoro::Task<std::optional<QString>>(QString)> store;
    if (hooks_.storeAttachment) store = [self](QString path) { return storeThrough(self, std::move(path)); };
    std::function<QCoro::Task<std::optional<QByteArray>>(QString)> load;
    if (hooks_.loadAttachment) load = [self](QString id) { return loadThrough(self, std::move(id)); };
    std::function<void(const QString&, const QString&)> open;
    if (hooks_.openAttachment)
        open = [self](const QString& id, const QString& mime) {
            if (self && self->hooks_.openAttachment) self->hooks_.openAttachment(id, mime);
        };
    board->setAttachmentHooks(std::move(store), std::move(load), std::move(open));
    board->setQuestions(questions_);
}

void CanvasBlock::setQuestions(std::shared_ptr<BlockQuestions> questions) {
    questions_ = std::move(questions);
    for (InfiniteCanvasWidget* board : {activeBoard(), previewBoard(), fullscreen_ ? fullscreen_->board() : nullptr})
        if (board) board->setQuestions(questions_);
}

void CanvasBlock::connectNoteHooks(InfiniteCanvasWidget* board) {
    if (!board) return;
    // Through the block, so the hooks of a later build reach a board made before it.
    const QPointer<CanvasBlock> self(this);
    std::function<void(const QString&)> open;
    if (hooks_.openNote)
        open = [self](const QString& id) {
            if (self && self->hooks_.openNote) self->hooks_.openNote(id);
        };
    std::function<void(std::function<void(std::optional<std::pair<QString, QString>>)>)> pick;
    if (hooks_.pickNote)
        pick = [self](std::function<void(std::optional<std::pair<QString, QString>>)> done) {
            if (self && self->hooks_.pickNote) self->hooks_.pickNote(std::move(done));
            else done(std::nullopt);
        };
    std::function<std::optional<QString>(const QString&)> title;
    if (hooks_.noteTitle)
        title = [self](const QString& id) -> std::optional<QString> {
            if (self && self->hooks_.noteTitle) return self->hooks_.noteTitle(id);
            return std::nullopt;
        };
    board->setNoteHooks(std::move(open), std::move(pick), std::move(title));
    connectAttachmentHooks(board);
}

void CanvasBlock::setLook(CanvasBlockLook look) {
    const bool changed = look.paper != look_.paper || look.paperHex != look_.paperHex || look.fontFamily != look_.fontFamily;
    const bool margin = look.margin != look_.margin;
    look_ = std::move(look);
    if (changed) {
        // New colours: the boards are made again with them.
        if (previewBoard_) delete previewBoard_.data();
        if (rail_) delete rail_.data();
        if (enterFullscreen_) delete enterFullscreen_.data();
        if (activeBoard_ && !activeBoard()->editingNodeId()) delete activeBoard_.data();
        rebuildChildren();
    }
    if (changed || margin) {
        updateGeometry();
        placeChildren();
        update();
    }
}

namespace {

// Whether two boards are written alike. Their fields first, compared in place: writing both out
// to compare them held a long card's text four times more. Boards whose fields differ may still
// be written alike (a cut card beside its whole text): those are compared as written.
bool writtenAlike(const CanvasData& a, const CanvasData& b) {
    if (a.version == b.version && a.align == b.align && a.viewport == b.viewport && a.nodes == b.nodes &&
        a.edges == b.edges && a.decorations == b.decorations)
        return true;
    return json::same(a.toJson(), b.toJson());
}

}  // namespace

void CanvasBlock::setBoardFromNode(const std::optional<CanvasData>& stored) {
    if (!stored) {
        if (unreadable_) return;
        // Nothing open over it may hand a board back: the full-screen view and the open board
        // go without writing.
        unreadable_ = true;
        if (overlay_) {
            QObject::disconnect(overlay_, nullptr, this, nullptr);
            static_cast<ModalOverlay*>(overlay_.data())->dismiss();
        }
        fullscreen_ = nullptr;
        deactivate();
        board_ = CanvasData();
        if (previewBoard_) previewBoard()->setData(&board_);
        updateAccessibleName();
        emptyOverlay_->update();
        update();
        return;
    }
    const CanvasData& board = *stored;
    const bool wasUnreadable = std::exchange(unreadable_, false);
    // The block's own change coming back through the editor changes nothing.
    // The same board still marked (a rebuild before the layout's change came back) was
    // consumed already.
    if (!wasUnreadable && writtenAlike(board, board_)) return;
    board_ = board;
    if (activeBoard_) activeBoard()->setData(&board_);
    if (previewBoard_) previewBoard()->setData(&board_);
    updateAccessibleName();
    emptyOverlay_->update();
    update();
    consumePendingLayout();
}

void CanvasBlock::reportEdgesLeftOut(int count) {
    if (count <= 0 || leftOutReported_ || !hooks_.showMessage) return;
    leftOutReported_ = true;
    // After the editor's build that made the block, not inside it.
    QTimer::singleShot(0, this, [self = QPointer<CanvasBlock>(this), count] {
        if (self && self->hooks_.showMessage) self->hooks_.showMessage(boardEdgesLeftOutMessage(count));
    });
}

InfiniteCanvasWidget* CanvasBlock::activeBoard() const { return static_cast<InfiniteCanvasWidget*>(activeBoard_.data()); }
InfiniteCanvasWidget* CanvasBlock::previewBoard() const { return static_cast<InfiniteCanvasWidget*>(previewBoard_.data()); }
CanvasSideToolbar* CanvasBlock::sideRail() const { return static_cast<CanvasSideToolbar*>(rail_.data()); }
FullscreenToggleButton* CanvasBlock::fullscreenButton() const {
    return static_cast<FullscreenToggleButton*>(enterFullscreen_.data());
}

QColor CanvasBlock::ink() const { return inkOn(look_.paper); }

double CanvasBlock::screenHeight() const { return screenHeightOf(this); }

double CanvasBlock::displayedHeight() const { return clampCanvasBlockHeight(height_, screenHeight()); }

int CanvasBlock::heightForWidth(int) const {
    return int(std::ceil(2 * look_.margin + displayedHeight() + kHandleGap + kHandleThickness));
}

QRect CanvasBlock::figureRect() const {
    const int w = width();
    int fw = w;
    if (!active_) {
        const double figure = cleanFigureWidth(w);
        if (w > figure) fw = int(std::round(figure));
    }
    int x = 0;
    if (fw < w) {
        if (board_.align == QLatin1String("left")) x = 0;
        else if (board_.align == QLatin1String("right")) x = w - fw;
        else x = (w - fw) / 2;
    }
    return QRect(x, int(look_.margin), fw, int(std::round(displayedHeight())));
}

void CanvasBlock::rebuildChildren() {
    const QPointer<CanvasBlock> self(this);
    if (active_) {
        if (previewBoard_) delete previewBoard_.data();
        if (!activeBoard_) {
            InfiniteCanvasConfig config = boardConfig(look_, true);
            config.initialViewport = startViewport();
            config.onChanged = [self](CanvasData& data) {
                if (!self) return;
                self->report(data);
                self->autoExpand();
            };
            config.onViewportChanged = [self](const CanvasViewport& v) {
                if (self) self->viewportOverride_ = v;
            };
            config.onExit = [self] {
                QTimer::singleShot(0, [self] {
                    if (self) self->deactivate();
                });
            };
            config.onUndo = [self] {
                if (self && self->hooks_.undo) self->hooks_.undo();
            };
            config.onMessage = [self](const QString& text) {
                if (self && self->hooks_.showMessage) self->hooks_.showMessage(text);
            };
            config.onRedo = [self] {
                if (self && self->hooks_.redo) self->hooks_.redo();
            };
            config.aiAllowed = [self] { return self && self->hooks_.aiAllowed && self->hooks_.aiAllowed(); };
            config.aiComplete = hooks_.aiComplete;
            activeBoard_ = new InfiniteCanvasWidget(&board_, std::move(config), frame_);
            activeBoard()->setObjectName(QStringLiteral("canvasBoard"));
            connectNoteHooks(activeBoard());
            activeBoard()->show();
        }
        if (!rail_) {
            auto* rail = new CanvasSideToolbar(canvasRailInputs(activeBoard(), look_.paper), frame_);
            rail_ = rail;
            connect(activeBoard(), &InfiniteCanvasWidget::revisionChanged, rail, [self] {
                if (self && self->sideRail()) self->sideRail()->setInputs(canvasRailInputs(self->activeBoard(), self->look_.paper));
            });
            rail->show();
        }
        if (!enterFullscreen_) {
            enterFullscreen_ = new FullscreenToggleButton({.enter = true,
                                                           .onPressed =
                                                               [self] {
                                                                   if (self) self->openFullscreen();
                                                               },
                                                           .background = look_.paper,
                                                           .foreground = ink()},
                                                          frame_);
            enterFullscreen_->show();
        }
        emptyOverlay_->hide();
    } else {
        if (activeBoard_) delete activeBoard_.data();
        if (rail_) delete rail_.data();
        if (enterFullscreen_) delete enterFullscreen_.data();
        if (!previewBoard_) {
            InfiniteCanvasConfig config = boardConfig(look_, false);
            config.initialViewport = startViewport();
            config.onPreviewDoubleTap = [self] {
                QTimer::singleShot(0, [self] {
                    if (self) self->activate();
                });
            };
            // The block menu's exports run on the preview and report through it.
            config.onMessage = [self](const QString& text) {
                if (self && self->hooks_.showMessage) self->hooks_.showMessage(text);
            };
            previewBoard_ = new InfiniteCanvasWidget(&board_, std::move(config), frame_);
            previewBoard()->setObjectName(QStringLiteral("canvasPreview"));
            previewBoard()->setAccessibleName(localizedOrEnglish(QStringLiteral("Whiteboard preview"), QString::fromUtf8("白板预览")));
            previewBoard()->setFocusPolicy(Qt::NoFocus);
            previewBoard()->installEventFilter(this);
            connectAttachmentHooks(previewBoard());
            previewBoard()->show();
        }
        static_cast<CanvasBlockOverlay*>(emptyOverlay_)->paper = look_.paper;
        emptyOverlay_->show();
        emptyOverlay_->raise();
    }
    placeChildren();
}

void CanvasBlock::placeChildren() {
    const QRect f = figureRect();
    frame_->setGeometry(f.adjusted(1, 1, -1, -1));
    const QRect inner = frame_->rect();
    if (activeBoard_) activeBoard()->setGeometry(inner);
    if (previewBoard_) previewBoard()->setGeometry(inner);
    emptyOverlay_->setGeometry(inner);
    placeRail();
    if (enterFullscreen_) enterFullscreen_->raise();
    const QSize hs = handle_->sizeHint();
    handle_->setGeometry(f.center().x() - hs.width() / 2, f.bottom() + 1 + kHandleGap, hs.width(), kHandleThickness);
    const bool shown = active_ || hovered_ || resizing_ || handle_->underMouse();
    handle_->setVisible(shown);
}

void CanvasBlock::placeRail() {
    if (!rail_) return;
    // At the board's left edge, inside the part of the board the window shows (a board taller
    // than the note's view keeps its rail in sight); shorter than its buttons, it scrolls and
    // keeps the focused one in sight.
    const QRect inner = frame_->rect();
    QRect shown = activeBoard_ ? activeBoard()->visibleRegion().boundingRect() : QRect();
    shown = shown.isEmpty() ? inner : shown.intersected(inner);
    const QSize s = rail_->sizeHint();
    const int least = rail_->minimumSizeHint().height();
    int top = std::max(kRailInset, shown.top() + kRailInset);
    top = std::max(0, std::min(top, inner.height() - kRailInset - least));
    const int room = std::max(least, std::min(inner.bottom() + 1, shown.bottom() + 1) - kRailInset - top);
    rail_->setGeometry(0, top, s.width(), std::min(s.height(), room));
    rail_->raise();
    if (activeBoard_) activeBoard()->setLeftChromeWidth(s.width());
}

void CanvasBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = QRectF(figureRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(look_.paper);
    if (active_) p.setPen(QPen(withAlpha(ink(), 0.45), 1.5));
    else if (hovered_) p.setPen(QPen(withAlpha(ink(), 0.3), 1));
    else p.setPen(QPen(Qt::transparent, 1));
    p.drawRoundedRect(f, 8, 8);
}

void CanvasBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void CanvasBlock::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    static_cast<CanvasBlockOverlay*>(emptyOverlay_)->hovered = true;
    emptyOverlay_->update();
    placeChildren();
    update();
}

void CanvasBlock::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    static_cast<CanvasBlockOverlay*>(emptyOverlay_)->hovered = false;
    emptyOverlay_->update();
    placeChildren();
    update();
}

void CanvasBlock::setHeight(double h) {
    if (h == height_) return;
    height_ = h;
    updateGeometry();
    placeChildren();
    update();
    if (hooks_.heightChanged) hooks_.heightChanged();
}

void CanvasBlock::report(const CanvasData& board) {
    if (unreadable_) return;  // the stored board stays as it is
    if (&board != &board_) board_ = board;
    updateAccessibleName();
    if (hooks_.onChanged) hooks_.onChanged(board_.toJson());
}

void CanvasBlock::autoExpand() {
    if (!activeBoard_ || board_.nodes.isEmpty()) return;
    if (auto grown = canvasAutoExpandHeight(board_, activeBoard()->view(), height_, screenHeight())) setHeight(*grown);
}

double CanvasBlock::fitHeight() const {
    return canvasFitHeight(board_, height_, activeBoard_ ? activeBoard()->width() : 0, screenSizeOf(this));
}

void CanvasBlock::activate() {
    if (active_) return;
    if (unreadable_) {
        if (hooks_.showMessage) hooks_.showMessage(unreadableText());
        return;
    }
    active_ = true;
    rebuildChildren();
    update();
    if (hooks_.onActivate) hooks_.onActivate();
    if (hooks_.enterCanvasMode) {
        const QPointer<CanvasBlock> self(this);
        CanvasModeHandle handle;
        handle.canvasState = [self]() -> QWidget* { return self && self->active_ ? self->activeBoard_.data() : nullptr; };
        handle.exit = [self] {
            if (self) self->deactivate();
        };
        handle.undo = hooks_.undo;
        handle.redo = hooks_.redo;
        hooks_.enterCanvasMode(std::move(handle));
    }
    if (!watchingTaps_) {
        qApp->installEventFilter(this);
        watchingTaps_ = true;
    }
    if (hooks_.heightChanged) hooks_.heightChanged();
    const QPointer<CanvasBlock> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->activeBoard_) self->activeBoard()->requestKeyboardFocus();
    });
}

void CanvasBlock::deactivate() {
    if (!active_) return;
    if (activeBoard_ && !unreadable_) activeBoard()->commitTextEdit();
    const double h = fitHeight();
    CanvasViewport viewport;
    if (activeBoard_) {
        activeBoard()->fitToView(40, 1, QSizeF(cleanFigureWidth(activeBoard()->width()), h));
        viewport = board_.viewport.copyWith(h, activeBoard()->panOffset().x(), activeBoard()->panOffset().y(),
                                            activeBoard()->zoom());
    } else {
        viewport = startViewport().copyWith(h);
    }
    viewportOverride_ = viewport;
    active_ = false;
    if (watchingTaps_) {
        qApp->removeEventFilter(this);
        watchingTaps_ = false;
    }
    height_ = h;
    rebuildChildren();
    updateGeometry();
    update();
    report(board_.copyWith(std::nullopt, viewport));
    if (hooks_.onFocusReturn) hooks_.onFocusReturn();
    if (hooks_.exitCanvasMode) hooks_.exitCanvasMode();
    if (hooks_.heightChanged) hooks_.heightChanged();
}

void CanvasBlock::openFullscreen() {
    if (fullscreen_ || !window()) return;
    if (unreadable_) {
        if (hooks_.showMessage) hooks_.showMessage(unreadableText());
        return;
    }
    if (activeBoard_) activeBoard()->commitTextEdit();
    const QPointer<CanvasBlock> self(this);
    auto* view = new CanvasFullscreenView(board_, startViewport(), look_, [self](CanvasData back) {
        if (self) self->takeFullscreenResult(std::move(back));
    });
    view->onMessage = [self](const QString& text) {
        if (self && self->hooks_.showMessage) self->hooks_.showMessage(text);
    };
    fullscreen_ = view;
    connectNoteHooks(view->board());
    auto* overlay = new ModalOverlay(window(), view, {.barrier = QColor(0, 0, 0, 138), .dismissOnBarrier = false, .escapeCloses = false});
    overlay->setPlacement([](const QSize& area, const QWidget&) { return QRect(QPoint(0, 0), area); });
    overlay->updatePlacement();
    overlay_ = overlay;
}

void CanvasBlock::takeFullscreenResult(CanvasData back) {
    fullscreen_ = nullptr;
    if (unreadable_) return;
    const QPointer<CanvasBlock> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->hooks_.onFocusReturn && !self->active_) self->hooks_.onFocusReturn();
        if (self && self->activeBoard_) self->activeBoard()->requestKeyboardFocus();
    });
    const auto fit = canvasFitAllFor(back, activeBoard_ ? activeBoard()->width() : 0, screenSizeOf(this));
    const CanvasViewport viewport = fit ? fit->viewport : back.viewport;
    viewportOverride_ = viewport;
    if (fit) setHeight(fit->height);
    board_ = back.copyWith(std::nullopt, viewport);
    if (activeBoard_) activeBoard()->setData(&board_);
    if (previewBoard_) previewBoard()->setData(&board_);
    report(board_);
}

void CanvasBlock::commitFullscreen() {
    if (!fullscreen_ || unreadable_) return;
    if (fullscreen_->board()) fullscreen_->board()->commitTextEdit();
    const CanvasData now = fullscreen_->result();
    if (hooks_.onChanged) hooks_.onChanged(now.toJson());
}

void CanvasBlock::disposeIfGone() {
    if (!hooks_.nodeAlive || hooks_.nodeAlive()) return;
    if (overlay_) {
        QObject::disconnect(overlay_, nullptr, this, nullptr);
        static_cast<ModalOverlay*>(overlay_.data())->dismiss();
    }
    if (watchingTaps_) {
        qApp->removeEventFilter(this);
        watchingTaps_ = false;
    }
    if (hooks_.registerMenu) hooks_.registerMenu(nullptr);
    if (hooks_.registerCommit) hooks_.registerCommit(nullptr);
    if (active_) {
        active_ = false;
        if (hooks_.onFocusReturn) hooks_.onFocusReturn();
        if (hooks_.exitCanvasMode) hooks_.exitCanvasMode();
    }
    hooks_ = {};
    hide();
    deleteLater();
}

QString CanvasBlock::label(const QString& id) {
    struct L {
        const char* id;
        const char* en;
        const char* zh;
    };
    static const L labels[] = {
        {"enterEdit", "Edit", "编辑"},
        {"fit", "Fit All", "适应全部"},
        {"align_left", "Align Left", "左对齐"},
        {"align_center", "Align Center", "居中"},
        {"align_right", "Align Right", "右对齐"},
        {"copy", "Copy", "复制"},
        {"importJson", "Import JSON Canvas", "导入 JSON Canvas"},
        {"exportJson", "Export JSON Canvas", "导出 JSON Canvas"},
        {"exportPng", "Export as Image", "导出为图片"},
        {"delete", "Delete", "删除"},
    };
    for (const L& l : labels)
        if (id == QLatin1String(l.id)) return localizedOrEnglish(QString::fromUtf8(l.en), QString::fromUtf8(l.zh));
    return id;
}

BlockCleanMenu* CanvasBlock::showBlockContextMenu(QPoint globalPos) {
    auto item = [this](const QString& id, BlockIcon icon, bool danger = false) {
        BlockMenuItem it{id, icon, label(id), true, danger, false, QString()};
        if (id == QLatin1String("align_") + board_.align) it.trailing = QString::fromUtf8("✓");
        return it;
    };
    std::vector<BlockMenuItem> items;
    // A board that did not read offers nothing that could store over it; deleting it stays.
    if (unreadable_) items = {item(QStringLiteral("delete"), BlockIcon::deleteOutline, true)};
    else items = {
        item(QStringLiteral("enterEdit"), BlockIcon::replace), BlockMenuItem::separator(),
        item(QStringLiteral("fit"), BlockIcon::selectAll),    BlockMenuItem::separator(),
        item(QStringLiteral("align_left"), BlockIcon::alignLeft), item(QStringLiteral("align_center"), BlockIcon::alignCenter),
        item(QStringLiteral("align_right"), BlockIcon::alignRight), BlockMenuItem::separator(),
        item(QStringLiteral("copy"), BlockIcon::copy),        BlockMenuItem::separator(),
        item(QStringLiteral("importJson"), BlockIcon::file),  item(QStringLiteral("exportJson"), BlockIcon::save),
        item(QStringLiteral("exportPng"), BlockIcon::save),   BlockMenuItem::separator(),
        item(QStringLiteral("delete"), BlockIcon::deleteOutline, true),
    };
    const QPointer<CanvasBlock> self(this);
    return showBlockCleanMenu(this, ink(), std::move(items), look_.paper, globalPos, [self](std::optional<QString> id) {
        if (self && id) self->runMenuAction(*id);
    });
}

void CanvasBlock::runMenuAction(const QString& id) {
    if (unreadable_ && id != QLatin1String("delete")) {
        if (hooks_.showMessage) hooks_.showMessage(unreadableText());
        return;
    }
    if (id == QLatin1String("enterEdit")) {
        activate();
    } else if (id == QLatin1String("fit")) {
        if (previewBoard_) previewBoard()->fitToView(40);
    } else if (id.startsWith(QLatin1String("align_"))) {
        report(board_.copyWith(id.mid(6), std::nullopt));
        placeChildren();
        update();
    } else if (id == QLatin1String("copy")) {
        json::Object wrapper;
        wrapper["v"] = 1;
        wrapper["qv_block"] = "canvas";
        wrapper["data"] = board_.toJson();
        QGuiApplication::clipboard()->setText(json::write(json::Value(wrapper)));
    } else if (id == QLatin1String("importJson")) {
        // The file comes into the board open for editing, as one change of the note.
        if (!active_) activate();
        if (InfiniteCanvasWidget* board = activeBoard()) board->importJsonCanvas();
    } else if (id == QLatin1String("exportJson") || id == QLatin1String("exportPng")) {
        InfiniteCanvasWidget* board = activeBoard() ? activeBoard() : previewBoard();
        if (!board) return;
        if (id == QLatin1String("exportJson"))
            board->exportJsonCanvas();
        else
            board->exportPicture();
    } else if (id == QLatin1String("delete")) {
        QDialog dialog(window());
        dialog.setWindowTitle(localizedOrEnglish(QStringLiteral("Delete this whiteboard?"), QString::fromUtf8("删除整个白板？")));
        auto* column = new QVBoxLayout(&dialog);
        auto* title = new QLabel(dialog.windowTitle(), &dialog);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        column->addWidget(title);
        auto* text = new QLabel(
            localizedOrEnglish(QStringLiteral("This removes the entire whiteboard block from the note (including all nodes and "
                                     "edges). You can undo once afterwards."),
                      QString::fromUtf8("此操作会从笔记中移除整个白板块（包括所有节点和连线）。删除后可撤销一次。")),
            &dialog);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* buttons = new QDialogButtonBox(&dialog);
        QPushButton* cancel = buttons->addButton(localizedOrEnglish(QStringLiteral("Cancel"), QString::fromUtf8("取消")),
                                                 QDialogButtonBox::RejectRole);
        buttons->addButton(localizedOrEnglish(QStringLiteral("Delete"), QString::fromUtf8("删除")), QDialogButtonBox::AcceptRole);
        cancel->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        column->addWidget(buttons);
        const QPointer<CanvasBlock> self(this);
        const bool yes = dialog.exec() == QDialog::Accepted;
        if (yes && self && self->hooks_.onDelete) self->hooks_.onDelete();
    }
}

bool CanvasBlock::tapIsOutside(QObject* target, QPoint globalPos) const {
    auto* w = qobject_cast<QWidget*>(target);
    if (!w || !w->isVisible()) return false;
    if (w == this || isAncestorOf(w)) return false;
    // Menus, dialogs and the full-screen layer over the window are not the note.
    if (w->window() != window() || ModalOverlay::of(w) || qobject_cast<BlockCleanMenu*>(w)) return false;
    // Menus, and the window's bars that drive this board (the narrow window's mode bar).
    for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<BlockCleanMenu*>(p) || p->property("skerrowCanvasChrome").toBool()) return false;
    return !rect().contains(mapFromGlobal(globalPos));
}

bool CanvasBlock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == handle_ && resizing_) {
        if (event->type() == QEvent::MouseMove && resizeStartY_) {
            const auto* m = static_cast<QMouseEvent*>(event);
            const double h = clampCanvasBlockHeight(*resizeStartHeight_ + (m->globalPosition().y() - *resizeStartY_), screenHeight());
            if (h != height_) setHeight(h);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            resizing_ = false;
            resizeStartY_.reset();
            resizeStartHeight_.reset();
            placeChildren();
            update();
            return true;
        }
    }
    if (watched == previewBoard_ && !active_) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton) {
                if (hooks_.skipNextEditorTap) hooks_.skipNextEditorTap();
                pendingMenuPos_ = m->globalPosition().toPoint();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton && pendingMenuPos_) {
                const QPoint at = *pendingMenuPos_;
                pendingMenuPos_.reset();
                const QPointer<CanvasBlock> self(this);
                QTimer::singleShot(0, this, [self, at] {
                    if (self) self->showBlockContextMenu(at);
                });
                return true;
            }
        }
    }
    // The note scrolled or the window changed: the rail follows the part of the board in sight.
    if (active_ && rail_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType() &&
        (watched == this || static_cast<QWidget*>(watched)->isAncestorOf(this)))
        placeRail();
    if (active_ && watchingTaps_ && event->type() == QEvent::MouseButtonPress && !fullscreen_) {
        const auto* m = static_cast<QMouseEvent*>(event);
        if (!(activeBoard_ && activeBoard()->dialogOpen()) && tapIsOutside(watched, m->globalPosition().toPoint())) {
            const QPointer<CanvasBlock> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->deactivate();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the builder -------------------------------------------------------------------------------

namespace {

struct CanvasViewModel : kit::ViewModel {
    std::optional<CanvasData> board;  // none: the stored board does not read
    int textLength = 1;
};

// The resource id of a stored file: the host answers with its "att://" address.
QCoro::Task<std::optional<QString>> storedResourceId(std::function<QCoro::Task<std::optional<QString>>(QString)> import,
                                                     QString path) {
    auto importing = import(std::move(path));
    const std::optional<QString> url = co_await std::move(importing);
    if (!url || url->isEmpty()) co_return std::nullopt;
    // The address carries the id percent-encoded ("my%20notes.pdf").
    co_return doc::resourceIdFromAttachmentUrl(*url);
}

QCoro::Task<void> openQuietly(std::function<QCoro::Task<void>(QString, QString, QVariant)> open, QString id,
                              QString mime) {
    try {
        auto opening = open(doc::attachmentUrl(id), id, QVariant(mime));
        co_await std::move(opening);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Canvas"), QStringLiteral("opening a card's file failed: ") + errorText(e));
    }
}

// The page's own hooks of a block: its height, its messages and its attachments, through the
// same store, decryption and opening as the note's image and attachment blocks.
void addPageHooks(CanvasBlockHooks& h, const NoteBlockEnvironmentPtr& env, const QString& id) {
    h.heightChanged = [env, id] {
        if (env && env->refreshBlock) env->refreshBlock(id);
    };
    h.showMessage = [env](QString text) {
        if (env && env->hooks.showSnack) env->hooks.showSnack(std::move(text), 3000);
    };
    if (env && env->hooks.onImportAttachment)
        h.storeAttachment = [import = env->hooks.onImportAttachment](QString path) {
            return storedResourceId(import, std::move(path));
        };
    if (env && env->hooks.onImageResolve)
        h.loadAttachment = [resolve = env->hooks.onImageResolve](QString id) {
            return resolve(doc::attachmentUrl(id));
        };
    if (env && env->hooks.onOpenAttachment)
        h.openAttachment = [open = env->hooks.onOpenAttachment](QString id, QString mime) {
            auto t = openQuietly(open, std::move(id), std::move(mime));
            Q_UNUSED(t);
        };
}

}  // namespace

std::unique_ptr<kit::ViewModel> CanvasBlockBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (!node || !context.widgetForKey || node->kind() != kit::NodeKind::paragraph || !CanvasMeta::marks(*node)) return nullptr;
    auto vm = std::make_unique<CanvasViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->board = CanvasMeta::readBoard(*node);
    vm->textLength = std::max(1, node->text() ? node->text()->length() : 1);
    return vm;
}

std::unique_ptr<kit::BlockComponent> CanvasBlockBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    auto* c = dynamic_cast<CanvasViewModel*>(&vm);
    if (!c || !context.widgetForKey) return nullptr;
    const QString id = vm.nodeId;
    const std::optional<CanvasData> board = c->board;
    auto* block = qobject_cast<CanvasBlock*>(context.widgetForKey(
        QStringLiteral("canvas_") + id, [id, board] { return new CanvasBlock(id, board.value_or(CanvasData())); }));
    if (!block) return nullptr;
    block->setBoardFromNode(board);
    CanvasBlockLook look;
    if (env_) {
        look.paper = env_->paper;
        look.paperHex = env_->paperHex;
        look.fontFamily = env_->fontFamily;
        look.margin = env_->cardMargin();
        look.noteId = env_->noteId;
    }
    block->setLook(look);
    CanvasBlockHooks hooks;
    if (editor_ && env_ && env_->richEditor) {
        hooks = editor_(id);
        addPageHooks(hooks, env_, id);
    }
    block->setHooks(std::move(hooks));
    block->setQuestions(env_ ? env_->questions : nullptr);
    if (board) block->reportEdgesLeftOut(board->edgesLeftOut);
    return std::make_unique<CanvasBlockComponent>(vm.style, c->textLength, block);
}

CanvasBlockComponent::CanvasBlockComponent(const kit::StyleProps& style, int textLength, CanvasBlock* block)
    : AtomBlockComponent(textLength, Caret::outside), style_(style), block_(block) {}

CanvasBlockComponent::~CanvasBlockComponent() {
    if (!block_) return;
    QTimer::singleShot(0, block_.data(), [b = block_] {
        if (b) b->disposeIfGone();
    });
}

void CanvasBlockComponent::layout(double width) {
    const double inner = width - style_.padding.l() - style_.padding.r();
    const double h = block_ ? block_->heightForWidth(int(inner)) : 200;
    size_ = QSizeF(width, std::max(style_.minHeight, style_.padding.t() + h + style_.padding.b()));
}

void CanvasBlockComponent::paint(QPainter&, const kit::PaintContext&) const {}

}  // namespace skerrow::rich
